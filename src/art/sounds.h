// The game's sounds, synthesised in code at start-up: small oscillators, envelopes, a
// low-pass filter and a fixed-seed noise source. No files and no SDL; the result is a
// list of clips to hand to an AudioBackend. The same clips come out on every call.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"

namespace gb {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
// How the clips are made side by side. In a browser page built without workers a thread
// that cannot start leaves std::async waiting for ever, so there the work is done on the
// calling thread instead.
inline constexpr std::launch kWorkerLaunch = std::launch::deferred;
#else
inline constexpr std::launch kWorkerLaunch = std::launch::async;
#endif

// The clips, 44.1 kHz mono, each starting and ending in silence with its peak below
// -3 dBFS. Names: popSound, shootSound, adhereSound, airBubbleSound, addShuffleSound,
// fillGaugeSound, comboCompleteSound, getGunSound, maxComboSound, buttonSound, lastSound,
// gameOverSound, addLineSound, gunSound, laserSound, energySound, nuclearSound,
// missionCompleteSound, and warningSound (one life left). Takes about a tenth of a second in a release build.
std::vector<SoundClip> SynthesizeGameSounds();
// The same clips one at a time: their names in the list's order, one clip made by name (an
// unknown name gives an empty clip without a name, logged), and one started on a worker (where there are no
// threads, made on the thread that asks the future for it).
const std::vector<std::string>& GameSoundNames();
SoundClip SynthesizeGameSound(std::string_view name);
std::future<SoundClip> StartGameSound(std::string_view name);

// One clip made a slice at a time (a couple of thousand samples a step), for where there is no
// worker: the clip is the same, sample for sample, however its steps are spread.
class SoundMaking {
 public:
  explicit SoundMaking(std::string_view name);  // nothing made yet
  ~SoundMaking();
  SoundMaking(SoundMaking&&) noexcept;
  bool Step();       // one slice; true while more are left
  SoundClip Take();  // the clip, its slices left made first; once only

 private:
  struct Slices;
  std::unique_ptr<Slices> slices_;
};

// The clip called `name`, or nullptr (with a log line) when there is none. The pointer
// stays valid as long as `clips` is not changed.
const SoundClip* FindSound(const std::vector<SoundClip>& clips, std::string_view name);

}  // namespace gb
