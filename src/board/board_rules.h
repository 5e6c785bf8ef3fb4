// The board's rules as plain value code: tile addressing, world positions, rings, edges,
// neighbours, the pushed sides of a growth, and the searches (matching group, attachment to the
// edge, the snap) over a board of colours. Integers in, integers out: no scene, no time, no
// randomness. The controller keeps the real tiles and bubbles and walks them with these rules.
//
// The board is a hexagon of hexagonal tiles with n tiles on each side (n = board size). A tile
// is addressed by (row x, index y in the row); there are 2n - 1 rows. The centre tile is
// (n - 1, n - 1). Row-major order means row x from 0, then index y from 0, and is the order in
// which the game visits tiles whenever the order matters (laying edges, drop-off, the snap).
//
// Bad input (a size below 1, a tile off the board, a side outside 1..6, a ring outside 1..n-1)
// writes one line to the log and gets a safe answer: an empty list, "free", or the nearest
// meaningful value, as each function says.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/types.h"

namespace gb::board {

// A tile's address: row x, index y within the row.
struct TileIndex {
  int x = 0, y = 0;
  auto operator<=>(const TileIndex&) const = default;
};

// Number of tiles in row x of a board of size n; 0 for a row that does not exist.
int RowLength(int n, int x);

// Number of tiles on a board of size n: 3n(n-1)+1; 0 for n < 1.
int TileCount(int n);

// True when (x, y) is a tile of a board of size n.
bool Exists(int n, TileIndex t);

// Position of the tile in row-major order (0 .. TileCount(n)-1); -1 for a tile off the board.
int RowMajorIndex(int n, TileIndex t);

// Step offset of a tile from the centre: q steps of xDistance to the right, v steps of
// yDistance upward. Pure arithmetic on the indices; meaningful only for tiles that exist.
struct StepOffset {
  int q = 0, v = 0;
  bool operator==(const StepOffset&) const = default;
};
StepOffset Offset(int n, TileIndex t);

// World position of a tile's centre: (centre.x + q*xDistance, centre.y + v*yDistance, 0).
Vec3 TilePosition(int n, TileIndex t, Vec3 centre, float xDistance, float yDistance);

// Distance of a tile from the centre tile in neighbour steps: max(|q|, (|q|+|v|)/2).
int Ring(int n, TileIndex t);

// True for the tiles of the outer ring (ring n - 1); false for a tile off the board.
bool IsEdge(int n, TileIndex t);

// True for the centre tile (n - 1, n - 1).
bool IsCentre(int n, TileIndex t);

// The six neighbour directions, in the fixed order in which matching and attachment check them.
enum class Direction { UpLeft, Up, DownLeft, UpRight, Down, DownRight };
inline constexpr std::array<Direction, 6> kCheckOrder = {Direction::UpLeft, Direction::Up,       Direction::DownLeft,
                                                         Direction::UpRight, Direction::Down, Direction::DownRight};

// The neighbour of t in direction d, or nullopt when it is off the board (or t is).
std::optional<TileIndex> Step(int n, TileIndex t, Direction d);

// Up to six neighbours, kept in place (no allocation); iterate it like a container.
class NeighbourList {
 public:
  void push_back(TileIndex t) { items_[count_++] = t; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const TileIndex& operator[](std::size_t i) const { return items_[i]; }
  const TileIndex* begin() const { return items_.data(); }
  const TileIndex* end() const { return items_.data() + count_; }
  std::vector<TileIndex> ToVector() const { return {begin(), end()}; }

 private:
  std::array<TileIndex, 6> items_{};
  std::size_t count_ = 0;
};

// The neighbours of t that are on the board, in check order (up-left, up, down-left, up-right,
// down, down-right). Empty for a tile off the board.
NeighbourList Neighbours(int n, TileIndex t);

// One pushed tile of a growth: the bubble on `source` (ring k) goes onto `target` (ring k - 1).
struct Push {
  TileIndex source, target;
  bool operator==(const Push&) const = default;
};

// One side of ring k (side 1..6, clockwise from the upper-left corner): the k pushes j = 0..k-1,
// j = 0 being the side's corner. Empty (with a log line) for a bad side or ring.
std::vector<Push> PushLine(int side, int n, int k);

// All tiles / the edge tiles, in row-major order.
std::vector<TileIndex> AllTiles(int n);
std::vector<TileIndex> EdgeTiles(int n);

// A board of colours for the searches: kFree, or a colour 0..5. Owns its cells; cheap to copy.
class Occupancy {
 public:
  static constexpr int kFree = -1;

  // An empty board of size n; n < 1 is logged and treated as 1 (the centre tile alone).
  explicit Occupancy(int n);

  int n() const { return n_; }

  // The cell of tile t. A tile off the board is logged; writing then goes to a throw-away cell
  // and reading answers kFree.
  int& at(TileIndex t);
  int at(TileIndex t) const;

  // True when tile t holds no bubble (also for a tile off the board).
  bool free(TileIndex t) const { return at(t) == kFree; }

  // Number of occupied tiles.
  int Count() const;

  // Frees every tile.
  void Clear();

  bool operator==(const Occupancy& o) const { return n_ == o.n_ && cells_ == o.cells_; }

 private:
  int n_;
  std::vector<int> cells_;  // row-major
  int spare_ = kFree;       // target of writes to tiles off the board
};

// The same-coloured group containing `start`, depth-first in pre-order: start first, each tile
// listed when reached and searched before the next neighbour of the tile it came from,
// neighbours in check order. This is the order the group pops in. Empty when start is free or
// off the board.
std::vector<TileIndex> CollectMatch(const Occupancy& board, TileIndex start);

// Tiles connected through occupied tiles (any colour) to an occupied edge tile: a depth-first
// search from each occupied edge tile in row-major order, neighbours in check order; in the
// order found.
std::vector<TileIndex> CollectAttached(const Occupancy& board);

// Occupied tiles not connected to the edge (the ones that drop off), in row-major order.
std::vector<TileIndex> CollectDetached(const Occupancy& board);

// What one push did: the bubble moved from source to the free target, or it was removed
// because the target was taken (target names the tile that blocked it).
struct PushResult {
  enum Kind { Moved, Removed } kind;
  TileIndex source, target;
  bool operator==(const PushResult&) const = default;
};

// One growth's pushes applied to `board`: rings 1..n-1 (innermost first), sides 1..6 in order;
// per push, a bubble moves when its target is free, is removed when the target is taken, and a
// free source does nothing. Returns the moves and removals in the order they happened. The new
// outer ring is not laid here.
std::vector<PushResult> ApplyGrowthPushes(Occupancy& board);

// The snap: the free tile nearest to p (3-D distance to the tile's world position), starting
// from a best distance of 10000 and accepting equal distances, so of free tiles at exactly the
// same distance the one later in row-major order wins. nullopt when no free tile is that close.
std::optional<TileIndex> NearestFreeTile(const Occupancy& board, Vec3 p, Vec3 centre, float xDistance,
                                         float yDistance);

}  // namespace gb::board
