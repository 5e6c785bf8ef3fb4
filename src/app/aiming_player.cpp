#include "app/aiming_player.h"

#include <cmath>
#include <limits>
#include <vector>

#include "board/board_rules.h"
#include "board/bubble.h"

namespace gb {

namespace {

constexpr float kNoHit = std::numeric_limits<float>::infinity();

// Distance along `dir` (unit) from `o` at which a circle of radius r first touches a
// resting circle of the same radius at `c`; infinity when it passes by or lies behind.
float CircleHit(Vec2 o, Vec2 dir, Vec2 c, float r) {
  const Vec2 oc = c - o;
  const float along = glm::dot(oc, dir);
  if (along <= 0) return kNoHit;
  const float perp2 = glm::dot(oc, oc) - along * along;
  const float reach2 = 4 * r * r;
  if (perp2 >= reach2) return kNoHit;
  return along - std::sqrt(reach2 - perp2);
}

// Distance along `dir` from the frame's centre side at which a circle of radius r touches
// the frame: a pointy-top hexagon of circumradius `R` centred on `c` (flat sides left and
// right).
float FrameHit(Vec2 o, Vec2 dir, Vec2 c, float R, float r, Vec2* normal) {
  const float apothem = R * 0.8660254f;
  float best = kNoHit;
  for (int i = 0; i < 6; ++i) {
    const float a = glm::radians(60.0f * static_cast<float>(i));
    const Vec2 n(std::cos(a), std::sin(a));
    const float towards = glm::dot(dir, n);
    if (towards <= 1e-6f) continue;
    const float t = (apothem - r - glm::dot(o - c, n)) / towards;
    if (t >= 0 && t < best) {
      best = t;
      *normal = n;
    }
  }
  return best;
}

int GroupAround(GameManager& gm, const Tile& snap, int colour) {
  const int n = gm.boardSize;
  std::vector<char> seen(static_cast<size_t>(board::TileCount(n)), 0);
  std::vector<board::TileIndex> todo{{snap.x, snap.y}};
  seen[static_cast<size_t>(board::RowMajorIndex(n, todo[0]))] = 1;
  int count = 0;
  while (!todo.empty()) {
    const board::TileIndex t = todo.back();
    todo.pop_back();
    for (board::TileIndex nb : board::Neighbours(n, t)) {
      char& s = seen[static_cast<size_t>(board::RowMajorIndex(n, nb))];
      if (s) continue;
      s = 1;
      const Tile& tile = gm.TileAt(nb.x, nb.y);
      if (tile.bubble && tile.bubble->bubbleColor == colour) {
        ++count;
        todo.push_back(nb);
      }
    }
  }
  return count;
}

}  // namespace

ShotForecast ForecastShot(GameManager& gm, Vec2 dir, int colour, float stepSeconds) {
  ShotForecast f;
  if (!gm.nowBubble || !gm.frameRenderer) return f;
  const float len = glm::length(dir);
  if (len < 1e-5f) return f;
  dir /= len;
  const Vec3 from = gm.nowBubble->WorldPosition();
  const Vec2 o(from.x, from.y);
  const BodyPart* body = gm.nowBubble->body();
  const float r = body ? body->radius : 0.0f;

  // The first thing the shot's circle touches: a resting bubble or the frame.
  float t = kNoHit;
  Vec2 normal(0, 0);
  for (auto& row : gm.board)
    for (const Tile& tile : row)
      if (tile.bubble) {
        const Vec2 c(tile.pos.x, tile.pos.y);
        const float h = CircleHit(o, dir, c, r);
        if (h < t) {
          t = h;
          normal = glm::normalize(o + dir * h - c);
        }
      }
  if (const SpriteRenderer* frame = gm.frameRenderer->sprite()) {
    const Vec3 c = gm.frameRenderer->WorldPosition();
    Vec2 edge(0, 0);
    const float h = FrameHit(o, dir, Vec2(c.x, c.y), frame->size.y * 0.5f, r, &edge);
    if (h < t) {
      t = h;
      normal = -edge;
    }
  }
  if (t == kNoHit) return f;
  // The physics stops the circle where it touches and slides it along the contact for the
  // rest of that step; the contact is reported, and the shot stopped, after the step.
  const float stepLength = gm.fireSpeed * stepSeconds;
  const float rest = stepLength > 0 ? std::ceil(t / stepLength) * stepLength - t : 0.0f;
  const Vec2 slide = dir - normal * glm::dot(dir, normal);
  const Vec2 at = o + dir * t + slide * rest;

  // The nearest free tile, ties going to the later tile as the snap does.
  const Vec3 restPoint(at.x, at.y, 0);
  float best = 10000.0f;
  for (auto& row : gm.board)
    for (const Tile& tile : row) {
      const float d = glm::length(restPoint - tile.pos);
      if (d <= best && !tile.bubble) {
        best = d;
        f.snap = &tile;
      }
    }
  if (!f.snap) return f;
  f.group = GroupAround(gm, *f.snap, colour);
  f.ring = board::Ring(gm.boardSize, board::TileIndex{f.snap->x, f.snap->y});
  return f;
}

bool ReadyToShoot(const GameManager& gm) {
  return gm.playStatus && !gm.gameOverStatus && gm.inputAllowed && gm.isShootable && !gm.isGun &&
         gm.nowGameStatus == gameStatus::PLAY && gm.nowBubble && gm.nowBubble->activeInHierarchy();
}

PlayerMove AimingPlayer::Next(GameManager& gm) {
  if (!ReadyToShoot(gm) || !gm.arrow || !gm.targetPoint) {
    loaded_ = nullptr;
    return PlayerMove::Wait;
  }
  const float angle = gm.arrow->LocalAngleZ();
  if (loaded_ != gm.nowBubble) {
    loaded_ = gm.nowBubble;
    turned_ = 0;
    bestScore_ = -1;
    shuffleTried_ = false;
  } else {
    float step = lastAngle_ - angle;  // the arrow turns clockwise: the angle falls
    while (step < 0) step += 360.0f;
    while (step >= 360.0f) step -= 360.0f;
    turned_ += step;
  }
  lastAngle_ = angle;

  // The direction of a shot fired in the coming frame: the arrow turns before the tap is read.
  const Vec3 from = gm.nowBubble->WorldPosition();
  const Vec3 to = gm.targetPoint->WorldPosition();
  const float ahead = glm::radians(-gm.spinningSpeed * frameSeconds_ * gm.scene().timeScale());
  const Vec2 d(to.x - from.x, to.y - from.y);
  const Vec2 dir(d.x * std::cos(ahead) - d.y * std::sin(ahead), d.x * std::sin(ahead) + d.y * std::cos(ahead));
  const Bubble* loaded = gm.nowBubble->GetComponent<Bubble>();
  const ShotForecast f = ForecastShot(gm, dir, loaded ? loaded->bubbleColor : gm.nowBubbleNum, frameSeconds_ * gm.scene().timeScale());
  if (!f.snap || f.ring == 0) return PlayerMove::Wait;
  if (f.group >= 2) return PlayerMove::Fire;

  const int score = f.group * 100 + f.ring;
  if (turned_ < 360.0f) {
    bestScore_ = std::max(bestScore_, score);
    return PlayerMove::Wait;
  }
  if (!shuffleTried_ && gm.shuffleChance > 0) {
    shuffleTried_ = true;
    return PlayerMove::Shuffle;
  }
  return score >= bestScore_ ? PlayerMove::Fire : PlayerMove::Wait;
}

PlayerMove RandomPlayer::Next(const GameManager& gm) {
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  const bool tap = u(rng_) < chance_;
  return tap && gm.playStatus ? PlayerMove::Fire : PlayerMove::Wait;
}

}  // namespace gb
