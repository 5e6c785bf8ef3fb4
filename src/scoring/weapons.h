// The components of the gun's beams. `Laser` sits on the laser beam: every frame it casts a
// ray from the launcher along the arrow and puts its impact object (`LaserHit`) where the ray
// first meets a body, drawing the beam between the two. `LaserHit` pops every bubble its body
// touches; popping switches the bubble's contact circle off, so the next frame's ray reaches
// the bubble behind it.
//
// `BeamContact` gives the energy burst's beam and glow their contact shapes (see energy.cpp):
// a set of circles, each carrying a LaserHit, whose radii follow the picture's size frame by
// frame, so the burst pops the bubbles it visibly covers.
#pragma once

#include <vector>

#include "engine/scene.h"

namespace gb {

class Laser : public Component {
 public:
  void Awake() override;
  void Update() override;  // the beam step
  LineRenderer* lineRenderer = nullptr;
  SceneObject* laserHit = nullptr;
  float rayLength = 100.0f;  // "unlimited": far beyond the screen
};

class LaserHit : public Component {
 public:
  void OnContact(SceneObject& other) override;
};

// One contact circle of a beam: it sits at `local` along the picture's own axes and its radius
// is `radius` times the picture's scale across the beam (the larger of x and y for a disc).
struct BeamCircle {
  SceneObject* body = nullptr;
  Vec2 local{0, 0};
  float radius = 0;
};

class BeamContact : public Component {
 public:
  void OnEnable() override;
  void Update() override;
  // Puts every circle where the picture shows it now; called each frame and on activation.
  void Follow();
  std::vector<BeamCircle> circles;
  bool uniform = false;  // a disc (the glow) scales both ways; a beam only across
};

}  // namespace gb
