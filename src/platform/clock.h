// The local date and time as the rules see it, and the calendar arithmetic on it (the
// moment type, its text form as the save keeps it, seconds between two moments). The rules
// never read the wall clock themselves: they ask the Clock of the outside services
// (services.h), which is either the system's local time or a clock fixed at a given moment
// when the run starts that then advances with the frames (the headless runner's --now), so
// that cooldowns measured in wall-clock seconds can be tested.
//
// Timing: a FrameClock moves only when Advance is called (once per frame, by the scene's
// clock driver, with the frame's unscaled time); Now() rounds down to whole seconds.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace gb {

// A wall-clock moment in local time, as the player's clock showed it.
struct DateTime {
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool operator==(const DateTime&) const = default;
};

// True for a real calendar moment: year 1..9999, month 1..12, a day that exists in that
// month (leap years counted), hour 0..23, minute 0..59, second 0..59.
bool IsValidDateTime(const DateTime& t);

// "2026-12-22T18:39:19" for a valid moment; nullopt for an impossible one.
std::optional<std::string> FormatDateTime(const DateTime& t);

// Reads exactly the form FormatDateTime writes; nullopt for anything else or an impossible date.
std::optional<DateTime> ParseDateTime(const std::string& text);

// Whole seconds from `from` to `to` (negative when `to` is earlier), both read as local
// calendar moments without time zones; both must be valid.
long long SecondsBetween(const DateTime& from, const DateTime& to);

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
