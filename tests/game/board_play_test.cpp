// The board rules as the controller plays them: the snap, popping a group, the drop-off,
// growth by lost lives, and the shuffle.
#include "support/game_fixture.h"

namespace gb::testing {
namespace {

using BoardPlay = GameFixture;

struct PlayingBoard : GameFixture {
  void SetUp() override {
    GameFixture::SetUp();
    StartGame();
    ClearBoard();
    audio.Clear();
  }
  // Puts a flying bubble of a colour at a point and lets it snap.
  Bubble* Shoot(int colour, Vec3 at) { return SnapShot(colour, at); }
};

TEST_F(PlayingBoard, SnapTakesTheNearestFreeTileAndTiesGoToTheLaterTile) {
  const int n = gm->boardSize;
  Tile& edge = gm->TileAt(0, 0);
  Place(0, 0, 1);
  // Stopped right on an occupied tile: the nearest free tile is taken instead.
  Bubble* b = Shoot(2, edge.pos + Vec3(0.01f, 0, 0));
  ASSERT_NE(b->tile, nullptr);
  EXPECT_NE(b->tile, &edge);
  EXPECT_EQ(b->tile->bubble, b);
  EXPECT_TRUE(b->isFixed);
  EXPECT_EQ(gm->shootedBubble, b);
  // Exactly between two free tiles: the one later in row-major order wins.
  Tile& a = gm->TileAt(0, n - 1);
  Tile& c = gm->TileAt(1, n - 1);
  Bubble* tie = Shoot(3, (a.pos + c.pos) * 0.5f);
  EXPECT_EQ(tie->tile, &c);
  // A second contact of a bubble that has snapped does nothing.
  Tile* before = tie->tile;
  tie->OnContact(edge.bubble->object());
  EXPECT_EQ(tie->tile, before);
}

TEST_F(PlayingBoard, GroupOfThreePopsOneEveryEightyMillisecondsAndScores) {
  // Three of colour 1 on the outer ring's corner area, the shot next to two of them.
  Place(0, 0, 1);
  Place(0, 1, 1);
  Place(1, 0, 2);
  const int lifeBefore = gm->life;
  Bubble* shot = Shoot(1, gm->TileAt(1, 1).pos);
  ASSERT_EQ(shot->tile, &gm->TileAt(1, 1));
  // The squash takes six waits of 0.012 s, each ending on the next frame; then the group
  // is collected and the first pop starts at once.
  Step(6);
  EXPECT_TRUE(gm->matchedBubbles.empty());
  Step();
  ASSERT_EQ(gm->matchedBubbles.size(), 3u);
  EXPECT_EQ(gm->matchedBubbles[0], &gm->TileAt(1, 1));  // the shot first
  EXPECT_EQ(gm->hits, 1);
  EXPECT_EQ(gm->life, lifeBefore);
  EXPECT_EQ(gm->TileAt(1, 1).bubble, nullptr);  // freed the moment its pop starts
  EXPECT_NE(gm->TileAt(0, 0).bubble, nullptr);
  Step(5);  // 0.08 s
  EXPECT_EQ(gm->TileAt(0, 0).bubble, nullptr);
  EXPECT_NE(gm->TileAt(0, 1).bubble, nullptr);
  ASSERT_TRUE(StepUntil([&] { return gm->isShootable; }, 120));
  Step(30);
  EXPECT_EQ(gm->nowScore, 3);
  EXPECT_EQ(gm->score->text()->text, "3");
  EXPECT_EQ(gm->totalPoppedBubbles, 3);
  EXPECT_NE(gm->TileAt(1, 0).bubble, nullptr);  // an edge bubble never falls
  int pops = 0;
  for (const auto& p : audio.played()) pops += p.clip == "popSound";
  EXPECT_EQ(pops, 3);
  ExpectPoolConsistent();
}

TEST_F(PlayingBoard, MissCostsALifeAndTheFifthGrowsTheBoard) {
  Place(0, 0, 1);
  gm->life = 2;
  Shoot(2, gm->TileAt(1, 1).pos);
  Step(7);
  EXPECT_EQ(gm->life, 1);
  EXPECT_EQ(gm->hits, 0);
  EXPECT_TRUE(gm->isShootable);
  EXPECT_EQ(audio.played().back().clip, "adhereSound");
  EXPECT_EQ(gm->lives[1]->image()->sprite, gm->dead);
  EXPECT_EQ(gm->lives[0]->image()->sprite, gm->alive);
  Shoot(3, gm->TileAt(2, 2).pos);
  Step(7);
  EXPECT_EQ(gm->life, 5);  // refilled in the same step
  EXPECT_TRUE(gm->isAddBubbles);
  for (SceneObject* icon : gm->lives) EXPECT_EQ(icon->image()->sprite, gm->alive);
  ASSERT_TRUE(StepUntil([&] { return !gm->isAddBubbles; }));
  const int n = gm->boardSize;
  for (board::TileIndex t : board::EdgeTiles(n)) EXPECT_NE(gm->TileAt(t.x, t.y).bubble, nullptr);
  // The old edge bubble and the shots moved one ring inward.
  EXPECT_NE(gm->TileAt(1, 1).bubble, nullptr);
  EXPECT_EQ(gm->TileAt(1, 1).bubble->tile, &gm->TileAt(1, 1));
}

TEST_F(PlayingBoard, CutOffBubblesFallIntoTheShuffleButtonOneChanceEach) {
  // Two bubbles hanging only on (0, 1); popping the group that holds them up cuts them off.
  const int n = gm->boardSize;
  const int c = n - 1;
  Place(c - 1, c - 1, 3);  // ring 1, not connected to the edge
  Place(c - 1, c, 3);
  const int before = gm->shuffleChance;
  gm->ClearAirBubble();
  EXPECT_EQ(gm->nonAttachedBubbles.size(), 2u);
  EXPECT_EQ(BubblesOnBoard(), 0);  // off the board at once
  ASSERT_TRUE(StepUntil([&] { return gm->shuffleChance == before + 2; }, 120));
  EXPECT_EQ(gm->shuffleChanceText->text()->text, std::to_string(before + 2));
  int falls = 0, arrivals = 0;
  for (const auto& p : audio.played()) {
    falls += p.clip == "airBubbleSound";
    arrivals += p.clip == "addShuffleSound";
  }
  EXPECT_EQ(falls, 2);
  EXPECT_EQ(arrivals, 2);
  Step(30);
  ExpectPoolConsistent();
}

TEST_F(PlayingBoard, ShuffleSwapsTheColourAndCostsOneChance) {
  gm->shuffleChance = 2;
  for (int i = 0; i < 2; ++i) {
    const int before = gm->nowBubbleNum;
    SceneObject* old = gm->nowBubble;
    Press("TapShuffleButton");
    EXPECT_NE(gm->nowBubbleNum, before);
    EXPECT_NE(gm->nowBubble, old);
    EXPECT_FALSE(old->activeInHierarchy());
  }
  EXPECT_EQ(gm->shuffleChance, 0);
  const int colour = gm->nowBubbleNum;
  SceneObject* loaded = gm->nowBubble;
  Press("TapShuffleButton");  // nothing left: nothing changes
  EXPECT_EQ(gm->nowBubble, loaded);
  EXPECT_EQ(gm->nowBubbleNum, colour);
  EXPECT_EQ(gm->shuffleChance, 0);
  ExpectPoolConsistent();
}

TEST_F(PlayingBoard, ABubbleWithNoFreeTileLeftGoesBackToThePool) {
  // A board full to the last tile (the centre included) leaves the snap nowhere to go.
  for (const auto& row : gm->board)
    for (const Tile& t : row) Place(t.x, t.y, (t.x + t.y) % 4);
  const int before = BubblesOnBoard();
  Bubble* b = Shoot(1, gm->TileAt(0, 0).pos);
  EXPECT_EQ(b->tile, nullptr);
  EXPECT_FALSE(b->object().activeInHierarchy());
  EXPECT_EQ(BubblesOnBoard(), before);
  EXPECT_EQ(gm->nowGameStatus, gameStatus::PLAY);
  ExpectPoolConsistent();
}

TEST_F(BoardPlay, BubbleLaidDuringAGrowthHearsItsEnd) {
  // Every copy registers once, when it is made, so even a copy made in the last step of a
  // growth clears isAnimating when the growth ends.
  StartGame();
  for (const auto& row : gm->board)
    for (const Tile& t : row)
      if (t.bubble) {
        EXPECT_FALSE(t.bubble->isAnimating);
      }
  size_t made = 0;
  for (const PooledObject& e : ObjectPool::Instance()->objectPool)
    if (e.poolItemNum >= 0) made += static_cast<size_t>(e.made);
  EXPECT_EQ(gm->Listeners.at(EVENT_TYPE::ANIMATE_DONE).size(), made);
}

}  // namespace
}  // namespace gb::testing
