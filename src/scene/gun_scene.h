// The scene objects of the combo gauge, the gun and its four weapons: their art, the world
// objects on the board (gun, aiming guide, beams, charge circles, particles, missile, blast
// effects, darkening), and the overlay parts (gauge, hits label, gun button, red alarm). The
// game's scene builder calls these while it builds, and wires the controller's fields here.
#pragma once

#include <functional>
#include <string>

#include "game/game_manager.h"
#include "engine/scene.h"

namespace gb {

struct WeaponSceneParts {
  Scene& scene;
  // Uploads a picture under a name from its maker (which the start-up cache may spare) / finds
  // an uploaded one.
  std::function<const Sprite*(const std::string&, const std::function<Image()>&)> upload;
  std::function<const Sprite*(const std::string&)> get;
  // Registers an overlay label for the state dump under a field name.
  std::function<void(const std::string&, SceneObject*)> label;
  float bubbleSize = 0.56f;
  float pixelsToUnits = 100;
  float energyBeamLength = 8;     // world units from the launcher
  float energyBeamWidth = 0.7f;   // world units at x scale 1
  float energyReach = 4.4f;       // how far along the beam its contact circles go
};

// The pictures; called once with the rest of the art.
void MakeWeaponArt(WeaponSceneParts& parts);
// World objects under the board's root and the arrow; `frame` is the board frame, whose body
// moves onto a child the weapons can switch off.
void BuildWeaponWorld(WeaponSceneParts& parts, GameManager& gm, SceneObject& boardRoot, SceneObject& arrow);
// The gauge, the hits label and the gun button on the game screen; the red alarm over it.
// `settingsButton` is the game screen's settings button (dimmed with the controls).
void BuildWeaponOverlay(WeaponSceneParts& parts, GameManager& gm, SceneObject& gameUI, SceneObject& score,
                        SceneObject& topScore, SceneObject& settingsButton);

}  // namespace gb
