// A small piece of transform arithmetic shared by the scene's own files (objects and drawing).
// Internal to the engine layer.
#pragma once

#include <glm/gtc/matrix_transform.hpp>

#include "platform/types.h"

namespace gb {

// Translation, then rotation, then scale: an object's matrix from its world parts.
inline glm::mat4 Trs(Vec3 p, Quat r, Vec3 s) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), p);
  m *= glm::mat4_cast(r);
  m = glm::scale(m, s);
  return m;
}

}  // namespace gb
