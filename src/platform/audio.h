// Sound playback: a clip of mono samples played once on a free channel at a volume.
// The game talks to an AudioBackend; the desktop and phones use the SDL_mixer one,
// tests use RecordingAudio, and a machine without a sound device uses NullAudio.
// This header includes nothing of SDL; the mixer lives entirely in audio.cpp.
#pragma once

#include <cstdint>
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

 private:
  std::vector<Played> played_;
};

// Opens the default sound device through SDL_mixer (44.1 kHz, 16-bit, mono or stereo as
// the device prefers) with 32 channels. A clip is converted to the device format the
// first time it is played and kept until the backend is destroyed. When every channel is
// busy the oldest play is cut to make room. Initialises SDL's audio subsystem itself and
// quits it on destruction. Returns nullptr with a log line when no device can be opened
// (or one SDL backend is already open); the game then uses NullAudio.
// SDL_AUDIODRIVER=dummy gives a working backend without sound hardware.
std::unique_ptr<AudioBackend> OpenSdlAudio();

// The clip as a 16-bit mono PCM WAV file's bytes; empty if the sample rate is not positive.
std::vector<std::uint8_t> EncodeWav(const SoundClip& clip);

// Writes the clip as a WAV file. False, with a log line, if the file cannot be written
// or the clip's sample rate is not positive.
bool WriteWav(const std::string& path, const SoundClip& clip);

}  // namespace gb
