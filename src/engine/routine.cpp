// The routine scheduler: slots of suspended coroutine frames, resumed by frame step.
#include "engine/routine.h"

#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "platform/log.h"

namespace gb {

namespace {
// Waits end when less than this is left, so float frame sums still end on the right frame.
constexpr float kWaitTolerance = 1e-4f;
}  // namespace

// ---------------------------------------------------------------- Routine

void Routine::promise_type::unhandled_exception() noexcept { std::terminate(); }

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (handle_) handle_.destroy();
    handle_ = std::exchange(o.handle_, nullptr);
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

Routine::Handle Routine::Release() noexcept { return std::exchange(handle_, nullptr); }

// ---------------------------------------------------------------- Scheduler

Scheduler::Scheduler() = default;

Scheduler::~Scheduler() {
  closing_ = true;
  // A frame's locals may call back into the scheduler while they are destroyed; every slot is
  // released before its frame goes, so those calls see it as already stopped.
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].state == SlotState::Suspended) {
      Routine::Handle h = Release(static_cast<std::uint32_t>(i));
      h.destroy();
    }
  }
}

bool Scheduler::Live(RoutineHandle h) const {
  return h.valid() && h.index < slots_.size() && slots_[h.index].generation == h.generation &&
         slots_[h.index].state != SlotState::Free;
}

std::uint32_t Scheduler::Allocate() {
  if (!free_.empty()) {
    const std::uint32_t i = free_.back();
    free_.pop_back();
    return i;
  }
  slots_.emplace_back();
  return static_cast<std::uint32_t>(slots_.size() - 1);
}

Routine::Handle Scheduler::Release(std::uint32_t index) {
  Slot& s = slots_[index];
  Routine::Handle h = std::exchange(s.coroutine, nullptr);
  s.state = SlotState::Free;
  s.stopRequested = false;
  s.owner = 0;
  if (++s.generation == 0) s.generation = 1;  // 0 marks a handle that never came from Start
  free_.push_back(index);
  return h;
}

void Scheduler::Resume(std::uint32_t index) {
  Routine::Handle h = slots_[index].coroutine;
  slots_[index].state = SlotState::Executing;
  h.resume();
  // The routine may have started others, so slots_ may have moved: index again.
  Slot& s = slots_[index];
  if (h.done() || s.stopRequested) {
    Release(index);
    h.destroy();
    return;
  }
  const WaitFor w = h.promise().pending;
  float seconds = w.seconds;
  if ((w.kind == WaitKind::Scaled || w.kind == WaitKind::Unscaled) && !(seconds >= 0)) {
    LogLine("routine: wait of " + std::to_string(seconds) + " s is not a duration; waiting one frame");
    seconds = 0;
  }
  s.state = SlotState::Suspended;
  s.kind = w.kind;
  s.remaining = seconds;
  s.suspendFrame = frame_;
  s.suspendPass = pass_;
}

RoutineHandle Scheduler::Start(OwnerId owner, Routine routine) {
  if (!routine.valid()) {
    LogLine("routine: Start was given an empty routine; nothing started");
    return {};
  }
  if (closing_) return {};  // the routine is destroyed with `routine`
  const std::uint32_t index = Allocate();
  Slot& s = slots_[index];
  s.coroutine = routine.Release();
  s.owner = owner;
  s.stopRequested = false;
  const RoutineHandle handle{index, s.generation};
  Resume(index);
  return handle;
}

void Scheduler::Stop(RoutineHandle handle) {
  if (!Live(handle)) return;
  Slot& s = slots_[handle.index];
  if (s.state == SlotState::Executing) {
    s.stopRequested = true;  // it is on the call stack; it goes when it next suspends
    return;
  }
  Routine::Handle h = Release(handle.index);
  h.destroy();
}

void Scheduler::StopOwner(OwnerId owner) {
  if (owner == 0) return;
  // Destroying a frame may start or stop others; re-read the size each time.
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    if (s.state != SlotState::Free && s.owner == owner)
      Stop(RoutineHandle{static_cast<std::uint32_t>(i), s.generation});
  }
}

bool Scheduler::IsRunning(RoutineHandle handle) const {
  return Live(handle) && !slots_[handle.index].stopRequested;
}

float Scheduler::SaneDelta(float dt) {
  if (dt >= 0 && std::isfinite(dt)) return dt;
  if (!warnedDelta_) {
    LogLine("routine: frame time " + std::to_string(dt) + " is not a duration; counted as 0");
    warnedDelta_ = true;
  }
  return 0;
}

void Scheduler::Update(float scaledDt, float unscaledDt) {
  if (updatedThisFrame_) ++frame_;  // the caller skipped RunEndOfFrame: that frame is over
  updatedThisFrame_ = true;
  ++pass_;
  scaledDt = SaneDelta(scaledDt);
  unscaledDt = SaneDelta(unscaledDt);
  // Slots added during the loop hold waits begun in this frame, so the end can stay fixed.
  const std::size_t n = slots_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Slot& s = slots_[i];
    if (s.state != SlotState::Suspended || s.suspendFrame >= frame_) continue;
    switch (s.kind) {
      case WaitKind::EndOfFrame:
        continue;
      case WaitKind::Scaled:
        s.remaining -= scaledDt;
        if (s.remaining > kWaitTolerance) continue;
        break;
      case WaitKind::Unscaled:
        s.remaining -= unscaledDt;
        if (s.remaining > kWaitTolerance) continue;
        break;
      case WaitKind::NextFrame:
        break;
    }
    Resume(static_cast<std::uint32_t>(i));
  }
}

void Scheduler::RunEndOfFrame() {
  ++pass_;
  const std::size_t n = slots_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Slot& s = slots_[i];
    if (s.state == SlotState::Suspended && s.kind == WaitKind::EndOfFrame && s.suspendPass < pass_)
      Resume(static_cast<std::uint32_t>(i));
  }
  ++frame_;
  updatedThisFrame_ = false;
}

std::size_t Scheduler::RunningCount() const {
  std::size_t n = 0;
  for (const Slot& s : slots_)
    if (s.state != SlotState::Free && !s.stopRequested) ++n;
  return n;
}

}  // namespace gb
