// Sound backends: the SDL_mixer player, the silent one, the recorder for tests, and WAV
// encoding (used both to hand clips to the mixer and to write them out for listening).
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <unordered_map>

#include "platform/log.h"

namespace gb {

AudioBackend::~AudioBackend() = default;

void NullAudio::Play(const SoundClip&, float) {}

void RecordingAudio::Play(const SoundClip& clip, float volume) {
  played_.push_back(Played{clip.name, volume});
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

constexpr int kChannels = 32;
constexpr int kDeviceRate = 44100;
constexpr int kDeviceBufferSamples = 1024;

// Only one mixer may be open at a time: SDL_mixer's channels are process-wide.
bool g_sdlAudioOpen = false;

class SdlAudio : public AudioBackend {
 public:
  SdlAudio() { g_sdlAudioOpen = true; }

  ~SdlAudio() override {
    Mix_HaltChannel(-1);
    for (auto& [clip, chunk] : chunks_) {
      if (chunk) Mix_FreeChunk(chunk);
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_sdlAudioOpen = false;
  }

  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  void Play(const SoundClip& clip, float volume) override {
    if (!(volume > 0.0f)) return;  // silent, negative or NaN: nothing to hear
    volume = std::min(volume, 1.0f);
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) return;

    // Pick the channel first and set its volume while it is idle, so the mixer thread
    // never plays the start of the clip at the channel's previous volume.
    int channel = Mix_GroupAvailable(-1);
    if (channel < 0) {
      channel = Mix_GroupOldest(-1);
      if (channel < 0) {
        LogLine("audio: no channel free for '" + clip.name + "'");
        return;
      }
      Mix_HaltChannel(channel);
    }
    Mix_Volume(channel, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
    if (Mix_PlayChannel(channel, chunk, 0) < 0) {
      LogLine("audio: could not play '" + clip.name + "': " + Mix_GetError());
    }
  }

 private:
  // The clip in the device's format, made on first use. A clip that cannot be converted
  // is remembered as null so the log says so once, not on every play.
  Mix_Chunk* ChunkFor(const SoundClip& clip) {
    auto found = chunks_.find(&clip);
    if (found != chunks_.end()) return found->second;

    Mix_Chunk* chunk = nullptr;
    if (clip.samples.empty() || clip.sampleRate <= 0) {
      LogLine("audio: clip '" + clip.name + "' is empty or has no sample rate; it stays silent");
    } else {
      std::vector<std::uint8_t> wav = EncodeWav(clip);
      SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
      chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
      if (!chunk) {
        LogLine("audio: could not convert clip '" + clip.name + "': " + Mix_GetError());
      }
    }
    chunks_.emplace(&clip, chunk);
    return chunk;
  }

  std::unordered_map<const SoundClip*, Mix_Chunk*> chunks_;
};

}  // namespace

std::unique_ptr<AudioBackend> OpenSdlAudio() {
  if (g_sdlAudioOpen) {
    LogLine("audio: a sound device is already open; this one stays silent");
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    LogLine(std::string("audio: no sound (SDL audio failed to start: ") + SDL_GetError() + ")");
    return nullptr;
  }
  if (Mix_OpenAudioDevice(kDeviceRate, AUDIO_S16SYS, 2, kDeviceBufferSamples, nullptr,
                          SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
    LogLine(std::string("audio: no sound (could not open the sound device: ") + Mix_GetError() +
            ")");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  Mix_AllocateChannels(kChannels);
  return std::make_unique<SdlAudio>();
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
