// Tests of the board rules: the size-3 board worked through tile by tile, geometric properties
// over board sizes 3 to 9, matching, drop-off, growth pushes, the opening growths and the snap.
#include "board/board_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "support/log_capture.h"

namespace gb::board {

// Found by the test framework next to TileIndex, so failures name tiles as (row, index).
void PrintTo(const TileIndex& t, std::ostream* os) { *os << "(" << t.x << ", " << t.y << ")"; }

namespace {

using Tiles = std::vector<TileIndex>;

// Builds a board of size n that is free except for the listed bubbles. The list is applied in
// order, so if a tile appears twice the later colour stays.
Occupancy Board(int n, const std::vector<std::pair<TileIndex, int>>& bubbles) {
  Occupancy b(n);
  for (const auto& [t, colour] : bubbles) b.at(t) = colour;
  return b;
}

// Lays colour `colour` on every free edge tile, as the edge routine of a growth does.
void LayEdges(Occupancy& b, int colour) {
  for (TileIndex t : EdgeTiles(b.n()))
    if (b.free(t)) b.at(t) = colour;
}

// The expected steps, written out here and not taken from the code under test. Offsets count half
// steps: q across and v upward, so a straight move is 2 in v and a diagonal one is 1 in both. In
// each case q + v is even, which keeps every tile reached from the centre on an even sum.
StepOffset Delta(Direction d) {
  switch (d) {
    case Direction::UpLeft: return {-1, 1};
    case Direction::Up: return {0, 2};
    case Direction::DownLeft: return {-1, -1};
    case Direction::UpRight: return {1, 1};
    case Direction::Down: return {0, -2};
    case Direction::DownRight: return {1, -1};
  }
  return {};
}

// Ring number worked out from the offset alone, as a second opinion on Ring(). A step changes |q|
// by at most 1 and (|q| + |v|) / 2 by at most 1, so the larger of the two is the distance from the
// centre. For (1, 3) it is max(1, 2) = 2 and for (2, 0) it is max(2, 1) = 2. The halving is exact
// because q + v is even.
int RingOf(StepOffset o) { return std::max(std::abs(o.q), (std::abs(o.q) + std::abs(o.v)) / 2); }

// ---------------------------------------------------------------------------------------------
// The board of size 3, tile by tile.

TEST(BoardSizeThree, RowsOffsetsAndRings) {
  const int n = 3;
  EXPECT_EQ(TileCount(n), 19);
  std::vector<int> lengths;
  // Goes one row past each end: rows -1 and 5 don't exist and must have length 0. The lengths
  // between add up to 3 + 4 + 5 + 4 + 3 = 19, the tile count above.
  for (int x = -1; x <= 5; ++x) lengths.push_back(RowLength(n, x));
  EXPECT_EQ(lengths, (std::vector<int>{0, 3, 4, 5, 4, 3, 0}));

  struct Case {
    TileIndex t;
    StepOffset o;
    int ring;
  };
  // One entry per tile, in row-major order. Moving one index along a row adds (1, 1) to the
  // offset, so rows run diagonally up to the right: row 2 goes from (-2, -2) through the centre
  // (0, 0) to (2, 2).
  const std::vector<Case> cases = {
      {{0, 0}, {-2, 2}, 2},  {{0, 1}, {-1, 3}, 2},  {{0, 2}, {0, 4}, 2},   {{1, 0}, {-2, 0}, 2},
      {{1, 1}, {-1, 1}, 1},  {{1, 2}, {0, 2}, 1},   {{1, 3}, {1, 3}, 2},   {{2, 0}, {-2, -2}, 2},
      {{2, 1}, {-1, -1}, 1}, {{2, 2}, {0, 0}, 0},   {{2, 3}, {1, 1}, 1},   {{2, 4}, {2, 2}, 2},
      {{3, 0}, {-1, -3}, 2}, {{3, 1}, {0, -2}, 1},  {{3, 2}, {1, -1}, 1},  {{3, 3}, {2, 0}, 2},
      {{4, 0}, {0, -4}, 2},  {{4, 1}, {1, -3}, 2},  {{4, 2}, {2, -2}, 2},
  };
  Tiles listed;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.t));
    EXPECT_TRUE(Exists(n, c.t));
    EXPECT_EQ(Offset(n, c.t), c.o);
    EXPECT_EQ(Ring(n, c.t), c.ring);
    // Only (2, 2) has ring 0 in the table, so this also checks that the other 18 tiles are not
    // taken for the centre.
    EXPECT_EQ(IsCentre(n, c.t), c.ring == 0);
    listed.push_back(c.t);
  }
  EXPECT_EQ(AllTiles(n), listed);  // the table is in row-major order
}

TEST(BoardSizeThree, WorldPositions) {
  // The two spacings differ, so swapping the axes would show. A tile lies at the launcher's x and
  // y plus (q * a, v * b): tile (0, 0) has offset (-2, 2) and lands on (-2a, 2b).
  const float a = 0.75f, b = 0.4f;
  EXPECT_EQ(TilePosition(3, {2, 2}, Vec3(0, 0, 0), a, b), Vec3(0, 0, 0));
  EXPECT_EQ(TilePosition(3, {0, 0}, Vec3(0, 0, 0), a, b), Vec3(-2 * a, 2 * b, 0));
  EXPECT_EQ(TilePosition(3, {4, 2}, Vec3(0, 0, 0), a, b), Vec3(2 * a, -2 * b, 0));
  // Moved with the launcher; the board always lies in z = 0.
  EXPECT_EQ(TilePosition(3, {2, 2}, Vec3(1, -2, 5), a, b), Vec3(1, -2, 0));
  // With unit spacing, x is 1 - 2 = -1 and y is -2 + 2 = 0; the launcher's z of 5 is dropped.
  EXPECT_EQ(TilePosition(3, {0, 0}, Vec3(1, -2, 5), 1, 1), Vec3(-1, 0, 0));
}

TEST(BoardSizeThree, EdgeTiles) {
  // Twelve tiles, 6 * (3 - 1), in row-major order. The growth and drop-off tests rely on this
  // order.
  EXPECT_EQ(EdgeTiles(3), (Tiles{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 3}, {2, 0}, {2, 4}, {3, 0}, {3, 3}, {4, 0},
                                 {4, 1}, {4, 2}}));
}

TEST(BoardSizeThree, NeighboursInCheckOrder) {
  // The check order is up-left, up, down-left, up-right, down, down-right. The index a step leads
  // to depends on the half of the board: down from (1, 1) is (2, 1), but down from (3, 1) is (4,
  // 0), because rows shrink below the middle one. Tile (0, 2) is a corner, so three of its six
  // steps leave the board and are skipped without a gap in the list.
  const std::vector<std::pair<TileIndex, Tiles>> cases = {
      {{1, 1}, {{0, 0}, {0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 2}}},
      {{2, 2}, {{1, 1}, {1, 2}, {2, 1}, {2, 3}, {3, 1}, {3, 2}}},
      {{3, 1}, {{2, 1}, {2, 2}, {3, 0}, {3, 2}, {4, 0}, {4, 1}}},
      {{0, 2}, {{0, 1}, {1, 2}, {1, 3}}},
  };
  for (const auto& [t, expected] : cases) {
    SCOPED_TRACE(::testing::PrintToString(t));
    EXPECT_EQ(Neighbours(3, t).ToVector(), expected);
  }
}

TEST(BoardSizeThree, RingOneIsTheCentresNeighbours) {
  Tiles ring1;
  for (TileIndex t : AllTiles(3))
    if (Ring(3, t) == 1) ring1.push_back(t);
  Tiles around = Neighbours(3, {2, 2}).ToVector();
  // AllTiles gives ring1 in row-major order, so the neighbours are sorted to compare the two as
  // sets, whatever the check order.
  std::sort(around.begin(), around.end());
  EXPECT_EQ(around, ring1);
}

// ---------------------------------------------------------------------------------------------
// Geometry over board sizes 3 to 9.

class BoardGeometry : public ::testing::TestWithParam<int> {};
// Range leaves out its upper end, so the sizes are 3 to 9. The lambda names the instances size3 to
// size9 in the test output.
INSTANTIATE_TEST_SUITE_P(Sizes, BoardGeometry, ::testing::Range(3, 10),
                         [](const ::testing::TestParamInfo<int>& i) { return "size" + std::to_string(i.param); });

TEST_P(BoardGeometry, TilesAreTheHexagonOfOffsets) {
  const int n = GetParam();
  const Tiles all = AllTiles(n);
  ASSERT_EQ(static_cast<int>(all.size()), TileCount(n));
  std::set<std::pair<int, int>> offsets;
  for (int i = 0; i < static_cast<int>(all.size()); ++i) {
    const TileIndex t = all[static_cast<size_t>(i)];
    // RowMajorIndex must be the inverse of the AllTiles order: the tile at place i has index i.
    EXPECT_EQ(RowMajorIndex(n, t), i);
    const StepOffset o = Offset(n, t);
    EXPECT_EQ((o.q + o.v) % 2, 0);
    EXPECT_LE(RingOf(o), n - 1);
    offsets.insert({o.q, o.v});
  }
  // Distinct offsets, all within the hexagon, as many as the hexagon holds: every cell once.
  EXPECT_EQ(offsets.size(), all.size());
  // The centre is row n - 1, index n - 1, for example (2, 2) at size 3.
  EXPECT_EQ(Offset(n, {n - 1, n - 1}), (StepOffset{0, 0}));
  // Row-major order ends just past the last tile.
  EXPECT_EQ(RowMajorIndex(n, {2 * n - 2, n - 1}), TileCount(n) - 1);
  // The last row is 2n - 2 and has n tiles, so index n is one too many. At size 3, (4, 2) has
  // index 18 and (4, 3) gives -1.
  EXPECT_EQ(RowMajorIndex(n, {2 * n - 2, n}), -1);
}

TEST_P(BoardGeometry, RingsAndEdges) {
  const int n = GetParam();
  std::map<int, int> perRing;
  for (TileIndex t : AllTiles(n)) {
    ++perRing[Ring(n, t)];
    // The border in terms of indices: first row, first in a row, last row, or last in a row. Rows
    // down to the middle one end at y = x + n - 1 and later ones at y = 3n - 3 - x. At size 3 that
    // is (1, 3) with 3 - 1 = 2, and (3, 3) with 3 + 3 = 6.
    const bool byIndex = t.x == 0 || t.y == 0 || t.x == 2 * n - 2 || t.y - t.x == n - 1 || t.x + t.y == 3 * n - 3;
    EXPECT_EQ(IsEdge(n, t), byIndex) << ::testing::PrintToString(t);
  }
  EXPECT_EQ(perRing[0], 1);
  // Ring k has 6k tiles, so size 3 holds 1 + 6 + 12 = 19 and the outermost ring has the same
  // number of tiles as EdgeTiles.
  for (int k = 1; k <= n - 1; ++k) EXPECT_EQ(perRing[k], 6 * k) << "ring " << k;
  EXPECT_EQ(static_cast<int>(EdgeTiles(n).size()), 6 * (n - 1));
}

TEST_P(BoardGeometry, NeighboursAreTheGeometricOnes) {
  const int n = GetParam();
  // Both spacings are powers of two and the centre is a small whole number, so the positions and
  // their differences are exact floats and can be compared with ==.
  const float xd = 0.5f, yd = 0.25f;
  const Vec3 centre(3, -1, 0);
  // Maps each offset back to its tile, so a neighbour can be looked up by geometry alone, without
  // the index arithmetic that Step has to do.
  std::map<std::pair<int, int>, TileIndex> byOffset;
  for (TileIndex t : AllTiles(n)) byOffset[{Offset(n, t).q, Offset(n, t).v}] = t;

  for (TileIndex t : AllTiles(n)) {
    SCOPED_TRACE(::testing::PrintToString(t));
    const StepOffset o = Offset(n, t);
    Tiles expected;
    for (Direction d : kCheckOrder) {
      const StepOffset want{o.q + Delta(d).q, o.v + Delta(d).v};
      const auto found = byOffset.find({want.q, want.v});
      const std::optional<TileIndex> s = Step(n, t, d);
      // This must stop the test on a mismatch: the lines below dereference both the step and the
      // map entry, and one of them would be missing.
      ASSERT_EQ(s.has_value(), found != byOffset.end()) << "direction " << static_cast<int>(d);
      if (!s) continue;
      EXPECT_EQ(*s, found->second);
      expected.push_back(*s);
      const Vec3 gap = TilePosition(n, *s, centre, xd, yd) - TilePosition(n, t, centre, xd, yd);
      EXPECT_EQ(gap, Vec3(Delta(d).q * xd, Delta(d).v * yd, 0));
      // Symmetric: the neighbour's list holds this tile.
      const Tiles back = Neighbours(n, *s).ToVector();
      EXPECT_NE(std::find(back.begin(), back.end(), t), back.end());
    }
    EXPECT_EQ(Neighbours(n, t).ToVector(), expected);

    const int ring = Ring(n, t);
    // The corners of ring r lie at (0, 2r), (0, -2r) and the four points with |q| = |v| = r. At
    // size 3 these are tiles (0, 2), (4, 0), (0, 0), (2, 0), (2, 4) and (4, 2).
    const bool corner = ring == n - 1 && (o.q == 0 ? std::abs(o.v) == 2 * ring : std::abs(o.q) == ring && std::abs(o.v) == ring);
    // Inside the outermost ring all six neighbours exist. On it, a corner keeps 3 and a tile along
    // a side keeps 4.
    const size_t count = ring < n - 1 ? 6 : corner ? 3 : 4;
    EXPECT_EQ(Neighbours(n, t).size(), count);
  }
}

TEST_P(BoardGeometry, PushSidesCoverRingAndTargetTheRingInside) {
  const int n = GetParam();
  // One direction per side, indexed by side - 1. The sides follow each other around the ring, and
  // all tiles of one side are pushed the same way, towards the inside.
  const Direction pushDir[6] = {Direction::DownRight, Direction::Down,  Direction::DownLeft,
                                Direction::UpLeft,    Direction::Up,    Direction::UpRight};
  for (int k = 1; k <= n - 1; ++k) {
    SCOPED_TRACE("ring " + std::to_string(k));
    // Count how often each tile is a source and a target over the six sides, so that repeats and
    // gaps both show.
    std::map<TileIndex, int> sources, targets;
    std::vector<Push> sides[6];
    for (int side = 1; side <= 6; ++side) {
      sides[side - 1] = PushLine(side, n, k);
      // Stops the test on a wrong length, since front() and back() are called on each side further
      // down and need at least one push.
      ASSERT_EQ(static_cast<int>(sides[side - 1].size()), k);
      for (const Push& p : sides[side - 1]) {
        ++sources[p.source];
        ++targets[p.target];
        EXPECT_EQ(Ring(n, p.source), k);
        EXPECT_EQ(Ring(n, p.target), k - 1);
        EXPECT_EQ(Step(n, p.source, pushDir[side - 1]), p.target);
      }
    }
    // Sources: ring k exactly once.
    EXPECT_EQ(static_cast<int>(sources.size()), 6 * k);
    for (const auto& [t, c] : sources) EXPECT_EQ(c, 1);
    // Targets: all of ring k - 1; twice exactly at its corners, shared by consecutive sides.
    EXPECT_EQ(static_cast<int>(targets.size()), k == 1 ? 1 : 6 * (k - 1));
    std::set<TileIndex> shared;
    // The modulo closes the circle, so side 6 is compared with side 1.
    for (int s = 0; s < 6; ++s) {
      const TileIndex last = sides[s].back().target;
      EXPECT_EQ(last, sides[(s + 1) % 6].front().target);
      shared.insert(last);
    }
    for (TileIndex c : shared) {
      const StepOffset o = Offset(n, c);
      // The same corner shape as in the neighbour test, for ring k - 1. For k = 1 it holds for the
      // centre as (0, 0).
      EXPECT_TRUE((o.q == 0 && std::abs(o.v) == 2 * (k - 1)) || (std::abs(o.q) == k - 1 && std::abs(o.v) == k - 1));
    }
    if (k == 1) {
      // All six pushes of ring one aim at the single centre tile, so the count is 6 and the rule
      // of two per corner does not apply.
      EXPECT_EQ(targets[(TileIndex{n - 1, n - 1})], 6);
    } else {
      EXPECT_EQ(shared.size(), 6u);
      for (const auto& [t, c] : targets) EXPECT_EQ(c, shared.count(t) ? 2 : 1) << ::testing::PrintToString(t);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Matching.

TEST(Matching, GroupIsCollectedDepthFirstInPreOrder) {
  // Colour 0 on (1,1), (0,1), (0,2), (1,2); every other tile but the centre holds another colour.
  Occupancy b(3);
  // The other colours cycle through 1 to 5 and never hit 0, so the group of colour 0 laid
  // afterwards can't grow by chance.
  int other = 1;
  for (TileIndex t : AllTiles(3))
    if (!IsCentre(3, t)) b.at(t) = 1 + (other++ % 5);
  for (TileIndex t : Tiles{{1, 1}, {0, 1}, {0, 2}, {1, 2}}) b.at(t) = 0;
  // Depth first: (0,2) is reached from (0,1) before (1,2) is reached from (1,1).
  EXPECT_EQ(CollectMatch(b, {1, 1}), (Tiles{{1, 1}, {0, 1}, {0, 2}, {1, 2}}));
  // From (0, 2) the walk goes to (0, 1), on to (1, 1) and only then to (1, 2), though (1, 2)
  // touches the start as well. A breadth-first walk would list (1, 2) before (1, 1).
  EXPECT_EQ(CollectMatch(b, {0, 2}), (Tiles{{0, 2}, {0, 1}, {1, 1}, {1, 2}}));
}

TEST(Matching, GroupShapes) {
  struct Case {
    std::string name;
    std::vector<std::pair<TileIndex, int>> bubbles;
    TileIndex start;
    Tiles expected;
  };
  // The start comes first in each result. No minimum size is applied here: a lone bubble gives a
  // group of one and a pair gives two, so the caller decides what counts as a match. A free start
  // gives an empty group.
  const std::vector<Case> cases = {
      {"shot between two of its colour", {{{1, 1}, 2}, {{0, 0}, 2}, {{2, 1}, 2}, {{1, 0}, 3}}, {1, 1},
       {{1, 1}, {0, 0}, {2, 1}}},
      {"shot next to one of its colour", {{{1, 1}, 2}, {{0, 1}, 2}, {{1, 2}, 4}}, {1, 1}, {{1, 1}, {0, 1}}},
      {"alone", {{{4, 2}, 5}}, {4, 2}, {{4, 2}}},
      {"joined only through another colour", {{{0, 0}, 1}, {{0, 1}, 2}, {{0, 2}, 1}}, {0, 0}, {{0, 0}}},
      {"a free tile breaks the chain", {{{0, 0}, 1}, {{0, 2}, 1}, {{1, 2}, 1}}, {0, 0}, {{0, 0}}},
      {"start is free", {{{0, 0}, 1}, {{0, 1}, 1}}, {1, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CollectMatch(Board(3, c.bubbles), c.start), c.expected);
  }
}

TEST(Matching, WholeBoardOfOneColourIsOneGroup) {
  for (int n = 3; n <= 9; ++n) {
    Occupancy b(n);
    for (TileIndex t : AllTiles(n)) b.at(t) = 3;
    // Starts in a corner, so the walk must cross the whole board, up to 217 tiles at size 9, and
    // visit each tile once.
    Tiles group = CollectMatch(b, {0, 0});
    std::sort(group.begin(), group.end());
    EXPECT_EQ(group, AllTiles(n)) << "size " << n;  // row-major order is sorted order
  }
}

// ---------------------------------------------------------------------------------------------
// Drop-off.

TEST(DropOff, Examples) {
  struct Case {
    std::string name;
    std::vector<std::pair<TileIndex, int>> bubbles;
    Tiles attached, detached;
  };
  // Colour plays no part in holding a bubble: the first chain has three colours. The attached list
  // keeps the order of the walk, so (4, 0) comes before (3, 1) in the last case although (3, 1) is
  // earlier in row-major order.
  const std::vector<Case> cases = {
      {"chain from an edge bubble holds", {{{0, 0}, 0}, {{1, 1}, 1}, {{2, 1}, 2}}, {{0, 0}, {1, 1}, {2, 1}}, {}},
      {"ring-one pair away from the only edge bubble falls",
       {{{1, 1}, 0}, {{2, 1}, 0}, {{4, 2}, 3}},
       {{4, 2}},
       {{1, 1}, {2, 1}}},
      {"empty board", {}, {}, {}},
      {"the centre holds nothing up", {{{2, 2}, 0}, {{2, 3}, 0}}, {}, {{2, 2}, {2, 3}}},
      {"searches start from each edge bubble in row-major order",
       {{{4, 0}, 0}, {{3, 1}, 1}, {{0, 2}, 2}, {{1, 2}, 3}},
       {{0, 2}, {1, 2}, {4, 0}, {3, 1}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Occupancy b = Board(3, c.bubbles);
    EXPECT_EQ(CollectAttached(b), c.attached);
    EXPECT_EQ(CollectDetached(b), c.detached);
  }
}

TEST(DropOff, RandomBoardsSplitIntoAttachedAndDetached) {
  // The fixed seed, with plain modulo in place of library distributions, gives the same boards on
  // each run, so a failure can be repeated.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 200; ++round) {
    const int n = 3 + static_cast<int>(rng() % 7);
    Occupancy b(n);
    for (TileIndex t : AllTiles(n))
      if (rng() % 100 < 45) b.at(t) = static_cast<int>(rng() % 6);
    const Tiles attached = CollectAttached(b), detached = CollectDetached(b);
    const std::set<TileIndex> a(attached.begin(), attached.end()), d(detached.begin(), detached.end());
    ASSERT_EQ(a.size(), attached.size()) << "a tile listed twice";
    // The two sizes add up to the number of bubbles. Together with the checks below that no tile
    // is in both lists, this means each bubble is in exactly one.
    EXPECT_EQ(static_cast<int>(a.size() + d.size()), b.Count());
    EXPECT_TRUE(std::is_sorted(detached.begin(), detached.end()));
    for (TileIndex t : attached) EXPECT_FALSE(b.free(t));
    for (TileIndex t : detached) {
      EXPECT_FALSE(a.count(t));
      EXPECT_FALSE(IsEdge(n, t)) << "an edge bubble never falls";
      for (TileIndex nb : Neighbours(n, t)) EXPECT_FALSE(a.count(nb)) << "a detached bubble touches an attached one";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Growth.

using R = PushResult;

TEST(Growth, FullEdgeIsPushedOntoRingOne) {
  Occupancy b(3);
  int colour = 0;
  for (TileIndex t : EdgeTiles(3)) b.at(t) = colour++ % 6;
  const Occupancy before = b;
  // Two pushes for each of the six sides, starting at the upper left. Where two sides share a
  // target, the first bubble there takes it and the second is removed. (1, 0) comes last and is
  // removed because the very first push already filled (1, 1). So six of twelve bubbles survive.
  const std::vector<PushResult> expected = {
      {R::Moved, {0, 0}, {1, 1}},   {R::Moved, {0, 1}, {1, 2}},   {R::Removed, {0, 2}, {1, 2}},
      {R::Moved, {1, 3}, {2, 3}},   {R::Removed, {2, 4}, {2, 3}}, {R::Moved, {3, 3}, {3, 2}},
      {R::Removed, {4, 2}, {3, 2}}, {R::Moved, {4, 1}, {3, 1}},   {R::Removed, {4, 0}, {3, 1}},
      {R::Moved, {3, 0}, {2, 1}},   {R::Removed, {2, 0}, {2, 1}}, {R::Removed, {1, 0}, {1, 1}},
  };
  EXPECT_EQ(ApplyGrowthPushes(b), expected);
  // Ring one full with the colours that moved there, everything else free.
  for (const PushResult& r : expected)
    if (r.kind == R::Moved) {
      EXPECT_EQ(b.at(r.target), before.at(r.source));
    }
  // The centre stays free too: a bubble moves just one ring per growth.
  for (TileIndex t : AllTiles(3)) EXPECT_EQ(b.free(t), Ring(3, t) != 1) << ::testing::PrintToString(t);
  EXPECT_EQ(b.Count(), 6);
}

TEST(Growth, SecondGrowthPushesABubbleOntoTheCentre) {
  Occupancy b(3);
  LayEdges(b, 0);
  ApplyGrowthPushes(b);
  LayEdges(b, 1);  // rings one and two full
  // Ring one is pushed before ring two. The first bubble, from (1, 1), takes the centre and the
  // other five find it taken. This order also empties ring one in time for the edge bubbles behind
  // it.
  std::vector<PushResult> expected = {
      {R::Moved, {1, 1}, {2, 2}},   {R::Removed, {1, 2}, {2, 2}}, {R::Removed, {2, 3}, {2, 2}},
      {R::Removed, {3, 2}, {2, 2}}, {R::Removed, {3, 1}, {2, 2}}, {R::Removed, {2, 1}, {2, 2}},
  };
  // Once ring one is empty, ring two is pushed as on a board with nothing but its edge filled, so
  // its expected steps come from such a board.
  Occupancy fresh(3);
  LayEdges(fresh, 1);
  for (const PushResult& r : ApplyGrowthPushes(fresh)) expected.push_back(r);  // ring two as before
  EXPECT_EQ(ApplyGrowthPushes(b), expected);
  EXPECT_FALSE(b.free({2, 2}));
  // The centre has colour 0 from the first laying, not colour 1 from the second.
  EXPECT_EQ(b.at({2, 2}), 0);
  for (TileIndex t : AllTiles(3)) EXPECT_EQ(b.free(t), Ring(3, t) == 2) << ::testing::PrintToString(t);
}

TEST(Growth, RandomBoardsNeverStackOrMoveOutward) {
  std::mt19937 rng(7031);
  for (int round = 0; round < 300; ++round) {
    const int n = 3 + static_cast<int>(rng() % 7);
    Occupancy b(n);
    // Growth runs with the centre free; the rest at random.
    for (TileIndex t : AllTiles(n))
      if (!IsCentre(n, t) && rng() % 100 < 60) b.at(t) = static_cast<int>(rng() % 6);
    const Occupancy before = b;
    const std::vector<PushResult> results = ApplyGrowthPushes(b);

    // Replay the reported steps on a copy, checking each against the board at that moment.
    Occupancy replay = before;
    std::map<int, int> removedPerRing;
    for (const PushResult& r : results) {
      // Each step must match the board at that moment, so the checks go through the results in
      // order and stop at the first that doesn't fit; later ones would build on a wrong board.
      ASSERT_FALSE(replay.free(r.source));
      ASSERT_EQ(Ring(n, r.target), Ring(n, r.source) - 1) << "pushed outward or sideways";
      const Tiles around = Neighbours(n, r.source).ToVector();
      ASSERT_NE(std::find(around.begin(), around.end(), r.target), around.end());
      if (r.kind == R::Moved) {
        ASSERT_TRUE(replay.free(r.target)) << "two bubbles on one tile";
        replay.at(r.target) = replay.at(r.source);
      } else {
        ASSERT_FALSE(replay.free(r.target));
        ++removedPerRing[Ring(n, r.source)];
      }
      // The source is freed whether the bubble moved or was removed.
      replay.at(r.source) = Occupancy::kFree;
    }
    EXPECT_EQ(replay, b);

    // Every bubble of ring k ends in ring k - 1 unless removed, at most one removal per corner
    // of the ring inside (five onto the centre), and the outer ring is left empty.
    std::map<int, int> beforeRing, afterRing;
    for (TileIndex t : AllTiles(n)) {
      if (!before.free(t)) ++beforeRing[Ring(n, t)];
      if (!b.free(t)) ++afterRing[Ring(n, t)];
    }
    EXPECT_EQ(afterRing[n - 1], 0);
    for (int k = 1; k <= n - 1; ++k) {
      // The sum needs the centre free at the start: a bubble already there would be counted in
      // ring 0 without coming from ring 1.
      EXPECT_EQ(afterRing[k - 1], beforeRing[k] - removedPerRing[k]) << "ring " << k;
      // Ring k aims twice at each of the six corners of the ring inside, so at most six bubbles
      // are lost. Ring one sends six bubbles to one tile, and the first finds it free, so at most
      // five are lost.
      EXPECT_LE(removedPerRing[k], k == 1 ? 5 : 6) << "ring " << k;
    }
  }
}

TEST(Growth, OpeningFillsTheFourOuterRings) {
  for (int n : {6, 7, 8}) {
    SCOPED_TRACE("size " + std::to_string(n));
    Occupancy b(n);
    for (int growth = 1; growth <= 4; ++growth) {
      const std::vector<PushResult> results = ApplyGrowthPushes(b);
      const auto removed = std::count_if(results.begin(), results.end(), [](const PushResult& r) { return r.kind == R::Removed; });
      // Before growth g there are g - 1 full rings. A full ring k loses 6 of its 6k bubbles, and
      // the remaining 6(k - 1) fill ring k - 1 exactly, so no gaps appear on the way in.
      EXPECT_EQ(removed, 6 * (growth - 1)) << "growth " << growth;  // six per full ring pushed
      LayEdges(b, growth % 6);
    }
    // For size 6 this is 6 * (5 + 4 + 3 + 2) = 84 bubbles, with rings 0 and 1 still free.
    EXPECT_EQ(b.Count(), 6 * ((n - 1) + (n - 2) + (n - 3) + (n - 4)));
    for (TileIndex t : AllTiles(n)) {
      const int ring = Ring(n, t);
      EXPECT_EQ(b.free(t), ring < n - 4) << ::testing::PrintToString(t);
      // Growth g laid colour g; the ring laid first has been pushed furthest in.
      if (ring >= n - 4) {
        // The outermost ring holds colour 4 - 0 = 4, from the last growth, and ring n - 4 holds 4
        // - 3 = 1, from the first.
        EXPECT_EQ(b.at(t), 4 - (n - 1 - ring)) << ::testing::PrintToString(t);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The snap.

TEST(Snap, NearestFreeTile) {
  // Powers of two again, so the distances in the tie cases come out exactly equal and the tie rule
  // really decides.
  const float a = 1.0f, b = 0.5f;
  const Vec3 origin(0, 0, 0);
  const Occupancy empty(3);
  Occupancy rightTaken(3);
  rightTaken.at({2, 3}) = 0;
  Occupancy centreOnlyFree(3);
  for (TileIndex t : AllTiles(3))
    if (!IsCentre(3, t)) centreOnlyFree.at(t) = 1;
  Occupancy full = centreOnlyFree;
  full.at({2, 2}) = 2;

  struct Case {
    std::string name;
    const Occupancy* board;
    Vec3 p;
    std::optional<TileIndex> expected;
  };
  // Tile (2, 3) lies at (1, 0.5), so this point is (0.5, 0.25), with a squared distance of 0.3125
  // to both tiles.
  const Vec3 midCentreRight(a / 2, b / 2, 0);  // exactly between (2,2) and (2,3)
  // In the case next to a taken tile, (2, 3) would be nearest. Of the free ones, (2, 4) at (2, 1)
  // has squared distance 0.65, against 0.85 for (3, 3) and 0.90 for (1, 3). The last two cases
  // show a limit on the distance, which also counts z: a point straight above the centre finds
  // nothing at 10001.
  const std::vector<Case> cases = {
      {"tie goes to the later tile", &empty, midCentreRight, TileIndex{2, 3}},
      {"tie with the later tile taken", &rightTaken, midCentreRight, TileIndex{2, 2}},
      {"tie across rows goes to the later row", &empty, Vec3(0, -b, 0), TileIndex{3, 1}},  // (2,2) vs (3,1)
      {"on a free tile", &empty, Vec3(-2 * a, 2 * b, 0), TileIndex{0, 0}},
      {"next to a taken tile, the nearest free one", &rightTaken, Vec3(1.3f, 0.6f, 0), TileIndex{2, 4}},
      {"only the centre is free", &centreOnlyFree, Vec3(-2 * a, 2 * b, 0), TileIndex{2, 2}},
      {"nothing free", &full, Vec3(0, 0, 0), std::nullopt},
      {"too far away", &empty, Vec3(20000, 0, 0), std::nullopt},
      {"too far above (distance is 3-D)", &empty, Vec3(0, 0, 10001), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NearestFreeTile(*c.board, c.p, origin, a, b), c.expected);
  }
  // The launcher's place moves the board with it.
  EXPECT_EQ(NearestFreeTile(empty, Vec3(10 - 2 * a, 5 + 2 * b, 0), Vec3(10, 5, 0), a, b), (TileIndex{0, 0}));
}

// ---------------------------------------------------------------------------------------------
// Bad input.

TEST(BadInput, LoggedWithSafeAnswers) {
  // Must exist before the first bad call so that the line about size 0 is captured.
  LogCapture log;
  const Occupancy tiny(0);
  // Size 0 is replaced by 1, which leaves a board of one free tile.
  EXPECT_EQ(tiny.n(), 1);
  EXPECT_EQ(tiny.Count(), 0);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("board size 0"), std::string::npos);

  Occupancy b(3);
  b.at({5, 0}) = 2;  // off the board: dropped
  EXPECT_EQ(b.Count(), 0);
  // A tile off the board counts as free, so code that looks for free tiles must check Exists as
  // well.
  EXPECT_TRUE(b.free({5, 0}));
  EXPECT_TRUE(b.free({0, 3}));
  EXPECT_EQ(CollectMatch(b, {-1, 0}), Tiles{});
  EXPECT_TRUE(PushLine(0, 3, 1).empty());
  EXPECT_TRUE(PushLine(7, 3, 1).empty());
  // At size 3 the rings are 0 to 2. Ring 3 is off the board, and ring 0 has no ring inside to push
  // to.
  EXPECT_TRUE(PushLine(1, 3, 3).empty());
  EXPECT_TRUE(PushLine(1, 3, 0).empty());
  // One line for each bad call: 1 for the size, 1 for the write, 2 for free, 1 for the match and 4
  // for the push lines make 9.
  EXPECT_EQ(log.lines().size(), 9u);
  EXPECT_NE(log.lines()[1].find("(5, 0)"), std::string::npos);

  // Queries about tiles off the board answer "no" without complaint.
  log.Clear();
  EXPECT_FALSE(Exists(3, {0, 3}));
  EXPECT_FALSE(IsEdge(3, {-1, 0}));
  EXPECT_TRUE(Neighbours(3, {9, 9}).empty());
  EXPECT_EQ(Step(3, {9, 9}, Direction::Up), std::nullopt);
  EXPECT_EQ(RowMajorIndex(3, {0, -1}), -1);
  EXPECT_EQ(TileCount(0), 0);
  EXPECT_TRUE(AllTiles(0).empty());
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace gb::board
