// Two small components that take part in shots: the gun's bullet, which pops the bubble it
// touches, and the board's frame, which stops whatever flies out to it.
#pragma once

#include "engine/scene.h"

namespace gb {

class Bullet : public Component {
 public:
  void OnContact(SceneObject& other) override;
  // Back to the pool, once: a bullet already idle is left alone.
  void ClearBullet();
  int bulletPrefabNum = -1;
};

class Frame : public Component {
 public:
  void OnContact(SceneObject& other) override;
};

}  // namespace gb
