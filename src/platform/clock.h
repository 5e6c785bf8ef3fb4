// The local date and time as the rules see it. The rules never read the wall clock
// themselves: they ask the scene's Clock, which is either the system's local time or a clock
// fixed at a given moment when the run starts that then advances with the frames (the
// headless runner's --now), so that cooldowns measured in wall-clock seconds can be tested.
//
// Timing: a FrameClock moves only when Advance is called (once per frame, by the scene's
// clock driver, with the frame's unscaled time); Now() rounds down to whole seconds.
#pragma once

#include <memory>

#include "platform/save_store.h"

namespace gb {

class Clock {
 public:
  virtual ~Clock();
  // The current local date and time, to the second.
  virtual DateTime Now() const = 0;
  // Called once per frame with the frame's real (unscaled) time; only a FrameClock uses it.
  virtual void Advance(double /*seconds*/) {}
};

// The system's local time, read at every call.
std::unique_ptr<Clock> MakeSystemClock();
// A clock that shows `start` when made and then moves by what Advance adds.
std::unique_ptr<Clock> MakeFrameClock(const DateTime& start);

// The system's local time now.
DateTime SystemLocalNow();

// `t` moved by `seconds` (either way), with days, months and years carried.
DateTime AddSeconds(const DateTime& t, long long seconds);

}  // namespace gb
