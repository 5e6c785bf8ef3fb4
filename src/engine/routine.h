// Timed routines: game steps written as C++20 coroutines that pause on a wait and carry on
// in a later frame ("pop this bubble, wait 0.08 s, pop the next").
//
//   Routine PopChain(Board* board, std::vector<int> cells) {   // parameters by value
//     for (int c : cells) { board->Pop(c); co_await popTime; }  // popTime is a WaitTime field
//   }
//   scheduler.Start(owner, PopChain(&board, cells));
//
// Ownership: a Routine owns its coroutine frame until it is handed to Scheduler::Start; from
// then on the Scheduler owns it and destroys it when it finishes, is stopped, or when the
// Scheduler itself is destroyed (locals are destroyed, no further step runs). Owners are
// opaque ids; the scene calls StopOwner when an object becomes inactive or goes back to the pool.
// A capturing lambda must never be a coroutine (its captures die before the frame does);
// pass what the routine needs as by-value parameters instead.
//
// Timing (frame steps as the scene runs them): a routine runs inside Start up to its first
// wait. Update is frame step 4 and RunEndOfFrame is step 7, which also closes the frame. A
// wait counts only frames after the one in which it began: Wait(1) begun anywhere in frame N
// resumes in step 4 of frame N+60 at 1/60 s per frame, Wait(0) and NextFrame begun in frame N
// resume in step 4 of frame N+1, EndOfFrame resumes in step 7 of the same frame. If the
// caller never calls RunEndOfFrame, each Update after the first closes the previous frame.
//
// Exceptions escaping a routine terminate the program (rules are built without exceptions).
#pragma once

#include <coroutine>
#include <cstdint>
#include <vector>

namespace gb {

using OwnerId = std::uint64_t;  // 0 = no owner

// What a suspended routine is waiting for.
enum class WaitKind : std::uint8_t { NextFrame, Scaled, Unscaled, EndOfFrame };

// The awaitable made by Wait, WaitUnscaled, NextFrame and EndOfFrame; only a Routine can await it.
struct WaitFor {
  WaitKind kind = WaitKind::NextFrame;
  float seconds = 0;
};

// A delay made once and kept in a field ("a wait of 0.08 s"); `co_await popTime;` waits that
// long in scaled time, exactly like `co_await Wait(popTime.seconds)`.
struct WaitTime {
  float seconds = 0;
};

// Scaled time; ends when less than 1e-4 s is left, so sixty 1/60 s frames end a 1 s wait.
// A wait shorter than a frame (or 0) ends on the next frame. Negative or NaN seconds count as 0
// (with a log line); +infinity never ends.
constexpr WaitFor Wait(float seconds) { return WaitFor{WaitKind::Scaled, seconds}; }
// Real time: like Wait but counts unscaled frame time, so it ends even at time scale 0.
constexpr WaitFor WaitUnscaled(float seconds) { return WaitFor{WaitKind::Unscaled, seconds}; }
// Resumes at the routine step (Update) of the next frame.
constexpr WaitFor NextFrame() { return WaitFor{WaitKind::NextFrame, 0}; }
// Resumes at the end of this frame, after drawing (RunEndOfFrame).
constexpr WaitFor EndOfFrame() { return WaitFor{WaitKind::EndOfFrame, 0}; }

// The return type of a routine coroutine. Move-only; it owns the frame until Start takes it.
class Routine {
 public:
  struct promise_type {
    WaitFor pending;  // what the routine awaited last; read by the Scheduler after each step

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;  // terminates
    // Only the waits above (and WaitTime) may be awaited inside a routine.
    std::suspend_always await_transform(WaitFor w) noexcept {
      pending = w;
      return {};
    }
    std::suspend_always await_transform(WaitTime w) noexcept { return await_transform(Wait(w.seconds)); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();  // destroys a frame that was never started

  // True while it holds a coroutine that has not been handed to a Scheduler.
  bool valid() const { return static_cast<bool>(handle_); }
  // Gives up the frame (the caller now owns it); used by the Scheduler.
  Handle Release() noexcept;

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_ = nullptr;
};

// Names one started routine. Stale handles (finished, stopped, slot reused) are recognised by
// the generation and simply report "not running".
struct RoutineHandle {
  std::uint32_t index = 0, generation = 0;
  bool valid() const { return generation != 0; }  // came from Start (it may have finished since)
  bool operator==(const RoutineHandle&) const = default;
};

// Runs routines. Not thread-safe; everything happens on the game thread.
class Scheduler {
 public:
  Scheduler();
  ~Scheduler();  // destroys every live coroutine frame without running another step
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Starts `routine` owned by `owner`; it runs at once, inside this call, up to its first wait.
  // A routine that finishes without waiting returns a handle that is already not running.
  // An empty Routine is refused with a log line and gives a handle that is not valid().
  RoutineHandle Start(OwnerId owner, Routine routine);
  // Destroys the routine without running another step; stale or unknown handles are ignored.
  // Called on a routine that is executing right now (itself, or one further up the call chain),
  // it stops at its next suspension point and never resumes.
  void Stop(RoutineHandle handle);
  // Stops every routine of `owner`; owner 0 (no owner) stops nothing.
  void StopOwner(OwnerId owner);
  // True from Start until the routine finishes or is stopped.
  bool IsRunning(RoutineHandle handle) const;
  // Frame step 4: resumes routines whose wait has ended (scaled dt for Wait, unscaled dt for
  // WaitUnscaled, NextFrame always). Waits begun in the current frame, including those begun or
  // re-suspended during this call, are not counted or resumed until the next frame's Update.
  // Negative or non-finite deltas count as 0 (logged once).
  void Update(float scaledDt, float unscaledDt);
  // Frame step 7: resumes routines waiting on EndOfFrame (not those that begin waiting during
  // this call), then closes the frame.
  void RunEndOfFrame();
  // Routines that are running (started, not finished, not stopped).
  std::size_t RunningCount() const;

 private:
  enum class SlotState : std::uint8_t { Free, Suspended, Executing };
  struct Slot {
    Routine::Handle coroutine = nullptr;
    OwnerId owner = 0;
    std::uint64_t suspendFrame = 0;  // frame in which the current wait began
    std::uint64_t suspendPass = 0;   // Update/RunEndOfFrame call during which it began
    float remaining = 0;             // seconds left for Scaled / Unscaled waits
    std::uint32_t generation = 1;
    WaitKind kind = WaitKind::NextFrame;
    SlotState state = SlotState::Free;
    bool stopRequested = false;  // stopped while executing: destroy at the next suspension
  };

  bool Live(RoutineHandle h) const;
  std::uint32_t Allocate();
  // Marks the slot free and returns the frame the caller must destroy.
  Routine::Handle Release(std::uint32_t index);
  void Resume(std::uint32_t index);
  float SaneDelta(float dt);

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::uint64_t frame_ = 0;
  std::uint64_t pass_ = 0;
  bool updatedThisFrame_ = false;
  bool closing_ = false;
  bool warnedDelta_ = false;
};

}  // namespace gb
