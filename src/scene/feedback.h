// The game's reactions to play that change nothing of its rules: a burst of sparks in the
// bubble's colour at every pop, a flash and a short glowing trail for every falling bubble,
// the last life icon pulsing with a warning cue when one life is left, and a shuffle button
// that looks spent when no chance is left.
//
// It watches the controller and the bubbles once a frame (after the controller's own update)
// and reacts to what changed, so it needs no call from the rules: a bubble showing its burst
// frames is popping, a resting bubble whose tile no longer holds it is falling. The sparks are
// a fixed set of world sprites reused oldest first; nothing is made during play, nothing is
// drawn from the game's random source, and everything moves in scaled time (it freezes with
// play).
#pragma once

#include <vector>

#include "game/game_manager.h"

namespace gb {

class Bubble;

struct FeedbackLooks {
  const Sprite* spark = nullptr;    // a small bright spark, white, tinted per colour
  const Sprite* flash = nullptr;    // a soft glow disc, for the flash of a falling bubble
  const SoundClip* warning = nullptr;  // the cue when one life is left
  float bubbleSize = 0.5f;          // world units
  std::vector<Color> colours;       // one per bubble colour
};

class Feedback : public Component {
 public:
  static constexpr int kSparks = 160;
  static constexpr int kBurst = 8;  // sparks of one pop

  Feedback(GameManager& gm, FeedbackLooks looks) : gm_(gm), looks_(std::move(looks)) {}
  void Awake() override;
  void Update() override;

  // What the player sees, for tests: the sparks in flight and whether the warning is on.
  std::vector<SceneObject*> LiveSparks() const;
  bool lastLifeWarning() const { return warning_; }
  bool shuffleLooksEmpty() const { return spent_; }

 private:
  struct Spark {
    SceneObject* object = nullptr;
    Vec2 velocity{0, 0};
    float age = 0, life = 0, size = 0, grow = 0;
    Color color = kWhite;
  };
  enum class Seen { Idle, Resting, Popping, Falling };
  struct Watched {
    Bubble* bubble = nullptr;
    Seen seen = Seen::Idle;
    int frames = 0;  // frames in the current state
  };

  void FindBubbles();
  void Watch(Watched& w);
  Spark& NextSpark();
  void Launch(Vec3 at, Vec2 velocity, float size, float grow, float life, Color c, const Sprite* sprite);
  void Burst(Vec3 at, int colour);
  void MoveSparks(float dt);
  void LastLife(float dt);
  void SpentShuffle();
  Color ColourOf(int colour) const;

  GameManager& gm_;
  FeedbackLooks looks_;
  std::vector<Spark> sparks_;
  size_t nextSpark_ = 0;
  std::vector<Watched> watched_;
  size_t objectsSeen_ = 0;
  unsigned bursts_ = 0;  // turns each burst a little, so that no two look the same
  bool warning_ = false;
  int lastLife_ = 5;
  float pulse_ = 0;
  bool spent_ = false;
};

// Adds the feedback to the scene, on an object of its own.
Feedback& AddFeedback(Scene& scene, GameManager& gm, FeedbackLooks looks);

}  // namespace gb
