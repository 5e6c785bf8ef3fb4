// The game's eighteen sounds, built from oscillators, envelopes, a one-pole low-pass and a
// fixed-seed noise source. Every clip is rendered in doubles, cleared of DC, faded in and
// out so it starts and ends in silence, scaled to its own peak and stored as 16-bit. Each
// clip's making is a coroutine that pauses every few thousand samples, so a clip can be made a
// slice at a time across frames; the pauses change nothing in what is made.
#include "art/sounds.h"

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <string>
#include <utility>

#include "platform/log.h"

namespace gb {
namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Buffer = std::vector<double>;

Buffer MakeBuffer(double seconds) { return Buffer(static_cast<size_t>(std::lround(seconds * kRate)), 0.0); }
double TimeOf(size_t i) { return static_cast<double>(i) / kRate; }

// ---- making in slices ----------------------------------------------------------------

// A step of a clip's making that pauses (`co_yield Pause{}`) between slices and ends with its
// result. Made by counted samples only, never by the clock, so the clip is the same however
// its slices fall.
struct Pause {};
struct Done {};
constexpr size_t kSliceSamples = 2048;
// True at the start of every slice after the first: where a sample loop pauses.
bool SliceEnds(size_t i) { return i > 0 && i % kSliceSamples == 0; }

template <class T>
class Slices {
 public:
  struct promise_type {
    std::optional<T> result;
    Slices get_return_object() { return Slices(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(Pause) noexcept { return {}; }
    void return_value(T v) { result = std::move(v); }
    void unhandled_exception() { std::terminate(); }
  };
  explicit Slices(std::coroutine_handle<promise_type> h) : h_(h) {}
  Slices(Slices&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Slices& operator=(Slices&&) = delete;
  ~Slices() {
    if (h_) h_.destroy();
  }
  // One slice; true while more are left.
  bool Resume() {
    if (!h_.done()) h_.resume();
    return !h_.done();
  }
  T Take() {
    while (Resume()) {
    }
    return std::move(*h_.promise().result);
  }

 private:
  std::coroutine_handle<promise_type> h_;
};

// ---- sources -------------------------------------------------------------------------

// Fixed-seed xorshift noise, uniform in [-1, 1). Also used to place sparkles.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
  double Next() { return 2.0 * Next01() - 1.0; }
  double Next01() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return (state_ >> 8) * (1.0 / 16777216.0);
  }
  double Between(double a, double b) { return a + (b - a) * Next01(); }

 private:
  std::uint32_t state_;
};

// Oscillator phase in [0, 1), advanced one sample at a time so pitch can glide smoothly.
struct Phase {
  double p = 0;
  double last = 0;  // the step of the last advance, for band-limiting
  double Step(double hz) {
    last = hz / kRate;
    p += last;
    p -= std::floor(p);
    return p;
  }
};

double Sine(double p) { return std::sin(kTwoPi * p); }

// Triangle starting at zero and rising, like the sine.
double Tri(double p) {
  if (p < 0.25) return 4.0 * p;
  if (p < 0.75) return 2.0 - 4.0 * p;
  return 4.0 * p - 4.0;
}

// Softens the jump of a saw or square so high notes do not alias into hiss.
double PolyBlep(double p, double dt) {
  if (dt <= 0) return 0;
  if (p < dt) {
    const double x = p / dt;
    return x + x - x * x - 1.0;
  }
  if (p > 1.0 - dt) {
    const double x = (p - 1.0) / dt;
    return x * x + x + x + 1.0;
  }
  return 0;
}

double Saw(const Phase& ph) { return 2.0 * ph.p - 1.0 - PolyBlep(ph.p, ph.last); }

double Square(const Phase& ph) {
  double s = ph.p < 0.5 ? 1.0 : -1.0;
  s += PolyBlep(ph.p, ph.last);
  s -= PolyBlep(std::fmod(ph.p + 0.5, 1.0), ph.last);
  return s;
}

// ---- filters and envelopes -----------------------------------------------------------

struct LowPass {
  double y = 0;
  double Run(double x, double hz) {
    const double a = 1.0 - std::exp(-kTwoPi * std::max(hz, 1.0) / kRate);
    y += a * (x - y);
    return y;
  }
};

// Two one-poles in a row: a gentler, darker 12 dB slope.
struct LowPass2 {
  LowPass a, b;
  double Run(double x, double hz) { return b.Run(a.Run(x, hz), hz); }
};

struct HighPass {
  LowPass lp;
  double Run(double x, double hz) { return x - lp.Run(x, hz); }
};

// 0 before t = 0, 1 after `len`, a raised cosine between: a rise with no corner.
double Rise(double t, double len) {
  if (t <= 0) return 0;
  if (t >= len) return 1;
  return 0.5 - 0.5 * std::cos(kPi * t / len);
}

// 1 until `start`, then a raised-cosine fall to 0 over `len`.
double Fall(double t, double start, double len) { return 1.0 - Rise(t - start, len); }

// Soft attack then exponential decay with time constant `tau`; 0 before t = 0.
double AttackDecay(double t, double attack, double tau) {
  if (t <= 0) return 0;
  return Rise(t, attack) * std::exp(-std::max(0.0, t - attack) / tau);
}

// ---- notes ---------------------------------------------------------------------------

enum class Voice {
  kBell,     // sine with quickly fading upper partials: chimes, pings
  kMarimba,  // sine with a short knock on the fourth partial: ticks and arpeggios
  kSoft,     // rounded sine with a little warmth: slow melodies
  kBrass,    // band-limited saw through a closing low-pass: fanfares
};

struct Note {
  double start = 0;   // seconds into the clip
  double hz = 440;
  double amp = 0.5;
  double length = 0.2;  // including its release
  double tau = 0.2;     // decay time constant
  Voice voice = Voice::kBell;
  double vibrato = 0;   // pitch wobble as a fraction of the pitch, eased in
};

// A note added into `b` (which outlives the making; the note is copied).
Slices<Done> AddNote(Buffer& b, Note n) {
  const auto first = static_cast<size_t>(std::max(0.0, n.start) * kRate);
  const auto count = static_cast<size_t>(n.length * kRate);
  const double attack = n.voice == Voice::kSoft ? 0.02 : n.voice == Voice::kBrass ? 0.01 : 0.002;
  const double release = std::min(0.03, n.length * 0.3);
  Phase ph;
  LowPass2 brassFilter;
  for (size_t k = 0; k < count && first + k < b.size(); ++k) {
    if (SliceEnds(k)) co_yield Pause{};
    const double t = TimeOf(k);
    const double wobble = 1.0 + n.vibrato * Rise(t - 0.1, 0.2) * std::sin(kTwoPi * 5.5 * t);
    const double p = ph.Step(n.hz * wobble);
    double s = 0;
    switch (n.voice) {
      case Voice::kBell:
        s = Sine(p) + 0.30 * std::exp(-t / 0.08) * Sine(2 * p) + 0.12 * std::exp(-t / 0.05) * Sine(3 * p) +
            0.05 * std::exp(-t / 0.03) * std::sin(kTwoPi * 4.2 * n.hz * t);
        break;
      case Voice::kMarimba:
        s = Sine(p) + 0.25 * std::exp(-t / 0.015) * Sine(4 * p);
        break;
      case Voice::kSoft:
        s = Sine(p) + 0.18 * Sine(2 * p) + 0.05 * Sine(3 * p);
        break;
      case Voice::kBrass: {
        const double cutoff = n.hz * (1.5 + 5.0 * std::exp(-t / 0.09));
        s = 1.6 * brassFilter.Run(Saw(ph), cutoff) + 0.4 * Sine(p);
        break;
      }
    }
    const double env = AttackDecay(t, attack, n.tau) * Fall(t, n.length - release, release);
    b[first + k] += n.amp * env * s;
  }
  co_return Done{};
}

// Short high bell blips scattered at deterministic times between `from` and `to`.
Slices<Done> AddSparkles(Buffer& b, Noise& rng, int count, double from, double to, double amp) {
  for (int i = 0; i < count; ++i) {
    auto note = AddNote(b, Note{.start = rng.Between(from, to), .hz = rng.Between(2600, 4200),
                                .amp = amp * rng.Between(0.6, 1.0), .length = 0.07, .tau = 0.02});
    while (note.Resume()) co_yield Pause{};
  }
  co_return Done{};
}

// ---- finishing -----------------------------------------------------------------------

Slices<Done> Normalize(Buffer& b, double peak) {
  double most = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    if (SliceEnds(i)) co_yield Pause{};
    most = std::max(most, std::abs(b[i]));
  }
  if (most > 0) {
    for (size_t i = 0; i < b.size(); ++i) {
      if (SliceEnds(i)) co_yield Pause{};
      b[i] *= peak / most;
    }
  }
  co_return Done{};
}

// Rounds a loud sound's peaks off for weight; the result peaks at 1.
Slices<Done> Saturate(Buffer& b, double drive) {
  auto normalize = Normalize(b, 1.0);
  while (normalize.Resume()) co_yield Pause{};
  for (size_t i = 0; i < b.size(); ++i) {
    if (SliceEnds(i)) co_yield Pause{};
    b[i] = std::tanh(drive * b[i]) / std::tanh(drive);
  }
  co_return Done{};
}

// A clip's samples as its maker leaves them, and how they are finished.
struct Made {
  std::string name;
  Buffer b;
  double peak = 0.5;
  double fadeIn = 0.002;
  double fadeOut = 0.01;
  double drive = 0;  // above 0: saturated by it first
};

// Saturated if asked, DC removed, faded in and out (so the speaker never jumps), scaled to
// `peak` and stored.
Slices<SoundClip> Finish(Made m) {
  Buffer& b = m.b;
  const double fadeIn = m.fadeIn, fadeOut = m.fadeOut;
  if (m.drive > 0) {
    auto saturate = Saturate(b, m.drive);
    while (saturate.Resume()) co_yield Pause{};
  }
  double prevIn = 0, prevOut = 0;
  for (size_t i = 0; i < b.size(); ++i) {  // one-zero one-pole DC blocker, corner near 17 Hz
    if (SliceEnds(i)) co_yield Pause{};
    double& x = b[i];
    const double y = x - prevIn + 0.9975 * prevOut;
    prevIn = x;
    prevOut = y;
    x = y;
  }
  const double seconds = TimeOf(b.size());
  for (size_t i = 0; i < b.size(); ++i) {
    if (SliceEnds(i)) co_yield Pause{};
    const double t = TimeOf(i);
    b[i] *= Rise(t, fadeIn) * Fall(t, seconds - fadeOut, fadeOut);
  }
  if (!b.empty()) {
    b.front() = 0;
    b.back() = 0;
  }
  auto normalize = Normalize(b, m.peak);
  while (normalize.Resume()) co_yield Pause{};

  SoundClip clip;
  clip.name = std::move(m.name);
  clip.sampleRate = kRate;
  clip.samples.reserve(b.size());
  for (size_t i = 0; i < b.size(); ++i) {
    if (SliceEnds(i)) co_yield Pause{};
    const long v = std::lround(std::clamp(b[i], -1.0, 1.0) * 32767.0);
    clip.samples.push_back(static_cast<std::int16_t>(v));
  }
  co_return clip;
}

// ---- the sounds ----------------------------------------------------------------------

// A bubble bursting: a bright blip whose pitch falls fast, with a tiny hiss of air.
Slices<Made> PopSound() {
  Buffer b = MakeBuffer(0.12);
  Phase ph;
  Noise noise(0x0b0b1e01u);
  HighPass hiss;
  for (size_t i = 0; i < b.size(); ++i) {
    if (SliceEnds(i)) co_yield Pause{};
    const double t = TimeOf(i);
    const double tone = Sine(ph.Step(420 + 1100 * std::exp(-t / 0.016))) * AttackDecay(t, 0.0015, 0.028);
    const double air = hiss.Run(noise.Next(), 2500) * AttackDecay(t, 0.0005, 0.005);
    b[i] = tone + 0.35 * air;
  }
  co_return Made{"popSound", std::move(b), 0.60, 0.002, 0.01};
}

// The launcher firing: a puff of filtered air swelling and fading, over a falling "pew".
Slices<Made> ShootSound() {
  const double len = 0.2;
  Buffer b = MakeBuffer(len);
  Phase ph;
  Noise noise(0x5400700du);
  LowPass2 air;
  for (size_t i = 0; i < b.size(); ++i) {
    if (SliceEnds(i)) co_yield Pause{};
    const double t = TimeOf(i);
    const double u = t / len;
    const double swell = std::pow(std::sin(kPi * std::pow(u, 0.6)), 2.0);
    const double puff = air.Run(noise.Next(), 600 + 4500 * swell) * swell;
    const double pew = Sine(ph.Step(380 + 1100 * std::exp(-t / 0.06))) * AttackDecay(t, 0.004, 0.05);
    b[i] = 1.6 * puff + 0.45 * pew;
  }
  co_return Made{"shootSound", std::move(b), 0.50, 0.002, 0.01};
}

// A bubble sticking without a match: a dull, low, soft "bonk".
Slices<Made> AdhereSound() {
  Buffer b = MakeBuffer(0.15);
  Phase ph;
  Noise noise(0xad4e4e01u);
  LowPass knock, dull;
  for (size_t i = 0; i < b.size(); ++i) {
    if (SliceEnds(i)) co_yield Pause{};
    const double t = TimeOf(i);
    const double p = ph.Step(130 + 90 * std::exp(-t / 0.02));
    const double body = (Sine(p) + 0.35 * Sine(2 * p)) * AttackDecay(t, 0.003, 0.035);
    const double hit = knock.Run(noise.Next(), 700) * AttackDecay(t, 0.001, 0.01);
    b[i] = dull.Run(body + 1.5 * hit, 1500);
  }
  co_return Made{"adhereSound", std::move(b), 0.50, 0.002, 0.01};
}

// A cut-off bubble starting to fall: a light whistle gliding down, with a breath of air.
Slices<Made> AirBubbleSound() {
  const double len = 0.3;
  Buffer b = MakeBuffer(len);
  Phase ph;
  Noise noise(0xa1b0b0e1u);
  LowPass2 breathTop;
  HighPass breathBottom;
  for (size_t i = 0; i < b.size(); ++i) {
    if (SliceEnds(i)) co_yield Pause{};
    const double t = TimeOf(i);
    const double wobble = 1.0 + 0.015 * std::sin(kTwoPi * 7 * t);
    const double p = ph.Step((700 + 1100 * std::exp(-t / 0.12)) * wobble);
    const double env = Rise(t, 0.025) * std::exp(-t / 0.15) * Fall(t, len - 0.06, 0.06);
    const double breath = breathTop.Run(breathBottom.Run(noise.Next(), 800), 3000);
    b[i] = env * (Sine(p) + 0.1 * Sine(2 * p) + 0.25 * breath);
  }
  co_return Made{"airBubbleSound", std::move(b), 0.42, 0.002, 0.01};
}

// A shuffle chance arriving: a tiny two-note coin chime.
Slices<Made> AddShuffleSound() {
  Buffer b = MakeBuffer(0.15);
  for (auto note = AddNote(b, Note{.start = 0.0, .hz = 987.77, .amp = 0.6, .length = 0.05, .tau = 0.05}); note.Resume();) co_yield Pause{};
  for (auto note = AddNote(b, Note{.start = 0.045, .hz = 1318.51, .amp = 0.8, .length = 0.105, .tau = 0.05}); note.Resume();) co_yield Pause{};
  co_return Made{"addShuffleSound", std::move(b), 0.45, 0.002, 0.01};
}

// The combo gauge filling a step: a quick rising three-note tick.
Slices<Made> FillGaugeSound() {
  Buffer b = MakeBuffer(0.25);
  const double notes[] = {1046.50, 1318.51, 1567.98};
  for (int i = 0; i < 3; ++i) {
    for (auto note = AddNote(b, Note{.start = 0.05 * i, .hz = notes[i], .amp = 0.6 + 0.1 * i, .length = i == 2 ? 0.15 : 0.08,
                        .tau = 0.035, .voice = Voice::kMarimba}); note.Resume();) co_yield Pause{};
  }
  co_return Made{"fillGaugeSound", std::move(b), 0.42, 0.002, 0.01};
}

// A combo level completed: three chime notes climbing a major chord.
Slices<Made> ComboCompleteSound() {
  Buffer b = MakeBuffer(0.4);
  for (auto note = AddNote(b, Note{.start = 0.0, .hz = 783.99, .amp = 0.6, .length = 0.2, .tau = 0.1}); note.Resume();) co_yield Pause{};
  for (auto note = AddNote(b, Note{.start = 0.08, .hz = 1046.50, .amp = 0.7, .length = 0.2, .tau = 0.1}); note.Resume();) co_yield Pause{};
  for (auto note = AddNote(b, Note{.start = 0.16, .hz = 1318.51, .amp = 0.8, .length = 0.24, .tau = 0.1}); note.Resume();) co_yield Pause{};
  co_return Made{"comboCompleteSound", std::move(b), 0.55, 0.002, 0.01};
}

// The gun charged: a sliding "cha", a heavy "chunk", then a bright ping.
Slices<Made> GetGunSound() {
  Buffer b = MakeBuffer(0.35);
  Phase ph;
  Noise noise(0x6e76a11u);
  HighPass chaLow;
  LowPass chaHigh, chunkTone;
  const double chunkAt = 0.085;
  for (size_t i = 0; i < b.size(); ++i) {
    if (SliceEnds(i)) co_yield Pause{};
    const double t = TimeOf(i);
    const double n = noise.Next();
    const double cha = chaHigh.Run(chaLow.Run(n, 2000), 7000) * AttackDecay(t, 0.001, 0.012);
    const double tc = t - chunkAt;
    const double thud = Sine(ph.Step(90 + 60 * std::exp(-std::max(0.0, tc) / 0.02))) * AttackDecay(tc, 0.002, 0.03);
    const double chunk = chunkTone.Run(n, 900) * AttackDecay(tc, 0.001, 0.025);
    b[i] = 0.9 * cha + 0.8 * thud + 2.0 * chunk;
  }
  for (auto note = AddNote(b, Note{.start = 0.15, .hz = 1760.0, .amp = 0.55, .length = 0.2, .tau = 0.07}); note.Resume();) co_yield Pause{};
  co_return Made{"getGunSound", std::move(b), 0.55, 0.002, 0.01};
}

// Max combo: a brassy arpeggio up two octaves landing on a held chord, with sparkles.
Slices<Made> MaxComboSound() {
  Buffer b = MakeBuffer(0.7);
  const double run[] = {523.25, 659.26, 783.99, 1046.50, 1318.51};
  for (int i = 0; i < 5; ++i) {
    for (auto note = AddNote(b, Note{.start = 0.06 * i, .hz = run[i], .amp = 0.5, .length = 0.12, .tau = 0.15,
                        .voice = Voice::kBrass}); note.Resume();) co_yield Pause{};
  }
  for (double hz : {523.25, 1046.50, 1318.51, 1567.98}) {
    for (auto note = AddNote(b, Note{.start = 0.30, .hz = hz, .amp = 0.3, .length = 0.4, .tau = 0.25, .voice = Voice::kBrass,
                        .vibrato = 0.004}); note.Resume();) co_yield Pause{};
  }
  Noise rng(0x3a4c0b0u);
  for (auto sparkles = AddSparkles(b, rng, 10, 0.25, 0.6, 0.08); sparkles.Resume();) co_yield Pause{};
  co_return Made{"maxComboSound", std::move(b), 0.60, 0.002, 0.01};
}

// A button: a very short, soft tick.
Slices<Made> ButtonSound() {
  Buffer b = MakeBuffer(0.05);
  Phase high, low;
  Noise noise(0xb7700c1u);
  LowPass soft;
  for (size_t i = 0; i < b.size(); ++i) {
    if (SliceEnds(i)) co_yield Pause{};
    const double t = TimeOf(i);
    const double tick = Sine(high.Step(1500)) * AttackDecay(t, 0.0008, 0.006);
    const double body = Sine(low.Step(600)) * AttackDecay(t, 0.001, 0.01);
    const double snap = soft.Run(noise.Next(), 5000) * AttackDecay(t, 0.0003, 0.0015);
    b[i] = tick + 0.4 * body + 0.3 * snap;
  }
  co_return Made{"buttonSound", std::move(b), 0.32, 0.0008, 0.008};
}

// The last bubble reaching the centre: a low, heavy "dun".
Slices<Made> LastSound() {
  Buffer b = MakeBuffer(0.5);
  Phase ph;
  Noise noise(0x1a57u);
  LowPass thump;
  for (size_t i = 0; i < b.size(); ++i) {
    if (SliceEnds(i)) co_yield Pause{};
    const double t = TimeOf(i);
    const double p = ph.Step(62 + 70 * std::exp(-t / 0.04));
    const double body = (Sine(p) + 0.4 * Sine(2 * p) + 0.15 * Sine(3 * p)) * AttackDecay(t, 0.004, 0.14);
    const double hit = thump.Run(noise.Next(), 400) * AttackDecay(t, 0.001, 0.02);
    b[i] = body + 2.0 * hit;
  }
  co_return Made{"lastSound", std::move(b), 0.65, 0.002, 0.05, 1.6};
}

// Game over: three gentle notes stepping down a minor chord, the last one held.
Slices<Made> GameOverSound() {
  Buffer b = MakeBuffer(1.5);
  for (auto note = AddNote(b, Note{.start = 0.0, .hz = 392.00, .amp = 0.6, .length = 0.42, .tau = 0.6, .voice = Voice::kSoft}); note.Resume();) co_yield Pause{};
  for (auto note = AddNote(b, Note{.start = 0.38, .hz = 311.13, .amp = 0.6, .length = 0.42, .tau = 0.6, .voice = Voice::kSoft}); note.Resume();) co_yield Pause{};
  for (auto note = AddNote(b, Note{.start = 0.76, .hz = 261.63, .amp = 0.65, .length = 0.74, .tau = 0.5, .voice = Voice::kSoft,
                      .vibrato = 0.006}); note.Resume();) co_yield Pause{};
  for (auto note = AddNote(b, Note{.start = 0.76, .hz = 130.81, .amp = 0.25, .length = 0.74, .tau = 0.5, .voice = Voice::kSoft}); note.Resume();) co_yield Pause{};
  co_return Made{"gameOverSound", std::move(b), 0.55, 0.002, 0.05};
}

// A new ring being laid: a rumbling slide upward.
Slices<Made> AddLineSound() {
  const double len = 0.5;
  Buffer b = MakeBuffer(len);
  Phase slide, tremolo;
  Noise noise(0xadd11e5u);
  LowPass2 rumble;
  for (size_t i = 0; i < b.size(); ++i) {
    if (SliceEnds(i)) co_yield Pause{};
    const double t = TimeOf(i);
    const double u = t / len;
    const double grit = rumble.Run(noise.Next(), 180 * std::pow(1100.0 / 180.0, u));
    const double p = slide.Step(70 + 80 * u);
    const double tone = 0.5 * Tri(p) + 0.25 * Sine(2 * p);
    const double shake = 0.65 + 0.35 * Sine(tremolo.Step(16));
    const double env = Rise(t, 0.06) * Fall(t, len - 0.15, 0.15);
    b[i] = env * shake * (3.0 * grit + tone);
  }
  co_return Made{"addLineSound", std::move(b), 0.50, 0.002, 0.01};
}

// A bullet shot: a sharp burst of noise over a punchy low drop.
Slices<Made> GunSound() {
  Buffer b = MakeBuffer(0.2);
  Phase ph;
  Noise noise(0x60a60a6u);
  LowPass2 blast;
  for (size_t i = 0; i < b.size(); ++i) {
    if (SliceEnds(i)) co_yield Pause{};
    const double t = TimeOf(i);
    const double bang = blast.Run(noise.Next(), 500 + 8000 * std::exp(-t / 0.03)) * AttackDecay(t, 0.0008, 0.03);
    const double punch = Sine(ph.Step(55 + 120 * std::exp(-t / 0.025))) * AttackDecay(t, 0.002, 0.05);
    b[i] = 1.5 * bang + punch;
  }
  co_return Made{"gunSound", std::move(b), 0.65, 0.002, 0.01, 2.0};
}

// The laser, timed with its routine: a hum pulsing up for the 0.5 s charge, the beam's
// buzzing zap for 0.9 s (two detuned saws wobbling through a low-pass), a rising whoosh for the
// 0.3 s sweep, then a quick fall to silence.
Slices<Made> LaserSound() {
  const double len = 1.95, fireAt = 0.5, sweepAt = 1.42;
  Buffer b = MakeBuffer(len);
  Phase hum, a, c, sub;
  LowPass2 tone, air;
  Noise noise(0x1a5e7u);
  for (size_t i = 0; i < b.size(); ++i) {
    if (SliceEnds(i)) co_yield Pause{};
    const double t = TimeOf(i);
    const double u = std::min(1.0, t / fireAt);
    const double charge = Sine(hum.Step(180 + 500 * u * u)) * (0.2 + 0.5 * u) * (0.7 + 0.3 * std::sin(kTwoPi * 20 * t)) *
                          Rise(t, 0.02) * Fall(t, fireAt - 0.01, 0.02);
    const double tz = t - fireAt;
    double beam = 0;
    if (tz > 0) {
      const double f = (260 + 900 * std::exp(-tz / 0.12)) * (1.0 + 0.03 * std::sin(kTwoPi * 11 * tz));
      a.Step(f);
      c.Step(f * 1.007);
      sub.Step(f * 0.5);
      const double raw = 0.6 * Saw(a) + 0.4 * Saw(c) + 0.35 * Square(sub);
      beam = tone.Run(raw, 1200 + 3500 * std::exp(-tz / 0.3)) * Rise(tz, 0.006) * (0.55 + 0.45 * std::exp(-tz / 0.15)) *
             Fall(t, len - 0.3, 0.3);
    }
    const double ts = t - sweepAt;
    const double whoosh = ts > 0 ? air.Run(noise.Next(), 600 + 5000 * std::min(1.0, ts / 0.3)) * Rise(ts, 0.25) * Fall(t, sweepAt + 0.3, 0.2)
                                 : 0.0;
    b[i] = 0.8 * charge + beam + 1.4 * whoosh;
  }
  co_return Made{"laserSound", std::move(b), 0.45, 0.002, 0.01};
}

// The energy burst, timed with its routine: a tone charging ever faster with a ticking pulse
// for the 1.92 s of particles, then the burst (a bright blast over a deep boom) and the
// beam's throbbing roar for 1.1 s, snapping out at 3.5 s.
Slices<Made> EnergySound() {
  const double len = 3.9, burstAt = 1.92, snapAt = 3.42;
  Buffer b = MakeBuffer(len);
  Phase charge, tremolo, boom, roarA, roarB;
  Noise noise(0xe4e76u);
  LowPass2 hissTone, blast, roarTone;
  for (size_t i = 0; i < b.size(); ++i) {
    if (SliceEnds(i)) co_yield Pause{};
    const double t = TimeOf(i);
    const double n = noise.Next();
    const double u = std::min(1.0, t / burstAt);
    const double p = charge.Step(150 * std::pow(6.0, u));
    const double pulse = 0.65 + 0.35 * Sine(tremolo.Step(6.25 + 18 * u));
    const double cut = Fall(t, burstAt - 0.012, 0.012);
    const double rise = (0.12 + 0.5 * std::pow(u, 1.6)) * pulse * Rise(t, 0.03) * cut;
    const double hiss = hissTone.Run(n, 500 + 5000 * u) * 0.3 * u * u * cut;
    const double tb = t - burstAt + 0.01;
    const double blastNoise = blast.Run(n, 400 + 7000 * std::exp(-std::max(0.0, tb) / 0.12)) * AttackDecay(tb, 0.002, 0.16);
    const double low = Sine(boom.Step(48 + 45 * std::exp(-std::max(0.0, tb) / 0.06))) * AttackDecay(tb, 0.003, 0.35);
    // The beam's roar: two low saws throbbing with the beam (0.22 s a throb), cut at the snap.
    double roar = 0;
    if (tb > 0) {
      roarA.Step(72);
      roarB.Step(72 * 1.5);
      const double throb = 0.7 + 0.3 * std::sin(kTwoPi * tb / 0.22);
      roar = roarTone.Run(0.6 * Saw(roarA) + 0.4 * Saw(roarB), 900) * throb * Rise(tb, 0.3) * Fall(t, snapAt, 0.35);
    }
    b[i] = rise * (Sine(p) + 0.3 * Tri(2 * p - std::floor(2 * p))) + 2.0 * hiss + 1.5 * blastNoise + 0.9 * low + 0.9 * roar;
  }
  for (auto note = AddNote(b, Note{.start = burstAt - 0.01, .hz = 1046.50, .amp = 0.25, .length = 0.6, .tau = 0.2}); note.Resume();) co_yield Pause{};
  for (auto note = AddNote(b, Note{.start = burstAt - 0.01, .hz = 1567.98, .amp = 0.25, .length = 0.6, .tau = 0.2}); note.Resume();) co_yield Pause{};
  co_return Made{"energySound", std::move(b), 0.62, 0.002, 0.05, 1.3};
}

// The nuclear blast, timed with its routine from the tap: a siren wailing twice over the red
// alarm (0-2 s), the missile's falling whistle (2-4.5 s), a flash and thud as it lands, the
// explosion growing (5-6.5 s) and the blast at 6.5 s: a roar whose low-pass closes from bright
// to deep over a falling sub boom, rumbling out by 9.5 s. The loudest clip of the game: its
// peak is the same as the others' loud clips, its weight comes from the saturation.
Slices<Made> NuclearSound() {
  const double len = 9.5, landAt = 4.52, bombAt = 6.52;
  Buffer b = MakeBuffer(len);
  Phase siren, whistle, thud, boom;
  Noise noise(0x4ac1ea7u);
  LowPass2 sirenTone, swell, roar;
  for (size_t i = 0; i < b.size(); ++i) {
    if (SliceEnds(i)) co_yield Pause{};
    const double t = TimeOf(i);
    const double n = noise.Next();
    // Siren: up and down once a second, twice.
    const double sweep = 0.5 - 0.5 * std::cos(kTwoPi * std::min(t, 2.0));
    const double sp = siren.Step(520 + 380 * sweep);
    const double sirenSound = sirenTone.Run(Tri(sp) + 0.3 * Sine(2 * sp), 2500) * 0.5 * Rise(t, 0.05) * Fall(t, 1.9, 0.1);
    // Whistle: a thin tone falling in pitch and growing as the missile nears.
    const double tw = t - 2.0;
    const double wf = tw > 0 ? 2400 - 1700 * std::min(1.0, tw / 2.52) : 2400;
    const double whistleSound = tw > 0 ? Sine(whistle.Step(wf)) * 0.25 * std::pow(std::min(1.0, tw / 2.52), 1.5) * Fall(t, landAt - 0.02, 0.04)
                                       : 0.0;
    // Landing: a short thud; then the fireball swelling up toward the blast.
    const double tl = t - landAt;
    const double thudSound = Sine(thud.Step(60 + 80 * std::exp(-std::max(0.0, tl) / 0.03))) * AttackDecay(tl, 0.002, 0.12);
    const double swellSound = tl > 0.5 ? swell.Run(n, 200 + 1800 * Rise(tl - 0.5, 1.5)) * 0.5 * Rise(tl - 0.5, 1.5) * Fall(t, bombAt, 0.03)
                                       : 0.0;
    // The blast.
    const double tb = t - bombAt;
    double blastSound = 0;
    if (tb > 0) {
      const double cutoff = 2500 * std::exp(-tb / 0.15) + 350 * std::exp(-tb / 1.2) + 80;
      const double gain = 1.0 + 3.0 * (1.0 - std::exp(-tb / 0.3));
      const double rumble = 0.8 + 0.12 * std::sin(kTwoPi * 3.1 * tb) + 0.08 * std::sin(kTwoPi * 4.7 * tb + 1.0);
      const double env = Rise(tb, 0.006) * (0.55 * std::exp(-tb / 0.15) + 0.45 * std::exp(-tb / 0.9));
      const double p = boom.Step(32 + 60 * std::exp(-tb / 0.08));
      blastSound = 2.5 * roar.Run(n, cutoff) * gain * env * rumble + 0.9 * (Sine(p) + 0.3 * Sine(2 * p)) * AttackDecay(tb, 0.004, 0.6);
    }
    b[i] = (0.35 * sirenSound + whistleSound + 0.5 * thudSound + 0.35 * swellSound + blastSound) * Fall(t, len - 0.8, 0.8);
  }
  co_return Made{"nuclearSound", std::move(b), 0.70, 0.002, 0.05, 1.8};
}

// A badge won: a bouncy climb to a high note over a warm chord, with sparkles.
Slices<Made> MissionCompleteSound() {
  Buffer b = MakeBuffer(1.2);
  struct Step {
    double at, hz, length;
  };
  const Step tune[] = {{0.00, 1046.50, 0.12}, {0.10, 1318.51, 0.12}, {0.20, 1567.98, 0.12},
                       {0.30, 2093.00, 0.12}, {0.42, 1567.98, 0.14}, {0.54, 2093.00, 0.66}};
  for (const Step& s : tune) {
    for (auto note = AddNote(b, Note{.start = s.at, .hz = s.hz, .amp = 0.5, .length = s.length,
                        .tau = s.length > 0.5 ? 0.35 : 0.08, .voice = Voice::kMarimba}); note.Resume();) co_yield Pause{};
  }
  for (auto note = AddNote(b, Note{.start = 0.0, .hz = 523.25, .amp = 0.3, .length = 0.5, .tau = 0.3, .voice = Voice::kSoft}); note.Resume();) co_yield Pause{};
  for (double hz : {523.25, 659.26, 783.99, 1046.50}) {
    for (auto note = AddNote(b, Note{.start = 0.54, .hz = hz, .amp = 0.2, .length = 0.66, .tau = 0.4, .voice = Voice::kSoft,
                        .vibrato = 0.003}); note.Resume();) co_yield Pause{};
  }
  Noise rng(0xba06e5u);
  for (auto sparkles = AddSparkles(b, rng, 8, 0.55, 1.0, 0.07); sparkles.Resume();) co_yield Pause{};
  co_return Made{"missionCompleteSound", std::move(b), 0.60, 0.002, 0.05};
}

// One life left: two quick bright bell notes, the second lower, like a soft alarm.
Slices<Made> WarningSound() {
  Buffer b = MakeBuffer(0.42);
  for (auto note = AddNote(b, Note{.start = 0.0, .hz = 987.77, .amp = 0.55, .length = 0.18, .tau = 0.09, .voice = Voice::kBell}); note.Resume();) co_yield Pause{};
  for (auto note = AddNote(b, Note{.start = 0.16, .hz = 739.99, .amp = 0.6, .length = 0.26, .tau = 0.12, .voice = Voice::kBell}); note.Resume();) co_yield Pause{};
  co_return Made{"warningSound", std::move(b), 0.45, 0.002, 0.01};
}

// Each clip's maker, in the list's fixed order, under the name it gives its clip.
struct NamedMaker {
  const char* name;
  Slices<Made> (*make)();
};
constexpr NamedMaker kMakers[] = {
    {"popSound", PopSound},
    {"shootSound", ShootSound},
    {"adhereSound", AdhereSound},
    {"airBubbleSound", AirBubbleSound},
    {"addShuffleSound", AddShuffleSound},
    {"fillGaugeSound", FillGaugeSound},
    {"comboCompleteSound", ComboCompleteSound},
    {"getGunSound", GetGunSound},
    {"maxComboSound", MaxComboSound},
    {"buttonSound", ButtonSound},
    {"lastSound", LastSound},
    {"gameOverSound", GameOverSound},
    {"addLineSound", AddLineSound},
    {"gunSound", GunSound},
    {"laserSound", LaserSound},
    {"energySound", EnergySound},
    {"nuclearSound", NuclearSound},
    {"missionCompleteSound", MissionCompleteSound},
    {"warningSound", WarningSound},
};

}  // namespace

const std::vector<std::string>& GameSoundNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const NamedMaker& m : kMakers) out.emplace_back(m.name);
    return out;
  }();
  return names;
}

namespace {

Slices<Made> NoSound() { co_return Made{}; }

// The maker of the clip called `name`; one that makes an empty clip, logged, for another name.
Slices<Made> (*MakerOf(std::string_view name))() {
  for (const NamedMaker& m : kMakers) {
    if (name == m.name) return m.make;
  }
  LogLine("sounds: no sound called '" + std::string(name) + "' to make");
  return NoSound;
}

// A clip's whole making: its maker's slices, then its finishing's (an unknown name's: nothing).
Slices<SoundClip> Make(Slices<Made> (*maker)()) {
  auto made = maker();
  while (made.Resume()) co_yield Pause{};
  Made m = made.Take();
  if (m.name.empty()) co_return SoundClip{};
  auto finish = Finish(std::move(m));
  while (finish.Resume()) co_yield Pause{};
  co_return finish.Take();
}

}  // namespace

struct SoundMaking::Slices {
  explicit Slices(std::string_view name) : making(Make(MakerOf(name))) {}
  gb::Slices<SoundClip> making;
};

SoundMaking::SoundMaking(std::string_view name) : slices_(std::make_unique<Slices>(name)) {}
SoundMaking::~SoundMaking() = default;
SoundMaking::SoundMaking(SoundMaking&&) noexcept = default;
bool SoundMaking::Step() { return slices_->making.Resume(); }
SoundClip SoundMaking::Take() { return slices_->making.Take(); }

SoundClip SynthesizeGameSound(std::string_view name) { return SoundMaking(name).Take(); }

std::future<SoundClip> StartGameSound(std::string_view name) {
  auto make = [n = std::string(name)] { return SynthesizeGameSound(n); };
  try {
    return std::async(kWorkerLaunch, make);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, make);  // no thread to be had: made when asked
  }
}

std::vector<SoundClip> SynthesizeGameSounds() {
  // Each clip is made by its own pure function, so they are made side by side on workers;
  // the list keeps its fixed order and the samples do not depend on the threads.
  std::vector<std::future<SoundClip>> jobs;
  jobs.reserve(std::size(kMakers));
  for (const NamedMaker& m : kMakers) jobs.push_back(StartGameSound(m.name));
  std::vector<SoundClip> clips;
  clips.reserve(jobs.size());
  for (auto& job : jobs) clips.push_back(job.get());
  return clips;
}

const SoundClip* FindSound(const std::vector<SoundClip>& clips, std::string_view name) {
  for (const SoundClip& clip : clips) {
    if (clip.name == name) return &clip;
  }
  LogLine("sounds: no sound called '" + std::string(name) + "'");
  return nullptr;
}

}  // namespace gb
