// The board of tiles: built once when the controller is created, never rebuilt; a new game,
// a replay and a restored game only change which bubble rests on which tile.
#include "board/board_rules.h"
#include "game/game_manager.h"

namespace gb {

void GameManager::CreateBoard() {
  const int n = boardSize;
  board.assign(static_cast<size_t>(2 * n - 1), {});
  const Vec3 centre = bubbleStartingPos ? bubbleStartingPos->WorldPosition() : Vec3(0, 0, 0);
  for (int x = 0; x <= 2 * n - 2; ++x) {
    auto& row = board[static_cast<size_t>(x)];
    row.resize(static_cast<size_t>(board::RowLength(n, x)));
    for (int y = 0; y < static_cast<int>(row.size()); ++y) {
      Tile& t = row[static_cast<size_t>(y)];
      t.x = x;
      t.y = y;
      t.pos = board::TilePosition(n, board::TileIndex{x, y}, centre, xDistance, yDistance);
      t.bubble = nullptr;
    }
  }
}

bool GameManager::IsEdgeTile(const Tile& t) const { return board::IsEdge(boardSize, board::TileIndex{t.x, t.y}); }

}  // namespace gb
