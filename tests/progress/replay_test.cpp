// The replay's record and its frames: the compact list reads back as it was written; and a
// game played in a window's uneven frames (near 1/60 s, now and then a dropped one), recorded
// and then watched in frames of other lengths still, plays back to the same board and score,
// with its shuffles, through the frame lengths the application asks the controller for.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "progress/replay.h"
#include "support/game_world.h"

namespace gb {
namespace {

TEST(ReplayRecordTest, TheCompactListReadsBackAsItWasWritten) {
  ReplayRecord big;
  big.seed = 0xfedcba98u;           // above int32: kept by its bits
  big.draws = 0x123456789abull;     // above 32 bits
  big.arrowZ = -0.38268343f;
  big.arrowW = 0.92387953f;
  big.loadedColour = 5;
  big.day = 20261225;
  big.finalScore = 12345;
  big.taps = {10, 10, 50, 4000};  // two on one frame
  big.guns = {70};
  big.shuffles = {90, 91};
  big.badgeCount = 40;
  big.badgesWon = (std::uint64_t{1} << 39) | 0x7;  // above 32 bits
  big.missionProgress = 17;
  big.chosenBadge = 40;  // no badge shown
  big.awardCloses = {700, 2000};
  big.dialogFrames = {800, 900, 950, 950};
  big.dialogSteps = {DialogStep::OPENED, DialogStep::CLOSED_BY_BACK, DialogStep::OPENED_BY_BACK, DialogStep::CLOSED};
  big.oddFrames = {3, 400};
  big.oddDeltas = {1.0f / 30.0f, 0.05f};
  // One advert that failed, one that paid and one open when the game ended.
  big.advertFrames = {300, 300, 700, 700, 1090, 1500, 1500};
  big.advertSteps = {AdvertStep::SHOWN, AdvertStep::FAILED, AdvertStep::SHOWN, AdvertStep::OPENED, AdvertStep::CLOSED,
                     AdvertStep::SHOWN, AdvertStep::OPENED};
  ReplayRecord fresh;
  fresh.badgeCount = 16;
  for (const ReplayRecord& r : {fresh, big}) {
    std::string why;
    const auto back = DecodeReplay(EncodeReplay(r), &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->seed, r.seed);
    EXPECT_EQ(back->draws, r.draws);
    EXPECT_EQ(back->arrowZ, r.arrowZ);
    EXPECT_EQ(back->arrowW, r.arrowW);
    EXPECT_EQ(back->loadedColour, r.loadedColour);
    EXPECT_EQ(back->day, r.day);
    EXPECT_EQ(back->finalScore, r.finalScore);
    EXPECT_EQ(back->taps, r.taps);
    EXPECT_EQ(back->guns, r.guns);
    EXPECT_EQ(back->shuffles, r.shuffles);
    EXPECT_EQ(back->badgeCount, r.badgeCount);
    EXPECT_EQ(back->badgesWon, r.badgesWon);
    EXPECT_EQ(back->missionProgress, r.missionProgress);
    EXPECT_EQ(back->chosenBadge, r.chosenBadge);
    EXPECT_EQ(back->awardCloses, r.awardCloses);
    EXPECT_EQ(back->oddFrames, r.oddFrames);
    EXPECT_EQ(back->oddDeltas, r.oddDeltas);
    EXPECT_EQ(back->advertFrames, r.advertFrames);
    EXPECT_EQ(back->advertSteps, r.advertSteps);
    EXPECT_EQ(back->dialogFrames, r.dialogFrames);
    EXPECT_EQ(back->dialogSteps, r.dialogSteps);
  }
  EXPECT_EQ(EncodeReplay(fresh).size(), 21u);
}

// A record of version 1 (before the badges, the award closes and the advert's steps were kept:
// a header of thirteen) reads as one with none of them; a step that is no step, or badges out of
// range, do not read.
TEST(ReplayRecordTest, AnOlderRecordReadsAndAStepThatIsNoneDoesNot) {
  // Seed 7, no draws, the arrow upright, drawn after the opening, score 120, two taps, one
  // shuffle and a frame of 1/30 s.
  const float thirtieth = 1.0f / 30.0f, one = 1.0f;
  int bits = 0, oneBits = 0;
  std::memcpy(&bits, &thirtieth, sizeof bits);
  std::memcpy(&oneBits, &one, sizeof oneBits);
  const std::vector<int> v1 = {1, 7, 0, 0, 0, oneBits, -1, 0, 120, 2, 0, 1, 1, 40, 20, 100, 5, bits};
  std::string why;
  const auto r = DecodeReplay(v1, &why);
  ASSERT_TRUE(r) << why;
  EXPECT_EQ(r->seed, 7u);
  EXPECT_EQ(r->finalScore, 120);
  EXPECT_EQ(r->taps, (std::vector<int>{40, 60}));
  EXPECT_EQ(r->shuffles, (std::vector<int>{100}));
  EXPECT_EQ(r->oddFrames, (std::vector<int>{5}));
  EXPECT_EQ(r->oddDeltas, (std::vector<float>{thirtieth}));
  EXPECT_TRUE(r->advertFrames.empty());
  EXPECT_TRUE(r->advertSteps.empty());
  EXPECT_TRUE(r->awardCloses.empty());
  EXPECT_EQ(r->badgeCount, -1);  // not kept: the watch counts every badge as won

  ReplayRecord bad;
  bad.badgeCount = 16;
  bad.advertFrames = {10};
  bad.advertSteps = {AdvertStep::SHOWN};
  for (int step : {0, 5, -1}) {
    SCOPED_TRACE(step);
    std::vector<int> list = EncodeReplay(bad);
    list.back() = step;
    EXPECT_FALSE(DecodeReplay(list, &why));
    EXPECT_EQ(why, "an advert step " + std::to_string(step) + " that is not one");
  }
  struct Case {
    int at, value;
    const char* why;
  };
  const Case cases[] = {{13, 0, "a count of badges 0 out of range"},
                        {13, 65, "a count of badges 65 out of range"},
                        {16, -1, "a mission's progress or a chosen badge out of range"},
                        {17, 17, "a mission's progress or a chosen badge out of range"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    std::vector<int> list = EncodeReplay(bad);
    list[static_cast<size_t>(c.at)] = c.value;
    EXPECT_FALSE(DecodeReplay(list, &why));
    EXPECT_EQ(why, c.why);
  }
}

// One frame of a window: the controller says how long it is, as App::RunAppFrame asks.
void WindowFrame(testing::GameWorld& w, float windowDt) {
  w.scene.StepScene(w.gm->ReplayFrameDelta(windowDt), w.pending);
  w.pending.clear();
  w.scene.EndFrame();
}

TEST(ReplayFrames, AGameInUnevenFramesPlaysBackToTheSameBoardAndScore) {
  testing::GameWorld w(11);
  std::string error;
  ASSERT_TRUE(w.Build(&error)) << error;
  // Every badge won: no award on the way.
  w.gm->badgeProgress.assign(static_cast<size_t>(w.gm->BadgeCount()), true);
  std::mt19937 jitter(5);
  auto windowDt = [&] {
    // Mostly near 1/60 s, one frame in 50 dropped (twice as long).
    if (jitter() % 50 == 0) return 2.0f / 60.0f;
    return 1.0f / 60.0f + static_cast<float>(static_cast<int>(jitter() % 7) - 3) * 0.0004f;
  };
  w.TapBoard();
  WindowFrame(w, windowDt());
  ASSERT_TRUE(w.gm->playStatus);
  AimingPlayer player;
  for (int i = 0; i < 40000 && !w.gm->gameOverStatus; ++i) {
    if (w.gm->nowGetBadge && w.gm->inputAllowed) w.gm->CloseGetBadge();
    const PlayerMove m = player.Next(*w.gm);
    if (m == PlayerMove::Fire) w.TapBoard();
    if (m == PlayerMove::Shuffle)
      if (auto shown = w.scene.ShownButtons("TapShuffleButton"); !shown.empty()) w.Click(*shown.back());
    WindowFrame(w, windowDt());
  }
  ASSERT_TRUE(w.gm->gameOverStatus);
  for (int i = 0; i < 600 && !w.gm->inputAllowed; ++i) WindowFrame(w, windowDt());
  const int score = w.gm->nowScore;
  const std::vector<int> board = w.gm->replay.lastBoard;
  ASSERT_GT(score, 0);
  const auto list = w.store->GetIntList("replayTop");
  ASSERT_TRUE(list);
  std::string why;
  const auto record = DecodeReplay(*list, &why);
  ASSERT_TRUE(record) << why;
  EXPECT_EQ(record->finalScore, score);
  EXPECT_FALSE(record->oddFrames.empty());  // the dropped frames are kept with their lengths
  EXPECT_FALSE(record->taps.empty());

  ASSERT_TRUE(w.PressIfShown("WatchReplay"));
  for (int i = 0; i < 60000 && (w.gm->replay.watching || w.gm->replay.pendingWatch || w.gm->replay.result.empty()); ++i)
    WindowFrame(w, windowDt());
  EXPECT_EQ(w.gm->replay.result, "same");
  EXPECT_EQ(w.gm->nowScore, score);
  EXPECT_EQ(w.gm->replay.lastBoard, board);
  EXPECT_EQ(w.scene.store(), w.store.get());  // the real store is back
}

}  // namespace
}  // namespace gb
