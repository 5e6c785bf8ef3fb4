// Benchmarks of the frame's timing steps: resuming routines and advancing tweens.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/routine.h"
#include "engine/tween.h"

namespace gb {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

Routine Popper(WaitTime popTime, long* pops) {
  for (;;) {
    ++*pops;
    co_await popTime;
  }
}

// A frame of 1,000 routines each looping on a short wait, like bubbles popping in a chain.
// `range(0)` is the wait in milliseconds: 0 resumes every routine every frame, 80 is a pop.
void BM_RoutineFrame(benchmark::State& state) {
  const WaitTime popTime{static_cast<float>(state.range(0)) / 1000.0f};
  Scheduler sched;
  long pops = 0;
  for (int i = 0; i < 1000; ++i) sched.Start(static_cast<OwnerId>(i % 50 + 1), Popper(popTime, &pops));
  const long startPops = pops;
  for (auto _ : state) {
    sched.Update(kFrame, kFrame);
    sched.RunEndOfFrame();
  }
  benchmark::DoNotOptimize(pops);
  state.counters["resumes/frame"] =
      benchmark::Counter(static_cast<double>(pops - startPops) / static_cast<double>(state.iterations()));
  state.counters["resumes/s"] = benchmark::Counter(static_cast<double>(pops - startPops), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RoutineFrame)->Arg(0)->Arg(80);

// Starting and stopping routines, as pooled objects come and go.
void BM_RoutineStartStop(benchmark::State& state) {
  Scheduler sched;
  long pops = 0;
  std::vector<RoutineHandle> handles(100);
  for (auto _ : state) {
    for (auto& h : handles) h = sched.Start(1, Popper(WaitTime{0.08f}, &pops));
    sched.StopOwner(1);
  }
  benchmark::DoNotOptimize(pops);
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_RoutineStartStop);

// Update with 500 running tweens writing into an array of positions (none ends during the run).
void BM_TweenUpdate(benchmark::State& state) {
  TweenManager tm;
  std::vector<Vec3> positions(500, Vec3(0));
  for (int i = 0; i < 500; ++i) {
    TweenDef s;
    s.target = static_cast<OwnerId>(i + 1);
    s.duration = 1e9f;
    s.ease = kAllEases[i % std::size(kAllEases)];
    const Vec3 from(static_cast<float>(i), 0, 0), to(static_cast<float>(i), 5, 0);
    Vec3* p = &positions[i];
    s.apply = [p, from, to](float e, float) { *p = from + (to - from) * e; };
    tm.Add(std::move(s));
  }
  for (auto _ : state) tm.Update(kFrame, kFrame);
  benchmark::DoNotOptimize(positions.data());
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_TweenUpdate);

// 500 short tweens that re-add themselves on completion: the churn of a busy board.
void BM_TweenChurn(benchmark::State& state) {
  TweenManager tm;
  std::vector<float> values(500, 0);
  struct Restarter {
    TweenManager* tm;
    float* value;
    float duration;
    void operator()() const {
      TweenDef s;
      s.duration = duration;
      float* v = value;
      s.apply = [v](float e, float prev) { *v += e - prev; };
      s.onComplete = *this;
      tm->Add(std::move(s));
    }
  };
  for (int i = 0; i < 500; ++i) Restarter{&tm, &values[i], 0.1f + 0.01f * static_cast<float>(i % 20)}();
  for (auto _ : state) tm.Update(kFrame, kFrame);
  benchmark::DoNotOptimize(values.data());
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_TweenChurn);

}  // namespace
}  // namespace gb

BENCHMARK_MAIN();
