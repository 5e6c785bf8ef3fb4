// The holds on the input gate: taking, releasing by token and by owner, and the gate's state.
#include "game/input_holds.h"

#include <algorithm>

namespace gb {

// Keeps the holds as a flat list of id and kind, so one kind can be held several times at once.
// Take appends an entry and hands its id back as the token; the releases erase entries and the
// queries scan them. The owner is not stored but worked out from the kind through OwnerOf.
const char* ToString(Hold h) {
  switch (h) {
    case Hold::AWARD: return "AWARD";
    case Hold::GAME_OVER: return "GAME_OVER";
    case Hold::REPLAY: return "REPLAY";
    case Hold::DAILY_START: return "DAILY_START";
    case Hold::WAY_HOME: return "WAY_HOME";
    case Hold::WEAPON: return "WEAPON";
    case Hold::ADVERT: return "ADVERT";
    case Hold::PAYOUT: return "PAYOUT";
    case Hold::RESTORE_DELAY: return "RESTORE_DELAY";
    case Hold::GROWTH: return "GROWTH";
    case Hold::LAUNCHER: return "LAUNCHER";
  }
  return "?";
}

HoldOwner OwnerOf(Hold h) {
  switch (h) {
    case Hold::AWARD:
    case Hold::GAME_OVER:
    case Hold::REPLAY:
    case Hold::DAILY_START:
    case Hold::WAY_HOME: return HoldOwner::SCREENS;
    // A kind added to the enum lands here unless listed above, so ReleaseOwner(GAME) would drop
    // it.
    default: return HoldOwner::GAME;
  }
}

HoldToken InputHolds::Take(Hold h) {
  const std::uint32_t id = next_++;
  // Zero means no token, so after 4294967295 the counter skips it and goes on from 1.
  if (next_ == 0) next_ = 1;
  entries_.push_back({id, h});
  return HoldToken{id};
}

void InputHolds::Release(HoldToken& token) {
  if (!token) return;
  const std::uint32_t id = token.id;
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; }), entries_.end());
  token = HoldToken{};
}

void InputHolds::ReleaseOwner(HoldOwner owner) {
  // Tokens already handed out keep their ids; Held then finds no entry for them, and a later
  // Release only clears them.
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [owner](const Entry& e) { return OwnerOf(e.hold) == owner; }),
                 entries_.end());
}

bool InputHolds::Holds(Hold h) const {
  return std::any_of(entries_.begin(), entries_.end(), [h](const Entry& e) { return e.hold == h; });
}

bool InputHolds::Held(const HoldToken& token) const {
  const std::uint32_t id = token.id;
  return token && std::any_of(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
}

bool InputHolds::HoldsOwner(HoldOwner owner) const {
  return std::any_of(entries_.begin(), entries_.end(), [owner](const Entry& e) { return OwnerOf(e.hold) == owner; });
}

bool InputHolds::ClosesGate() const {
  // LAUNCHER alone gives false, LAUNCHER with WEAPON true, an empty list false.
  return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.hold != Hold::LAUNCHER; });
}

}  // namespace gb
