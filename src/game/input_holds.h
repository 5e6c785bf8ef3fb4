// The holds on the input gate. Every sequence that closes the input takes a named hold and
// releases only its own, so the gate is open exactly when no hold remains, whatever order the
// sequences end in. A hold belongs either to the game in progress (its end, by game over or
// the way home, releases every hold the game still had) or to the screens (the award, the
// game-over animation, the replay and the way home outlive the game they began in). The
// launcher's hold (a bullet in flight) closes only the launcher, not the gate: the dialogs
// may still open over it, but nothing fires a second projectile while one that can hit it
// is out.
#pragma once

#include <cstdint>
#include <vector>

namespace gb {

enum class Hold : std::uint8_t {
  AWARD,          // the badge award, from its first step to the end of its flash
  GAME_OVER,      // the game-over animation
  REPLAY,         // the game-over screen going away before the next game
  DAILY_START,    // the frame between the daily button's press and its game's start
  WAY_HOME,       // the black screen of the way home
  WEAPON,         // a laser, an energy burst or a nuclear blast, from its start to its end
  ADVERT,         // a rewarded advert, from its showing to the start of its payout
  PAYOUT,         // the advert's ten chances arriving
  RESTORE_DELAY,  // the second with the input closed after a game is rebuilt
  GROWTH,         // a growth laying its new ring
  LAUNCHER,       // a bullet in flight: the launcher only
};
const char* ToString(Hold h);

enum class HoldOwner : std::uint8_t { GAME, SCREENS };
// The owner of each hold.
HoldOwner OwnerOf(Hold h);

// What Take hands out; Release with it releases that hold and no other. Zero: none.
struct HoldToken {
  std::uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
};

class InputHolds {
 public:
  struct Entry {
    std::uint32_t id;
    Hold hold;
  };
  HoldToken Take(Hold h);
  // Releases the hold of that token if it is still held (an owner that ended may have
  // released it already) and clears the token.
  void Release(HoldToken& token);
  // Releases every hold of the owner.
  void ReleaseOwner(HoldOwner owner);
  bool Holds(Hold h) const;
  // True while the hold of that token is still held.
  bool Held(const HoldToken& token) const;
  bool HoldsOwner(HoldOwner owner) const;
  // Any hold but the launcher's closes the input gate.
  bool ClosesGate() const;
  bool Empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::uint32_t next_ = 1;
};

}  // namespace gb
