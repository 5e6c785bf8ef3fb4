// The board's rules as plain value code: addressing, geometry, neighbours, the pushed sides of
// a growth and the searches over a board of colours. See board_rules.h for what each promises.
#include "board/board_rules.h"

#include <cstdlib>
#include <string>

#include "platform/log.h"

namespace gb::board {

namespace {

std::string Describe(TileIndex t) { return "(" + std::to_string(t.x) + ", " + std::to_string(t.y) + ")"; }

// Depth-first search in pre-order from `start` over the tiles `follow` accepts, skipping tiles
// already in `found`; appends to `order` exactly as the recursive "add it, then look at each
// neighbour in check order" would, without recursing on the call stack.
template <typename Follow>
void SearchFrom(const Occupancy& board, TileIndex start, Follow follow, std::vector<char>& found,
                std::vector<TileIndex>& order) {
  // The start tile must be on the board: its index is cast to an unsigned type and used on `found`
  // unchecked, so -1 would land far outside. `follow` is not asked about the start, so the caller
  // tests that tile itself.
  const int n = board.n();
  // A frame holds a tile's neighbours and how many of them have been tried, which a recursive call
  // would keep in its locals.
  struct Frame {
    NeighbourList next;
    std::size_t i = 0;
  };
  auto enter = [&](TileIndex t, std::vector<Frame>& stack) {
    // Marking on entry, not on leaving, means a tile met again round a loop of bubbles is refused,
    // so it is listed once and the search ends.
    found[static_cast<std::size_t>(RowMajorIndex(n, t))] = 1;
    order.push_back(t);
    stack.push_back(Frame{Neighbours(n, t), 0});
  };
  // This lets several searches share one `found`: a start that an earlier search already reached
  // adds nothing.
  if (found[static_cast<std::size_t>(RowMajorIndex(n, start))]) return;
  std::vector<Frame> stack;
  enter(start, stack);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.i == top.next.size()) {
      stack.pop_back();
      continue;
    }
    // The neighbour is copied and the index advanced before `enter` runs, because pushing a frame
    // can reallocate the stack and leave `top` dangling. Once the deeper frames are popped, this
    // one resumes at its next neighbour.
    const TileIndex t = top.next[top.i++];
    if (!found[static_cast<std::size_t>(RowMajorIndex(n, t))] && follow(t)) enter(t, stack);  // may move `top`
  }
}

}  // namespace

int RowLength(int n, int x) {
  // Length 0 for a missing row makes Exists false for every y in it, so Exists needs no row check
  // of its own.
  if (n < 1 || x < 0 || x > 2 * n - 2) return 0;
  // Rows grow by one down to the middle row and then shrink: n = 3 gives 3, 4, 5, 4, 3.
  return x <= n - 1 ? n + x : 3 * n - 2 - x;
}

int TileCount(int n) { return n < 1 ? 0 : 3 * n * (n - 1) + 1; }

bool Exists(int n, TileIndex t) { return t.y >= 0 && t.y < RowLength(n, t.x); }

int RowMajorIndex(int n, TileIndex t) {
  if (!Exists(n, t)) return -1;
  // Tiles in the rows before x: the upper rows hold n, n+1, ..., the lower rows 2n-2, 2n-3, ...
  const int x = t.x;
  // Row n is already a lower row but belongs in this case, since the rows before it are all upper
  // ones. For n = 3, x = 3 this gives 9 + 3 = 12, which is 3 + 4 + 5.
  if (x <= n) return x * n + x * (x - 1) / 2 + t.y;
  const int m = x - n;  // lower rows before x
  // For n = 3 and tile (4, 2), m is 1 and the sum is 9 + 3 + 4 - 0 + 2 = 18, the last index of 19
  // tiles.
  return n * n + n * (n - 1) / 2 + m * (2 * n - 2) - m * (m - 1) / 2 + t.y;
}

// The two formulas agree on the middle row. A step along a row changes q and v by 1 each; a step
// straight up or down changes v by 2. For n = 3, tile (0, 0) gives (-2, 2) and tile (4, 2) gives
// (2, -2).
StepOffset Offset(int n, TileIndex t) {
  if (t.x <= n - 1) return StepOffset{t.y - (n - 1), (n - 1) + t.y - 2 * t.x};
  return StepOffset{t.x + t.y - 2 * (n - 1), t.y - t.x};
}

Vec3 TilePosition(int n, TileIndex t, Vec3 centre, float xDistance, float yDistance) {
  const StepOffset o = Offset(n, t);
  return Vec3(centre.x + static_cast<float>(o.q) * xDistance, centre.y + static_cast<float>(o.v) * yDistance, 0.0f);
}

int Ring(int n, TileIndex t) {
  const StepOffset o = Offset(n, t);
  const int q = std::abs(o.q), v = std::abs(o.v);
  // On the board q + v is even, so the halving is exact. For n = 3, tile (0, 2) has q = 0 and v =
  // 4, which is ring 2.
  const int half = (q + v) / 2;
  return q > half ? q : half;
}

bool IsEdge(int n, TileIndex t) { return Exists(n, t) && Ring(n, t) == n - 1; }

bool IsCentre(int n, TileIndex t) { return n >= 1 && t.x == n - 1 && t.y == n - 1; }

std::optional<TileIndex> Step(int n, TileIndex t, Direction d) {
  if (!Exists(n, t)) return std::nullopt;
  const int x = t.x, y = t.y, mid = n - 1;
  TileIndex r;
  // The rows above the middle are shorter toward the top and start further left, the rows
  // below it start further right; hence three index rules for the vertical steps.
  switch (d) {
    // The middle row is the longest, so it counts as an upper row when stepping up (x <= mid) but
    // as a lower row when stepping down (x < mid). Mixing up the two tests would shift its
    // neighbours by one.
    case Direction::UpLeft: r = x <= mid ? TileIndex{x - 1, y - 1} : TileIndex{x - 1, y}; break;
    case Direction::Up: r = x <= mid ? TileIndex{x - 1, y} : TileIndex{x - 1, y + 1}; break;
    case Direction::DownLeft: r = TileIndex{x, y - 1}; break;
    case Direction::UpRight: r = TileIndex{x, y + 1}; break;
    case Direction::Down: r = x < mid ? TileIndex{x + 1, y} : TileIndex{x + 1, y - 1}; break;
    case Direction::DownRight: r = x < mid ? TileIndex{x + 1, y + 1} : TileIndex{x + 1, y}; break;
  }
  // The switch may produce a row or index of -1 or one past the end; this check turns those into
  // "no neighbour".
  if (!Exists(n, r)) return std::nullopt;
  return r;
}

NeighbourList Neighbours(int n, TileIndex t) {
  NeighbourList out;
  for (Direction d : kCheckOrder)
    if (std::optional<TileIndex> s = Step(n, t, d)) out.push_back(*s);
  return out;
}

std::vector<Push> PushLine(int side, int n, int k) {
  std::vector<Push> out;
  if (side < 1 || side > 6) {
    LogLine("board: push side " + std::to_string(side) + " is not 1..6; nothing pushed");
    return out;
  }
  if (k < 1 || k > n - 1) {
    LogLine("board: ring " + std::to_string(k) + " is not a pushable ring of a board of size " + std::to_string(n) +
            "; nothing pushed");
    return out;
  }
  // Every tile of ring k is a source once over the six sides, but the ring inside is smaller, so
  // targets repeat. With n = 3 and k = 2, side 1 sends (0, 1) and side 2 sends (0, 2) to the same
  // tile (1, 2).
  const int c = n - 1;
  out.reserve(static_cast<std::size_t>(k));
  for (int j = 0; j < k; ++j) {
    switch (side) {
      case 1: out.push_back({{c - k, c - k + j}, {c - k + 1, c - k + 1 + j}}); break;  // down-right
      case 2: out.push_back({{c - k + j, c + j}, {c - k + 1 + j, c + j}}); break;      // down
      case 3: out.push_back({{c + j, c + k - j}, {c + j, c - 1 + k - j}}); break;      // down-left
      case 4: out.push_back({{c + k, c - j}, {c - 1 + k, c - j}}); break;              // up-left
      case 5: out.push_back({{c + k - j, c - k}, {c - 1 + k - j, c - k + 1}}); break;  // up
      case 6: out.push_back({{c - j, c - k}, {c - j, c - k + 1}}); break;              // up-right
    }
  }
  return out;
}

std::vector<TileIndex> AllTiles(int n) {
  std::vector<TileIndex> out;
  out.reserve(static_cast<std::size_t>(TileCount(n)));
  for (int x = 0; x <= 2 * n - 2; ++x)
    for (int y = 0; y < RowLength(n, x); ++y) out.push_back({x, y});
  return out;
}

std::vector<TileIndex> EdgeTiles(int n) {
  std::vector<TileIndex> out;
  for (TileIndex t : AllTiles(n))
    if (IsEdge(n, t)) out.push_back(t);
  return out;
}

Occupancy::Occupancy(int n) : n_(n) {
  if (n_ < 1) {
    LogLine("board: board size " + std::to_string(n) + " is below 1; using 1");
    n_ = 1;
  }
  cells_.assign(static_cast<std::size_t>(TileCount(n_)), kFree);
}

int& Occupancy::at(TileIndex t) {
  const int i = RowMajorIndex(n_, t);
  if (i < 0) {
    LogLine("board: tile " + Describe(t) + " is not on a board of size " + std::to_string(n_) + "; write ignored");
    // Resetting the spare cell stops an earlier stray write from being read back through this
    // reference.
    spare_ = kFree;
    return spare_;
  }
  return cells_[static_cast<std::size_t>(i)];
}

int Occupancy::at(TileIndex t) const {
  const int i = RowMajorIndex(n_, t);
  if (i < 0) {
    LogLine("board: tile " + Describe(t) + " is not on a board of size " + std::to_string(n_) + "; read as free");
    return kFree;
  }
  return cells_[static_cast<std::size_t>(i)];
}

int Occupancy::Count() const {
  int c = 0;
  for (int v : cells_) c += v != kFree;
  return c;
}

void Occupancy::Clear() { cells_.assign(cells_.size(), kFree); }

std::vector<TileIndex> CollectMatch(const Occupancy& board, TileIndex start) {
  std::vector<TileIndex> order;
  if (!Exists(board.n(), start)) {
    LogLine("board: match search from " + Describe(start) + ", which is not on the board; nothing collected");
    return order;
  }
  const int colour = board.at(start);
  // Without this return, free cells would match each other as if kFree were a colour.
  if (colour == Occupancy::kFree) return order;
  std::vector<char> found(static_cast<std::size_t>(TileCount(board.n())), 0);
  SearchFrom(board, start, [&](TileIndex t) { return board.at(t) == colour; }, found, order);
  return order;
}

std::vector<TileIndex> CollectAttached(const Occupancy& board) {
  std::vector<TileIndex> order;
  // One `found` serves all the edge searches, so an edge tile joined to an earlier one is not
  // searched again.
  std::vector<char> found(static_cast<std::size_t>(TileCount(board.n())), 0);
  auto occupied = [&](TileIndex t) { return !board.free(t); };
  for (TileIndex t : EdgeTiles(board.n()))
    if (occupied(t)) SearchFrom(board, t, occupied, found, order);
  return order;
}

std::vector<TileIndex> CollectDetached(const Occupancy& board) {
  const int n = board.n();
  std::vector<char> attached(static_cast<std::size_t>(TileCount(n)), 0);
  for (TileIndex t : CollectAttached(board)) attached[static_cast<std::size_t>(RowMajorIndex(n, t))] = 1;
  std::vector<TileIndex> out;
  for (TileIndex t : AllTiles(n))
    if (!board.free(t) && !attached[static_cast<std::size_t>(RowMajorIndex(n, t))]) out.push_back(t);
  return out;
}

std::vector<PushResult> ApplyGrowthPushes(Occupancy& board) {
  std::vector<PushResult> out;
  const int n = board.n();
  // An occupied source is emptied whether its bubble moves or is removed, so working outwards
  // leaves ring k - 1 free before ring k is pushed onto it. A removal therefore comes from an
  // occupied centre or from an earlier push of the same ring, and the outer ring ends up empty.
  for (int k = 1; k <= n - 1; ++k) {
    for (int side = 1; side <= 6; ++side) {
      for (const Push& p : PushLine(side, n, k)) {
        int& s = board.at(p.source);
        int& t = board.at(p.target);
        if (s == Occupancy::kFree) continue;
        if (t == Occupancy::kFree) {
          t = s;
          s = Occupancy::kFree;
          out.push_back({PushResult::Moved, p.source, p.target});
        } else {
          s = Occupancy::kFree;
          out.push_back({PushResult::Removed, p.source, p.target});
        }
      }
    }
  }
  return out;
}

std::optional<TileIndex> NearestFreeTile(const Occupancy& board, Vec3 p, Vec3 centre, float xDistance,
                                         float yDistance) {
  float best = 10000.0f;
  std::optional<TileIndex> chosen;
  for (TileIndex t : AllTiles(board.n())) {
    const float d = glm::distance(p, TilePosition(board.n(), t, centre, xDistance, yDistance));
    // Only a free tile may lower `best`; otherwise a nearer occupied tile would hide the free ones
    // behind it.
    if (d <= best && board.free(t)) {
      best = d;
      chosen = t;
    }
  }
  return chosen;
}

}  // namespace gb::board
