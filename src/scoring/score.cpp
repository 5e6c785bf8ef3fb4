// Score, the floating bonus label and the top score. Every popped bubble is one point; the
// first point above the best turns the in-game top score green and from then on the top
// score follows the score point by point.
#include <string>

#include "game/game_manager.h"
#include "engine/scene_tweens.h"

namespace gb {

namespace {
constexpr Color kNewTopGreen = Color::Rgb255(69, 222, 123);

void SetText(SceneObject* label, const std::string& s) {
  if (label && label->text()) label->text()->text = s;
}

// Steps 3 to 5 of a point: the new-top test, the top score following, the label.
void FollowTopScore(GameManager& gm) {
  if (gm.daily.isDaily) return;  // a daily game's score goes to the day's best at its end
  if (!gm.isNewTop && gm.nowScore > gm.topScore) {
    gm.topScore = gm.nowScore;
    gm.isNewTop = true;
    if (gm.topScoreTextPlay) gm.topScoreTextPlay->SetColor(kNewTopGreen);
  }
  if (gm.nowScore >= gm.topScore) gm.topScore = gm.nowScore;
  gm.UpdateTopScore(gm.topScoreTextPlay, gm.isNewTop);
}
}  // namespace

void GameManager::RaiseScore() {
  if (isNuclear) {
    tempPlusScore += 1;
    return;
  }
  nowScore += 1;
  SetText(score, std::to_string(nowScore));
  FollowTopScore(*this);
}

void GameManager::RaisePlusScore() {
  if (!plusScore) return;
  plusScore->SetActive(true);
  scene().tweens().KillById("PlusScorePos");
  scene().tweens().KillById("PlusScoreColor");
  if (isNuclear) {
    SetText(plusScore, "+" + std::to_string(tempPlusScore));
    nowScore += tempPlusScore;
    SetText(score, std::to_string(nowScore));
    tempPlusScore = 0;
    isNuclear = false;
    FollowTopScore(*this);
  } else {
    SetText(plusScore, "+5");
    for (int i = 0; i < 5; ++i) RaiseScore();
  }
  plusScore->SetLocalPosition(plusScorePos);
  plusScore->SetColor(kWhite);
  MoveBy(*plusScore, Vec3(0, 100, 0), 0.7f, TweenOpts{Ease::OutQuad, "PlusScorePos", {}});
  ColorTo(*plusScore, kWhite.WithAlpha(0), 0.7f, TweenOpts{Ease::InQuart, "PlusScoreColor", {}});
}

void GameManager::UpdateTopScore(SceneObject* topScoreText, bool isNew) {
  if (topScoreText && topScoreText == topScoreTextGameOver) {
    ShowDailyGameOver();
    if (daily.isDaily) return;
  }
  SetText(topScoreText, (isNew ? "New Top " : "Top ") + std::to_string(topScore));
}

// The colour cycle of a new top score; the test runs once per cycle, before the first colour.
Routine GameManager::HighlightTopScore(SceneObject* topScoreText) {
  static constexpr Color kCycle[] = {Color::Rgb255(255, 99, 116), Color::Rgb255(252, 224, 126), Color::Rgb255(69, 222, 123),
                                     Color::Rgb255(18, 193, 217), Color::Rgb255(181, 84, 186), Color::Rgb255(255, 168, 201)};
  const std::uint64_t id = topScoreText ? topScoreText->id() : 0;
  while (true) {
    SceneObject* label = scene().Find(id);
    if (!isTopScoreHighlighted || !label || !label->activeInHierarchy()) co_return;
    for (const Color& c : kCycle) {
      if (SceneObject* l = scene().Find(id)) l->SetColor(c);
      co_await highlightAnimationTerm;
    }
  }
}

bool GameManager::CheckNewTopScore() {
  if (nowScore > topScore) {
    topScore = nowScore;
    return true;
  }
  return false;
}

}  // namespace gb
