// Sound playback: a clip of mono samples played once on a free channel at a volume.
// The game talks to an AudioBackend; the desktop and phones use the SDL_mixer one,
// tests use RecordingAudio, and a machine without a sound device uses NullAudio.
// This header includes nothing of SDL; the mixer lives entirely in audio.cpp.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace gb {

// One sound, mono 16-bit samples. Clips are made once at start-up and referred to by
// reference afterwards; they must outlive every backend that played them.
struct SoundClip {
  std::string name;
  int sampleRate = 44100;
  std::vector<std::int16_t> samples;

  // Length in seconds (0 for an empty clip or a non-positive rate).
  double Seconds() const {
    return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0;
  }
};

// The game's own mix of every clip that plays. Each play is a voice; voices are summed with
// headroom (each at kVoiceGain times its volume) and the sum passes a look-ahead peak limiter,
// so however many clips start together (game over, a large drop, a long combo) no sample
// goes beyond kCeiling: the mix never clips. The limiter sees kLookAhead samples ahead and
// lowers the gain smoothly over that span before a peak, then lets it back up over about
// 80 ms; output is delayed by kLookAhead samples. With 32 voices busy the oldest is cut.
// Not thread-safe: the owner serialises Play and Render.
class Mixer {
 public:
  static constexpr int kVoices = 32;
  static constexpr float kVoiceGain = 0.6f;  // about -4.4 dB for each voice
  static constexpr float kCeiling = 0.9f;    // about -0.9 dBFS, the loudest sample the mix gives
  static constexpr int kLookAhead = 64;      // samples (1.5 ms at 44.1 kHz)

  explicit Mixer(int sampleRate = 44100);
  // Starts the clip at volume 0..1 (clamped; NaN, zero or negative is silence). A clip of
  // another sample rate is resampled; an empty clip or one without a rate plays nothing.
  void Play(const SoundClip& clip, float volume);
  // The next `frames` mono samples of the mix, each within [-kCeiling, kCeiling].
  void Render(float* out, int frames);
  // Renders without the limiter and headroom: what summing the voices at their volumes gives
  // (for measuring how loud a moment is); advances like Render.
  void RenderRaw(float* out, int frames);
  int sampleRate() const { return rate_; }
  int busyVoices() const;

 private:
  struct Voice {
    const SoundClip* clip = nullptr;
    double pos = 0, step = 1;
    float gain = 0;
    std::uint64_t order = 0;
  };
  float NextSum(float gainEach);
  float Limit(float x);

  int rate_;
  std::vector<Voice> voices_;
  std::uint64_t plays_ = 0;
  // Limiter state: the delayed input, the wanted gains over the look-ahead window (a queue of
  // window minima), their running mean, and the released gain.
  std::vector<float> delay_;
  std::vector<float> held_;
  std::deque<std::pair<std::uint64_t, float>> minQueue_;  // (sample index, wanted gain), rising
  double heldSum_ = 0;
  std::uint64_t n_ = 0;
  float gain_ = 1;
  float release_;
};

// Where sounds go. Play never blocks and never fails loudly: a clip that cannot be
// played is skipped with a log line. Call from the game thread only.
class AudioBackend {
 public:
  virtual ~AudioBackend();
  // Starts the clip once on a free channel at volume 0..1 (clamped; NaN is silence),
  // mixed over whatever already plays.
  virtual void Play(const SoundClip& clip, float volume) = 0;
};

// Plays nothing. The fallback when no device can be opened.
class NullAudio : public AudioBackend {
 public:
  void Play(const SoundClip& clip, float volume) override;
};

// For tests: remembers every play, in order, with the clip's name and the volume as asked.
// With mixing on it also mixes every play through the game's Mixer as the device would, and
// keeps the mixed output (and the raw sum it was made from) for the time advanced.
class RecordingAudio : public AudioBackend {
 public:
  struct Played {
    std::string clip;
    float volume = 0;
    bool operator==(const Played&) const = default;
  };
  void Play(const SoundClip& clip, float volume) override;
  // Every play since construction or the last Clear, oldest first.
  const std::vector<Played>& played() const { return played_; }
  void Clear() { played_.clear(); }

  // Mixing (off by default): plays from now on are mixed; Advance renders the next stretch.
  void StartMixing(int sampleRate = 44100);
  bool mixing() const { return mixer_ != nullptr; }
  void Advance(double seconds);
  const std::vector<float>& mixed() const { return mixed_; }  // what the device would play
  const std::vector<float>& raw() const { return raw_; }      // the same plays merely summed
  void ClearMix() {
    mixed_.clear();
    raw_.clear();
  }

 private:
  std::vector<Played> played_;
  std::unique_ptr<Mixer> mixer_, rawMixer_;
  double owed_ = 0;  // fraction of a sample not yet rendered
  std::vector<float> mixed_, raw_;
};

// Opens the default sound device through SDL_mixer (44.1 kHz, 16-bit, mono or stereo as
// the device prefers) and plays the game's Mixer into it: 32 voices with headroom and a
// limiter. When every voice is busy the oldest play is cut to make room. On the desktop the
// first call loads SDL_mixer itself (the program does not link it). Initialises SDL's audio
// subsystem itself and quits it on destruction. Callable from a worker. Returns nullptr with
// a log line when SDL_mixer or a device cannot be opened (or one SDL backend is already
// open); the game then uses NullAudio.
// SDL_AUDIODRIVER=dummy gives a working backend without sound hardware.
std::unique_ptr<AudioBackend> OpenSdlAudio();

// The clip as a 16-bit mono PCM WAV file's bytes; empty if the sample rate is not positive.
std::vector<std::uint8_t> EncodeWav(const SoundClip& clip);

// Writes the clip as a WAV file. False, with a log line, if the file cannot be written
// or the clip's sample rate is not positive.
bool WriteWav(const std::string& path, const SoundClip& clip);

}  // namespace gb
