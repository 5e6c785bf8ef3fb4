// The loudest moment of the game mixed as the player hears it: every clip that plays from the
// gun button's press to the end of the nuclear blast (and a second after) is laid at the
// moment it starts, at its volume, and summed. The sum must stay below full scale.
// (bench/weapons_bench prints the same figure for the laser and the energy burst, whose pops
// stack up; the mixer's limiter is what keeps those from clipping.)
#include <cmath>
#include <cstdio>

#include "support/game_fixture.h"

namespace gb::testing {
namespace {

// Remembers each play with the scene time it started at.
class TimedAudio : public AudioBackend {
 public:
  explicit TimedAudio(const Scene& s) : scene_(s) {}
  void Play(const SoundClip& clip, float volume) override { plays.push_back({&clip, volume, scene_.time()}); }
  struct Play_ {
    const SoundClip* clip;
    float volume;
    double at;
  };
  std::vector<Play_> plays;

 private:
  const Scene& scene_;
};

// Peak of the sum of every play, as a fraction of full scale.
double MixedPeak(const std::vector<TimedAudio::Play_>& plays) {
  if (plays.empty()) return 0;
  const double start = plays.front().at;
  std::vector<double> mix;
  for (const auto& p : plays) {
    const size_t first = static_cast<size_t>(std::lround((p.at - start) * p.clip->sampleRate));
    if (mix.size() < first + p.clip->samples.size()) mix.resize(first + p.clip->samples.size(), 0.0);
    for (size_t i = 0; i < p.clip->samples.size(); ++i) mix[first + i] += p.volume * p.clip->samples[i] / 32768.0;
  }
  double peak = 0;
  for (double s : mix) peak = std::max(peak, std::abs(s));
  return peak;
}

using GunMix = GameFixture;

TEST_F(GunMix, TheNuclearBlastMixedNeverClips) {
  const int level = 4;
  const char* name = "nuclear blast";
  StartGame();
  TimedAudio timed(scene);
  scene.SetAudio(&timed);
  gm->gunLevel = level;
  gm->bulletChance = true;
  gm->ShowGunButton();
  StepSeconds(0.6f);
  Press("TapGunButton");
  TapBoard();
  Step();
  ASSERT_TRUE(StepUntil([&] { return gm->inputAllowed && !gm->isLaser && !gm->isEnergy && !gm->isNuclear; }, 1200));
  StepSeconds(1.0f);
  scene.SetAudio(&audio);
  ASSERT_FALSE(timed.plays.empty());
  const double peak = MixedPeak(timed.plays);
  std::printf("  mixed peak through the %s (%zu plays): %.3f of full scale (%.1f dBFS)\n", name, timed.plays.size(), peak,
              20.0 * std::log10(peak));
  RecordProperty("mixedPeak", std::to_string(peak));
  // The blast pops every bubble of the opening's board without a sound.
  int pops = 0;
  for (const auto& p : timed.plays) pops += p.clip->name == "popSound";
  EXPECT_EQ(pops, 0);
  EXPECT_LT(peak, 1.0);
}

}  // namespace
}  // namespace gb::testing
