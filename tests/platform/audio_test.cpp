// Tests of sound playback (recording, silent and SDL_mixer backends, WAV encoding) and of
// the game's synthesised sounds: names, loudness, clean starts and ends, determinism.
#include "platform/audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "art/sounds.h"
#include "support/log_capture.h"

namespace gb {
namespace {

SoundClip SmallClip(std::string name) { return SoundClip{std::move(name), 44100, {0, 1000, -1000, 0}}; }

const std::vector<SoundClip>& GameSounds() {
  static const std::vector<SoundClip> clips = SynthesizeGameSounds();
  return clips;
}

int Peak(const SoundClip& c) {
  int peak = 0;
  for (std::int16_t s : c.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

// ---- backends ------------------------------------------------------------------------

TEST(RecordingAudio, RecordsEveryPlayInOrderAndClears) {
  const SoundClip pop = SmallClip("popSound"), button = SmallClip("buttonSound");
  RecordingAudio audio;
  AudioBackend& backend = audio;
  backend.Play(pop, 1.0f);
  backend.Play(button, 0.25f);
  backend.Play(pop, 0.5f);
  using P = RecordingAudio::Played;
  EXPECT_EQ(audio.played(), (std::vector<P>{{"popSound", 1.0f}, {"buttonSound", 0.25f}, {"popSound", 0.5f}}));
  audio.Clear();
  EXPECT_TRUE(audio.played().empty());
  backend.Play(button, 0.75f);
  EXPECT_EQ(audio.played(), (std::vector<P>{{"buttonSound", 0.75f}}));
}

class SdlAudioTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(SdlAudioTest, PlaysEveryGameSoundWithoutComplaint) {
  LogCapture log;
  {
    std::unique_ptr<AudioBackend> audio = OpenSdlAudio();
    ASSERT_NE(audio, nullptr) << (log.lines().empty() ? "" : log.lines().back());
    // Twice each: the second play reuses the converted chunk. More plays than channels,
    // so the oldest ones are cut to make room.
    for (int round = 0; round < 2; ++round) {
      for (const SoundClip& clip : GameSounds()) audio->Play(clip, round == 0 ? 1.0f : 0.3f);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // let the mixer thread run
  }
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(SdlAudioTest, BadClipsAndVolumesAreSkippedSafely) {
  LogCapture log;
  // The clips outlive the device that plays them.
  const SoundClip ok = SmallClip("ok");
  const SoundClip empty{"empty", 44100, {}};
  const SoundClip noRate{"noRate", 0, {1, 2, 3}};
  std::unique_ptr<AudioBackend> audio = OpenSdlAudio();
  ASSERT_NE(audio, nullptr);
  for (float v : {0.0f, -1.0f, 7.5f, std::nanf(""), INFINITY}) audio->Play(ok, v);
  EXPECT_TRUE(log.lines().empty());

  for (int i = 0; i < 3; ++i) {
    audio->Play(empty, 1.0f);
    audio->Play(noRate, 1.0f);
  }
  // One line per bad clip, not one per play.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[0].find("empty"), std::string::npos);
  EXPECT_NE(log.lines()[1].find("noRate"), std::string::npos);

  NullAudio silent;
  silent.Play(empty, NAN);
  silent.Play(ok, 1.0f);
}

TEST_F(SdlAudioTest, OnlyOneDeviceAtATimeAndItCanBeReopened) {
  LogCapture log;
  std::unique_ptr<AudioBackend> first = OpenSdlAudio();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(OpenSdlAudio(), nullptr);
  EXPECT_EQ(log.lines().size(), 1u);
  first.reset();
  std::unique_ptr<AudioBackend> again = OpenSdlAudio();
  ASSERT_NE(again, nullptr);
  again->Play(GameSounds().front(), 1.0f);
}

// ---- the mix -------------------------------------------------------------------------

// A clip of a square wave at a level (fraction of full scale), `seconds` long.
SoundClip Square(std::string name, float level, double seconds, int rate = 44100) {
  SoundClip c{std::move(name), rate, {}};
  const auto n = static_cast<size_t>(seconds * rate);
  for (size_t i = 0; i < n; ++i) c.samples.push_back(static_cast<std::int16_t>(((i / 50) % 2 ? 1 : -1) * level * 32767));
  return c;
}

float PeakOf(const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX) {
  float p = 0;
  for (size_t i = from; i < std::min(to, v.size()); ++i) p = std::max(p, std::abs(v[i]));
  return p;
}

// A quiet clip on its own comes out as it went in, at the voice's headroom and a few samples
// later: the limiter does nothing to a sound that fits.
TEST(Mixer, AQuietClipPassesThroughAtTheHeadroomOnly) {
  const SoundClip& pop = *FindSound(GameSounds(), "popSound");
  Mixer m;
  m.Play(pop, 0.8f);
  std::vector<float> out(pop.samples.size() + Mixer::kLookAhead + 10);
  m.Render(out.data(), static_cast<int>(out.size()));
  for (int i = 0; i < Mixer::kLookAhead; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], 0.0f) << i;
  for (size_t i = 0; i < pop.samples.size(); ++i) {
    const float want = pop.samples[i] / 32768.0f * 0.8f * Mixer::kVoiceGain;
    ASSERT_NEAR(out[i + Mixer::kLookAhead], want, 1e-5f) << i;
  }
  EXPECT_EQ(m.busyVoices(), 0);
}

// However many loud clips start together, or close together, no sample of the mix goes past
// the ceiling, while the plain sum of the same plays goes far past full scale; once the burst
// is over the gain comes back and a quiet clip is heard at its own level again.
TEST(Mixer, NoBurstOfClipsGoesPastTheCeiling) {
  const struct {
    const char* name;
    int clips;
    int apart;  // samples between starts
  } cases[] = {
      {"every game clip at once", -1, 0},
      {"32 loud clips at once", 32, 0},
      {"40 loud clips, one every 2 ms", 40, 88},
      {"30 loud clips, one every 20 ms", 30, 882},
  };
  const SoundClip loud = Square("loud", 0.7f, 0.5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mixer mix, sum;
    std::vector<float> out, raw;
    auto play = [&](const SoundClip& clip) {
      mix.Play(clip, 1.0f);
      sum.Play(clip, 1.0f);
    };
    auto run = [&](int n) {
      const size_t at = out.size();
      out.resize(at + static_cast<size_t>(n));
      raw.resize(at + static_cast<size_t>(n));
      mix.Render(out.data() + at, n);
      sum.RenderRaw(raw.data() + at, n);
    };
    if (c.clips < 0) {
      for (const SoundClip& clip : GameSounds()) play(clip);
    } else {
      for (int i = 0; i < c.clips; ++i) {
        play(loud);
        run(c.apart);
      }
    }
    run(44100 * 3);
    EXPECT_GT(PeakOf(raw), 1.5f) << "the plain sum should be far past full scale";
    EXPECT_LE(PeakOf(out), Mixer::kCeiling);
    EXPECT_GT(PeakOf(out), 0.5f) << "a loud moment stays loud";
    // Silence again (every voice ended, and the gain released): a quiet clip comes through at
    // its own level.
    while (mix.busyVoices() > 0) run(4410);
    run(44100);
    const SoundClip& pop = *FindSound(GameSounds(), "popSound");
    const size_t at = out.size();
    play(pop);
    run(static_cast<int>(pop.samples.size()) + Mixer::kLookAhead);
    EXPECT_NEAR(PeakOf(out, at), Peak(pop) / 32768.0f * Mixer::kVoiceGain, 0.01f);
  }
}

// A clip made at another rate plays for as long as it lasts, resampled; bad clips and
// volumes are silence.
TEST(Mixer, ResamplesOtherRatesAndSkipsBadClips) {
  Mixer m(44100);
  const SoundClip half = Square("half", 0.5f, 0.1, 22050), full = Square("v", 0.5f, 0.1);
  const SoundClip empty{"empty", 44100, {}}, noRate{"noRate", 0, {1, 2, 3}};
  m.Play(half, 1.0f);
  std::vector<float> out(4410 + Mixer::kLookAhead);
  m.Render(out.data(), 4409);
  EXPECT_EQ(m.busyVoices(), 1);
  m.Render(out.data(), 2);
  EXPECT_EQ(m.busyVoices(), 0);
  for (float v : {0.0f, -1.0f, std::nanf("")}) m.Play(full, v);
  m.Play(empty, 1.0f);
  m.Play(noRate, 1.0f);
  EXPECT_EQ(m.busyVoices(), 0);
}

// ---- WAV -----------------------------------------------------------------------------

std::uint32_t U32(const std::vector<std::uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(Wav, EncodesMonoPcmLittleEndian) {
  const SoundClip clip{"c", 22050, {0, 1, -1, 32767, -32768}};
  const std::vector<std::uint8_t> b = EncodeWav(clip);
  ASSERT_EQ(b.size(), 44u + 10u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(U32(b, 4), b.size() - 8);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(U16(b, 20), 1);      // PCM
  EXPECT_EQ(U16(b, 22), 1);      // mono
  EXPECT_EQ(U32(b, 24), 22050u);
  EXPECT_EQ(U32(b, 28), 44100u); // bytes per second
  EXPECT_EQ(U16(b, 34), 16);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(U32(b, 40), 10u);
  for (size_t i = 0; i < clip.samples.size(); ++i) {
    EXPECT_EQ(static_cast<std::int16_t>(U16(b, 44 + 2 * i)), clip.samples[i]) << i;
  }
}

TEST(Wav, WritesTheEncodedBytesAndRefusesBadTargets) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("gb_audio_test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const SoundClip clip = GameSounds().front();
  const std::string path = (dir / "pop.wav").string();
  ASSERT_TRUE(WriteWav(path, clip));
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> onDisk{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(onDisk, EncodeWav(clip));

  LogCapture log;
  EXPECT_FALSE(WriteWav((dir / "no/such/dir/x.wav").string(), clip));
  EXPECT_FALSE(WriteWav((dir / "rate.wav").string(), SoundClip{"r", -5, {1}}));
  EXPECT_TRUE(EncodeWav(SoundClip{"r", 0, {1}}).empty());
  EXPECT_EQ(log.lines().size(), 2u);
  std::filesystem::remove_all(dir);
}

// ---- synthesised sounds --------------------------------------------------------------

TEST(GameSounds, AreExactlyTheNamedClips) {
  const std::set<std::string> expected = {
      "popSound",     "shootSound",      "adhereSound", "airBubbleSound",     "addShuffleSound", "fillGaugeSound",
      "comboCompleteSound", "getGunSound", "maxComboSound", "buttonSound",     "lastSound",       "gameOverSound",
      "addLineSound", "gunSound",        "laserSound",  "energySound",        "nuclearSound",    "missionCompleteSound",
      "warningSound"};
  std::set<std::string> names;
  for (const SoundClip& c : GameSounds()) names.insert(c.name);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(GameSounds().size(), expected.size()) << "a name appears twice";

  LogCapture log;
  ASSERT_NE(FindSound(GameSounds(), "laserSound"), nullptr);
  EXPECT_EQ(FindSound(GameSounds(), "laserSound")->name, "laserSound");
  EXPECT_EQ(FindSound(GameSounds(), "nosuchSound"), nullptr);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(GameSounds, AreShortCleanAndComfortablyLoud) {
  const std::set<std::string> longOnes = {"gameOverSound", "missionCompleteSound"};
  // The weapons' clips run with their whole sequence, from the tap to the end of the blast.
  const std::map<std::string, double> weapons = {{"laserSound", 2.0}, {"energySound", 4.0}, {"nuclearSound", 10.0}};
  const int fullScale = 32767;
  const int ceiling = static_cast<int>(fullScale * std::pow(10.0, -3.0 / 20.0));  // -3 dBFS
  for (const SoundClip& c : GameSounds()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.sampleRate, 44100);
    ASSERT_FALSE(c.samples.empty());
    EXPECT_GE(c.Seconds(), 0.03);
    EXPECT_LE(c.Seconds(), weapons.count(c.name) ? weapons.at(c.name) : longOnes.count(c.name) ? 2.1 : 0.9);

    const int peak = Peak(c);
    EXPECT_LE(peak, ceiling);
    EXPECT_GE(peak, fullScale / 5) << "too quiet to hear over the others";

    // No click: the clip opens and closes at silence and stays near it for the first
    // fraction of a millisecond and the last millisecond.
    EXPECT_LE(std::abs(c.samples.front()), fullScale / 200);
    EXPECT_LE(std::abs(c.samples.back()), fullScale / 200);
    const size_t head = 20, tail = 44;
    for (size_t i = 0; i < head; ++i) EXPECT_LE(std::abs(c.samples[i]), peak / 4) << "start, sample " << i;
    for (size_t i = c.samples.size() - tail; i < c.samples.size(); ++i) {
      EXPECT_LE(std::abs(c.samples[i]), peak / 4) << "end, sample " << i;
    }

    // No DC: a speaker pushed off-centre thumps on start and stop.
    double sum = 0;
    for (std::int16_t s : c.samples) sum += s;
    EXPECT_LE(std::abs(sum / c.samples.size()), fullScale / 100.0);
  }
}

TEST(GameSounds, AreTheSameOnEveryCallAndAllDifferent) {
  const std::vector<SoundClip> again = SynthesizeGameSounds();
  ASSERT_EQ(again.size(), GameSounds().size());
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].name, GameSounds()[i].name);
    EXPECT_TRUE(again[i].samples == GameSounds()[i].samples) << again[i].name;
    for (size_t j = 0; j < i; ++j) {
      EXPECT_FALSE(again[i].samples == again[j].samples) << again[i].name << " = " << again[j].name;
    }
  }
}

// One at a time, by name, as the start-up makes them after its first frame: the same clips in
// the same order; an unknown name gives an empty clip and a log line.
TEST(GameSounds, OneByNameIsTheSameClipAsInTheList) {
  ASSERT_EQ(GameSoundNames().size(), GameSounds().size());
  for (size_t i = 0; i < GameSounds().size(); ++i) {
    EXPECT_EQ(GameSoundNames()[i], GameSounds()[i].name);
    const SoundClip one = i % 2 ? SynthesizeGameSound(GameSoundNames()[i]) : StartGameSound(GameSoundNames()[i]).get();
    EXPECT_EQ(one.name, GameSounds()[i].name);
    EXPECT_TRUE(one.samples == GameSounds()[i].samples) << one.name;
  }
  std::vector<std::string> lines;
  LogSink old = SetLogSink([&](const std::string& l) { lines.push_back(l); });
  EXPECT_TRUE(SynthesizeGameSound("noSuchSound").samples.empty());
  EXPECT_TRUE(StartGameSound("").get().samples.empty());
  SetLogSink(old);
  EXPECT_EQ(lines.size(), 2u);
}

// Zero crossings per second, a rough measure of how bright a sound is.
// From `fromSeconds` on.
double Brightness(const SoundClip& c, double fromSeconds = 0) {
  int crossings = 0;
  const size_t first = std::max<size_t>(1, static_cast<size_t>(fromSeconds * c.sampleRate));
  for (size_t i = first; i < c.samples.size(); ++i) crossings += (c.samples[i - 1] < 0) != (c.samples[i] < 0);
  return crossings / (c.Seconds() - fromSeconds);
}

TEST(GameSounds, ThudsAndBoomsAreDarkerThanChimes) {
  const auto& all = GameSounds();
  double darkest = 0, brightest = 1e9;
  for (const char* name : {"adhereSound", "lastSound"}) {
    darkest = std::max(darkest, Brightness(*FindSound(all, name)));
  }
  // The nuclear clip's blast, after the siren and the missile's whistle.
  darkest = std::max(darkest, Brightness(*FindSound(all, "nuclearSound"), 6.52));
  for (const char* name : {"addShuffleSound", "comboCompleteSound", "fillGaugeSound", "missionCompleteSound"}) {
    brightest = std::min(brightest, Brightness(*FindSound(all, name)));
  }
  EXPECT_LT(darkest * 2, brightest);
}

}  // namespace
}  // namespace gb
