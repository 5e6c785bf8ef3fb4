// Missions and badges. Sixteen missions in a fixed chain, one badge each; only the first badge
// not yet won is current, and a reported step counts only when its kind is the current
// mission's kind. Reaching the target starts the award sequence; the badge screen shows every
// badge, the current mission with its progress and the total of bubbles ever popped.
//
// Award sequence, from the step that reaches the target (scaled time):
//   0.00 s  achievement reported, the input held, screen GET_BADGE, sound; black veil fades in (1.2 s)
//   1.20 s  white flash fades in (0.2 s)
//   1.39 s  badge-won screen up, base screen hidden; the badge is won, progress 0, it is chosen,
//           saved; the halos turn. Steps counted since 0.00 s are dropped here.
//   1.40 s  the white flash fades out (2 s)
//   3.40 s  the award's hold on the input ends; the screen stays until CloseGetBadge
#include <string>
#include <utility>

#include "game/game_manager.h"
#include "engine/scene_tweens.h"
#include "services/google_play_manager.h"

namespace gb {

namespace {

constexpr Color kFrameHighlight{0.6039216f, 0.65882355f, 0.9411765f, 0.30980393f};
constexpr Color kFrameClear{1, 1, 1, 0};

// "{0:#,##0}": digits grouped by threes with commas.
std::string Grouped(int v) {
  std::string digits = std::to_string(v < 0 ? -static_cast<long long>(v) : static_cast<long long>(v));
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return v < 0 ? "-" + out : out;
}

void SetText(SceneObject* o, const std::string& t) {
  if (o && o->text()) o->text()->text = t;
}

void SetImage(SceneObject* o, const Sprite* sprite, Color c) {
  if (!o || !o->image()) return;
  o->image()->sprite = sprite;
  o->image()->color = c;
}

}  // namespace

kindOfMission MissionKindOfBadge(int badgeNumber) {
  using K = kindOfMission;
  static constexpr K kinds[16] = {K::BUBBLE_POP, K::BUBBLE_POP, K::IN_THE_AIR, K::USE_CHANGE, K::SHOOT_1,    K::SHOOT_2,
                                  K::SHOOT_3,    K::SHOOT_4,    K::OVER_1000,  K::IN_THE_AIR, K::BUBBLE_POP, K::OVER_5000,
                                  K::USE_CHANGE, K::BUBBLE_POP, K::OVER_10000, K::BUBBLE_POP};
  return badgeNumber >= 0 && badgeNumber < 16 ? kinds[badgeNumber] : K::OVER_10000;
}

// Badges are won in order, so the current badge is the first one not won.
int GameManager::CurrentBadge() const {
  const int n = static_cast<int>(badgeProgress.size());
  for (int i = 0; i < n && i < static_cast<int>(missionString.size()); ++i)
    if (!badgeProgress[static_cast<size_t>(i)]) return i;
  return n;
}

// A step of the current mission's kind counts; the one that reaches the target is stored at
// once (the badge itself is stored 1.39 s into its award: a game closed before then awards it
// at its next start). True when the current mission has reached its target.
bool GameManager::CountMissionStep(kindOfMission mission) {
  if (badgeProgress.empty() || badgeProgress.back()) return false;
  const int n = CurrentBadge();
  if (n >= static_cast<int>(missionMaxValue.size()) || MissionKindOfBadge(n) != mission) return false;
  missionProgress += 1;
  if (badgesUI && badgesUI->activeSelf()) {
    CloseBadges();
    ShowBadges();
  }
  const int target = missionMaxValue[static_cast<size_t>(n)];
  if (target <= 0 || missionProgress < target) return false;
  if (missionProgress == target) SaveBadges();
  return true;
}

void GameManager::UpdateMissionProgress(kindOfMission mission) {
  if (CountMissionStep(mission)) AwardReachedMission();
}

// The award of a current mission whose progress has reached its target. No award starts
// under the way home's black screen (a pop that ends there still counts): the next step of
// the mission, or the next start of the game, awards it.
void GameManager::AwardReachedMission() {
  if (badgeProgress.empty() || badgeProgress.back() || nowGetBadge || goingHome) return;
  const int n = CurrentBadge();
  if (n >= static_cast<int>(missionMaxValue.size())) return;
  const int target = missionMaxValue[static_cast<size_t>(n)];
  if (target > 0 && missionProgress >= target) scene().StartRoutine(object(), GetBadge(n));
}

Routine GameManager::GetBadge(int badgeNumber) {
  if (nowGetBadge) co_return;
  const bool watched = replay.watching;
  if (badgesUI && badgesUI->activeSelf()) CloseBadges();
  if (googlePlayManager && !replay.watching) googlePlayManager->ReportAchievement(badgeNumber);  // a watched award is not the player's
  awardHold = TakeHold(Hold::AWARD);
  nowGetBadge = true;
  nowGameStatus = gameStatus::GET_BADGE;
  gameOverStatus = true;
  PlayMissionCompleteSound();
  if (blackScreenEffectUI) {
    blackScreenEffectUI->SetColor(Color{1, 1, 1, 0});
    blackScreenEffectUI->SetActive(true);
    ColorTo(*blackScreenEffectUI, Color{1, 1, 1, 0.77f}, 1.2f, TweenOpts{Ease::Linear, {}, {}});
  }
  co_await Wait(1.2f);
  if (whiteScreenEffect) {
    whiteScreenEffect->SetColor(Color{1, 1, 1, 0});
    whiteScreenEffect->SetActive(true);
    ColorTo(*whiteScreenEffect, Color{1, 1, 1, 1}, 0.2f, TweenOpts{Ease::Linear, {}, {}});
  }
  co_await Wait(0.19f);
  if (blackScreenEffectUI) blackScreenEffectUI->SetActive(false);
  if (getBadgeUI) getBadgeUI->SetActive(true);
  if (SceneObject* base = BaseScreen()) base->SetActive(false);
  scene().SetGrayscale(0.8f);
  if (static_cast<size_t>(badgeNumber) < missionString.size()) SetText(getBadgeMissionText, missionString[static_cast<size_t>(badgeNumber)]);
  // A watched game's award that outlives the watch (its game ended in the award's first
  // moments) shows the badge and wins nothing: the lasting badges are back in place.
  const bool keep = !watched || replay.watching;
  if (keep && static_cast<size_t>(badgeNumber) < badgeProgress.size()) badgeProgress[static_cast<size_t>(badgeNumber)] = true;
  if (keep) missionProgress = 0;
  if (keep) chosenBadge = badgeNumber;
  if (getBadgeImage && getBadgeImage->image() && static_cast<size_t>(badgeNumber) < badgeSprite.size())
    getBadgeImage->image()->sprite = badgeSprite[static_cast<size_t>(badgeNumber)];
  if (keep) SaveBadges();
  getBadgeHalo1Routine = scene().StartRoutine(object(), RotateGetBadgeHalo1());
  getBadgeHalo2Routine = scene().StartRoutine(object(), RotateGetBadgeHalo2());
  co_await Wait(0.01f);
  if (whiteScreenEffect) ColorTo(*whiteScreenEffect, Color{1, 1, 1, 0}, 2.0f, TweenOpts{Ease::OutQuad, {}, {}});
  co_await Wait(2.0f);
  if (whiteScreenEffect) whiteScreenEffect->SetActive(false);
  ReleaseHold(awardHold);
}

void GameManager::CloseGetBadge() {
  RecordInput(replay.recording.awardCloses);
  // Only once the award has played out and nothing else holds the input (a growth, a weapon
  // or a payout under it): its later steps never show the screen again after a close.
  if (!inputAllowed) return;
  PlayButtonSound();
  if (getBadgeUI) getBadgeUI->SetActive(false);
  gameOverStatus = false;
  ReturnToBaseScreen();
  scene().StopRoutine(getBadgeHalo1Routine);
  scene().StopRoutine(getBadgeHalo2Routine);
  SetBadge();
  nowGetBadge = false;
}

void GameManager::ShowBadges() {
  nowGameStatus = gameStatus::BADGES;
  if (badgesUI) badgesUI->SetActive(true);
  scene().SetGrayscale(0.8f);
  if (gameUI) gameUI->SetActive(false);
  gameOverStatus = true;
  halo1Routine = scene().StartRoutine(object(), RotateHalo1());
  halo2Routine = scene().StartRoutine(object(), RotateHalo2());

  // The mission line; once every badge is won the last text and "COMPLETED".
  const int badges = static_cast<int>(badgeImageUI.size());
  const int won = CurrentBadge();
  const int n = won < badges ? won : badges;
  if (static_cast<size_t>(n) < missionString.size()) SetText(missionText, missionString[static_cast<size_t>(n)]);
  if (n < static_cast<int>(missionString.size()) - 1 && static_cast<size_t>(n) < missionMaxValue.size()) {
    const int target = missionMaxValue[static_cast<size_t>(n)];
    if (missionProgressImage && missionProgressImage->image())
      missionProgressImage->image()->fillAmount = target > 0 ? static_cast<float>(missionProgress) / static_cast<float>(target) : 1.0f;
    SetText(progressText, Grouped(missionProgress) + " / " + Grouped(target));
  } else {
    if (missionProgressImage && missionProgressImage->image()) missionProgressImage->image()->fillAmount = 1;
    SetText(progressText, "COMPLETED");
  }

  // Slots: won badges in colour, the others a question mark, the next one a dark silhouette.
  int w = 0;
  for (int i = 0; i < badges; ++i) {
    const bool isWon = static_cast<size_t>(i) < badgeProgress.size() && badgeProgress[static_cast<size_t>(i)];
    const Sprite* pic = static_cast<size_t>(i) < badgeSprite.size() ? badgeSprite[static_cast<size_t>(i)] : nullptr;
    if (isWon) {
      SetImage(badgeImageUI[static_cast<size_t>(i)], pic, Color{1, 1, 1, 1});
      ++w;
    } else {
      SetImage(badgeImageUI[static_cast<size_t>(i)], questionIcon, Color{1, 1, 1, 0.2f});
    }
  }
  if (w <= badges - 1 && static_cast<size_t>(w) < badgeSprite.size())
    SetImage(badgeImageUI[static_cast<size_t>(w)], badgeSprite[static_cast<size_t>(w)], Color{0, 0, 0, 0.2f});

  // The chosen badge and the frames.
  if (nowBadgeImage) {
    const bool shown = chosenBadge >= 0 && chosenBadge < static_cast<int>(badgeSprite.size());
    nowBadgeImage->SetActive(shown);
    if (shown && nowBadgeImage->image()) nowBadgeImage->image()->sprite = badgeSprite[static_cast<size_t>(chosenBadge)];
  }
  for (SceneObject* f : badgeButtonFrameEffect) f->SetColor(kFrameClear);
  const bool firstWon = !badgeProgress.empty() && badgeProgress[0];
  if (firstWon) {
    if (chosenBadge >= 0 && static_cast<size_t>(chosenBadge) < badgeButtonFrameEffect.size())
      badgeButtonFrameEffect[static_cast<size_t>(chosenBadge)]->SetColor(kFrameHighlight);
  } else {
    if (!badgeButtonFrameEffect.empty()) badgeButtonFrameEffect.back()->SetColor(kFrameHighlight);
    if (nowBadgeImage) nowBadgeImage->SetActive(false);
  }
  SetText(totalPoppedBubblesText, Grouped(totalPoppedBubbles));
  // Watch plays the game that set the top score; with none recorded it is not shown.
  if (replay.watchButtonBadges) replay.watchButtonBadges->SetActive(ReadReplay("replayTop").has_value());
}

// The badge screen is opened only from the game screen, and closing it returns there.
void GameManager::CloseBadges() {
  nowGameStatus = gameStatus::PLAY;
  if (badgesUI) badgesUI->SetActive(false);
  scene().SetGrayscale(0);
  if (gameUI) gameUI->SetActive(true);
  gameOverStatus = false;
  scene().StopRoutine(halo1Routine);
  scene().StopRoutine(halo2Routine);
}

void GameManager::TapBadgeButton() {
  if (!inputAllowed) return;
  PlayButtonSound();
  ShowBadges();
}

void GameManager::TapRankingButton() {
  if (!inputAllowed) return;
  PlayButtonSound();
  ShowBadges();
}

void GameManager::TapCloseBadgesButton() {
  if (!inputAllowed) return;
  PlayButtonSound();
  CloseBadges();
}

void GameManager::TapBadgeButtonInBadgeUI(int number) {
  if (!inputAllowed) return;
  const int badges = static_cast<int>(badgeImageUI.size());
  if (number < 0) return;
  if (number < badges) {
    if (static_cast<size_t>(number) >= badgeProgress.size() || !badgeProgress[static_cast<size_t>(number)]) return;
    for (SceneObject* f : badgeButtonFrameEffect) f->SetColor(kFrameClear);
    if (static_cast<size_t>(number) < badgeButtonFrameEffect.size())
      badgeButtonFrameEffect[static_cast<size_t>(number)]->SetColor(kFrameHighlight);
    if (nowBadgeImage) {
      nowBadgeImage->SetActive(true);
      if (nowBadgeImage->image() && static_cast<size_t>(number) < badgeSprite.size())
        nowBadgeImage->image()->sprite = badgeSprite[static_cast<size_t>(number)];
    }
    PlayButtonSound();
    chosenBadge = number;
    SaveBadges();
  } else {
    // The no-badge choice; it reaches the store with the next save of the game status.
    for (SceneObject* f : badgeButtonFrameEffect) f->SetColor(kFrameClear);
    if (!badgeButtonFrameEffect.empty()) badgeButtonFrameEffect.back()->SetColor(kFrameHighlight);
    if (nowBadgeImage) nowBadgeImage->SetActive(false);
    PlayButtonSound();
    chosenBadge = number;
  }
  SetBadge();
}

void GameManager::SetBadge() {
  if (badgeButtonInGame) badgeButtonInGame->SetActive(false);
  if (rankingButtonInGame) rankingButtonInGame->SetActive(true);
  const bool firstWon = !badgeProgress.empty() && badgeProgress[0];
  if (firstWon && chosenBadge >= 0 && chosenBadge < static_cast<int>(missionMaxValue.size())) {
    if (badgeButtonInGame) badgeButtonInGame->SetActive(true);
    if (rankingButtonInGame) rankingButtonInGame->SetActive(false);
    if (badgeButtonImage && badgeButtonImage->image() && static_cast<size_t>(chosenBadge) < badgeSprite.size())
      badgeButtonImage->image()->sprite = badgeSprite[static_cast<size_t>(chosenBadge)];
  }
  // A watched replay's veil takes every tap: no button of the game's top bar is shown under it.
  if (replay.watching) {
    if (badgeButtonInGame) badgeButtonInGame->SetActive(false);
    if (rankingButtonInGame) rankingButtonInGame->SetActive(false);
  }
}

// The halos turn until stopped: the first with the arrow at 8 % of its speed, the second the
// other way at 13 %. They turn in a step every third frame (three frames' turn, all four halos on
// the same frames): a slow soft glow looks the same at 20 steps a second (the first halo's step
// is 0.4 degrees, its rays move about a pixel), and on the frames between the screen has nothing
// new to draw but the arrow under the dimmer, so the award and the badge screen cost about a
// third of what they would a second.
float GameManager::HaloTurn(float& owed, float share) {
  owed += scene().deltaTime() * spinningSpeed * share;
  if (scene().frame() % kHaloStepFrames != 0) return 0;
  return std::exchange(owed, 0.0f);
}

Routine GameManager::RotateHalo1() {
  float owed = 0;
  while (true) {
    if (const float turn = HaloTurn(owed, -0.08f); turn != 0 && halo1) halo1->RotateZ(turn);
    co_await NextFrame();
  }
}

Routine GameManager::RotateHalo2() {
  float owed = 0;
  while (true) {
    if (const float turn = HaloTurn(owed, 0.13f); turn != 0 && halo2) halo2->RotateZ(turn);
    co_await NextFrame();
  }
}

Routine GameManager::RotateGetBadgeHalo1() {
  float owed = 0;
  while (true) {
    if (const float turn = HaloTurn(owed, -0.08f); turn != 0 && getBadgeHalo1) getBadgeHalo1->RotateZ(turn);
    co_await NextFrame();
  }
}

Routine GameManager::RotateGetBadgeHalo2() {
  float owed = 0;
  while (true) {
    if (const float turn = HaloTurn(owed, 0.13f); turn != 0 && getBadgeHalo2) getBadgeHalo2->RotateZ(turn);
    co_await NextFrame();
  }
}

void GameManager::PlayMissionCompleteSound() { PlaySound(missionCompleteSound); }

}  // namespace gb
