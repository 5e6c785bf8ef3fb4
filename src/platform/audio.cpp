// The game's mix (headroom and a limiter), the sound backends (the SDL_mixer device it plays
// into, the silent one, the recorder for tests) and WAV encoding (to write clips out for
// listening).
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#if !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <type_traits>
#include <unordered_set>

#include "platform/log.h"

namespace gb {

AudioBackend::~AudioBackend() = default;

void NullAudio::Play(const SoundClip&, float) {}

// ---------------------------------------------------------------- the mix

Mixer::Mixer(int sampleRate)
    : rate_(sampleRate > 0 ? sampleRate : 44100),
      voices_(kVoices),
      delay_(kLookAhead, 0.0f),
      held_(kLookAhead + 1, 1.0f),
      heldSum_(kLookAhead + 1),
      release_(static_cast<float>(1.0 - std::exp(-1.0 / (0.08 * rate_)))) {}

void Mixer::Play(const SoundClip& clip, float volume) {
  if (!(volume > 0.0f) || clip.samples.empty() || clip.sampleRate <= 0) return;
  volume = std::min(volume, 1.0f);
  Voice* slot = nullptr;
  for (Voice& v : voices_)
    if (!v.clip) {
      slot = &v;
      break;
    }
  if (!slot) {
    slot = &voices_[0];
    for (Voice& v : voices_)
      if (v.order < slot->order) slot = &v;
  }
  *slot = Voice{&clip, 0.0, static_cast<double>(clip.sampleRate) / rate_, volume, ++plays_};
}

int Mixer::busyVoices() const {
  int n = 0;
  for (const Voice& v : voices_) n += v.clip != nullptr;
  return n;
}

// The next sample of every voice, summed, each at its volume times gainEach.
float Mixer::NextSum(float gainEach) {
  float sum = 0;
  for (Voice& v : voices_) {
    if (!v.clip) continue;
    const std::vector<std::int16_t>& s = v.clip->samples;
    const auto i = static_cast<size_t>(v.pos);
    const float frac = static_cast<float>(v.pos - static_cast<double>(i));
    const float a = s[i];
    const float b = i + 1 < s.size() ? s[i + 1] : a;
    sum += (a + (b - a) * frac) * (1.0f / 32768.0f) * v.gain * gainEach;
    v.pos += v.step;
    if (v.pos >= static_cast<double>(s.size())) v.clip = nullptr;
  }
  return sum;
}

// The look-ahead limiter, one sample in, the sample kLookAhead earlier out:
//   wanted[n] = the gain that brings x[n] within the ceiling (1 when it already is)
//   held[n]   = the least wanted gain of x[n-L] .. x[n]
//   mean[n]   = the mean of held[n-L] .. held[n]; every one of them covers x[n-L], so
//               mean[n] <= wanted[n-L], and it falls in a straight line over L samples
//   gain[n]   = mean[n], or less while the gain is released back up (80 ms)
//   y[n]      = gain[n] * x[n-L]
float Mixer::Limit(float x) {
  const float level = std::abs(x);
  const float wanted = level > kCeiling ? kCeiling / level : 1.0f;
  while (!minQueue_.empty() && minQueue_.back().second >= wanted) minQueue_.pop_back();
  minQueue_.emplace_back(n_, wanted);
  while (minQueue_.front().first + kLookAhead < n_) minQueue_.pop_front();
  const float held = minQueue_.front().second;
  const size_t h = static_cast<size_t>(n_ % (kLookAhead + 1));
  heldSum_ += held - held_[h];
  held_[h] = held;
  const float mean = static_cast<float>(heldSum_ / (kLookAhead + 1));
  gain_ = std::min(mean, gain_ + (1.0f - gain_) * release_);
  const size_t d = static_cast<size_t>(n_ % kLookAhead);
  const float out = delay_[d] * gain_;
  delay_[d] = x;
  ++n_;
  return std::clamp(out, -kCeiling, kCeiling);  // rounding only; the gain already keeps it there
}

void Mixer::Render(float* out, int frames) {
  for (int i = 0; i < frames; ++i) out[i] = Limit(NextSum(kVoiceGain));
}

void Mixer::RenderRaw(float* out, int frames) {
  for (int i = 0; i < frames; ++i) out[i] = NextSum(1.0f);
}

// ---------------------------------------------------------------- the recorder

void RecordingAudio::Play(const SoundClip& clip, float volume) {
  played_.push_back(Played{clip.name, volume});
  if (mixer_) {
    mixer_->Play(clip, volume);
    rawMixer_->Play(clip, volume);
  }
}

void RecordingAudio::StartMixing(int sampleRate) {
  mixer_ = std::make_unique<Mixer>(sampleRate);
  rawMixer_ = std::make_unique<Mixer>(sampleRate);
  owed_ = 0;
  ClearMix();
}

void RecordingAudio::Advance(double seconds) {
  if (!mixer_ || !(seconds > 0)) return;
  owed_ += seconds * mixer_->sampleRate();
  const int n = static_cast<int>(owed_);
  owed_ -= n;
  const size_t at = mixed_.size();
  mixed_.resize(at + static_cast<size_t>(n));
  raw_.resize(at + static_cast<size_t>(n));
  mixer_->Render(mixed_.data() + at, n);
  rawMixer_->RenderRaw(raw_.data() + at, n);
}

namespace {

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutU16(out, v & 0xffff);
  PutU16(out, v >> 16);
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

constexpr int kDeviceRate = 44100;
constexpr int kDeviceBufferSamples = 1024;

// The few calls of SDL_mixer that the game makes.
struct MixerCalls {
  decltype(&Mix_OpenAudioDevice) openAudioDevice = nullptr;
  decltype(&Mix_QuerySpec) querySpec = nullptr;
  decltype(&Mix_HookMusic) hookMusic = nullptr;
  decltype(&Mix_CloseAudio) closeAudio = nullptr;
};

#if defined(__EMSCRIPTEN__)
// The browser's build links SDL_mixer into the page.
const MixerCalls* LoadMixer(std::string*) {
  static const MixerCalls calls{&Mix_OpenAudioDevice, &Mix_QuerySpec, &Mix_HookMusic, &Mix_CloseAudio};
  return &calls;
}
#else
// SDL_mixer is loaded when the first sound device is opened, not with the program: it links
// the decoders of every music format (and those theirs), which the game never plays, and
// loading them all made every start about 9 ms later before the game's own code ran.
// Loaded once and kept for the rest of the run; the build names the library (GB_SDL_MIXER_SONAME).
const MixerCalls* LoadMixer(std::string* why) {
  static std::mutex mutex;
  static MixerCalls calls;
  static std::string failure;  // empty once loaded
  static bool tried = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (!tried) {
    tried = true;
    void* lib = dlopen(GB_SDL_MIXER_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* e = dlerror();
      failure = std::string("SDL_mixer could not be loaded: ") + (e ? e : GB_SDL_MIXER_SONAME);
    } else {
      auto find = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        if (!fn && failure.empty()) failure = std::string("SDL_mixer has no ") + name;
      };
      find(calls.openAudioDevice, "Mix_OpenAudioDevice");
      find(calls.querySpec, "Mix_QuerySpec");
      find(calls.hookMusic, "Mix_HookMusic");
      find(calls.closeAudio, "Mix_CloseAudio");
    }
  }
  if (!failure.empty()) {
    if (why) *why = failure;
    return nullptr;
  }
  return &calls;
}
#endif

// Only one mixer may be open at a time: SDL_mixer's hook is process-wide. The device may be
// opened on a worker and closed on the game's thread.
std::atomic<bool> g_sdlAudioOpen{false};

// SDL_mixer owns the device; the game's Mixer fills the stream through the music hook, on the
// mixer's thread. The mutex keeps Play (game thread) and the hook apart.
class SdlAudio : public AudioBackend {
 public:
  SdlAudio(const MixerCalls& mix, int channels) : mix_(mix), channels_(std::max(channels, 1)), mixer_(kDeviceRate) {
    g_sdlAudioOpen = true;
    mix_.hookMusic(&SdlAudio::Fill, this);
  }

  ~SdlAudio() override {
    mix_.hookMusic(nullptr, nullptr);
    mix_.closeAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_sdlAudioOpen = false;
  }

  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  void Play(const SoundClip& clip, float volume) override {
    if (!(volume > 0.0f)) return;  // silent, negative or NaN: nothing to hear
    if (clip.samples.empty() || clip.sampleRate <= 0) {
      // Said once per clip, not on every play.
      if (silentClips_.insert(&clip).second)
        LogLine("audio: clip '" + clip.name + "' is empty or has no sample rate; it stays silent");
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    mixer_.Play(clip, volume);
  }

 private:
  static void Fill(void* self, Uint8* stream, int len) { static_cast<SdlAudio*>(self)->Fill(stream, len); }

  void Fill(Uint8* stream, int len) {
    const int frames = len / static_cast<int>(sizeof(std::int16_t)) / channels_;
    buffer_.resize(static_cast<size_t>(std::max(frames, 0)));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      mixer_.Render(buffer_.data(), frames);
    }
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    for (int i = 0; i < frames; ++i) {
      const auto s = static_cast<std::int16_t>(std::lround(buffer_[static_cast<size_t>(i)] * 32767.0f));
      for (int c = 0; c < channels_; ++c) out[i * channels_ + c] = s;
    }
  }

  const MixerCalls& mix_;
  int channels_;
  std::mutex mutex_;
  Mixer mixer_;
  std::vector<float> buffer_;
  std::unordered_set<const SoundClip*> silentClips_;
};

}  // namespace

std::unique_ptr<AudioBackend> OpenSdlAudio() {
  if (g_sdlAudioOpen) {
    LogLine("audio: a sound device is already open; this one stays silent");
    return nullptr;
  }
  std::string why;
  const MixerCalls* mix = LoadMixer(&why);
  if (!mix) {
    LogLine("audio: no sound (" + why + ")");
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    LogLine(std::string("audio: no sound (SDL audio failed to start: ") + SDL_GetError() + ")");
    return nullptr;
  }
  if (mix->openAudioDevice(kDeviceRate, AUDIO_S16SYS, 2, kDeviceBufferSamples, nullptr,
                           SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
    LogLine(std::string("audio: no sound (could not open the sound device: ") + Mix_GetError() +
            ")");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  int rate = 0, channels = 0;
  Uint16 format = 0;
  if (mix->querySpec(&rate, &format, &channels) == 0 || format != AUDIO_S16SYS || rate != kDeviceRate) {
    LogLine("audio: no sound (the device did not take 44.1 kHz 16-bit samples)");
    mix->closeAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::make_unique<SdlAudio>(*mix, channels);
}

std::vector<std::uint8_t> EncodeWav(const SoundClip& clip) {
  std::vector<std::uint8_t> out;
  if (clip.sampleRate <= 0) return out;
  const auto dataBytes = static_cast<std::uint32_t>(clip.samples.size() * 2);
  const auto rate = static_cast<std::uint32_t>(clip.sampleRate);
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  PutU32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  PutU32(out, 16);        // size of the format block
  PutU16(out, 1);         // PCM
  PutU16(out, 1);         // mono
  PutU32(out, rate);
  PutU32(out, rate * 2);  // bytes per second
  PutU16(out, 2);         // bytes per frame
  PutU16(out, 16);        // bits per sample
  PutTag(out, "data");
  PutU32(out, dataBytes);
  for (std::int16_t s : clip.samples) PutU16(out, static_cast<std::uint16_t>(s));
  return out;
}

bool WriteWav(const std::string& path, const SoundClip& clip) {
  if (clip.sampleRate <= 0) {
    LogLine("audio: clip '" + clip.name + "' has sample rate " + std::to_string(clip.sampleRate) +
            "; not writing " + path);
    return false;
  }
  std::vector<std::uint8_t> bytes = EncodeWav(clip);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    LogLine("audio: could not write " + path);
    return false;
  }
  return true;
}

}  // namespace gb
