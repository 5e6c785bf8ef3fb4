// Basic value types shared by every layer: vectors, rotations, colours and RGBA images.
// Header only; it pulls in glm and nothing of SDL, GL, Box2D or SQLite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define GLM_FORCE_RADIANS
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace gb {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Quat = glm::quat;  // glm stores (w, x, y, z); saved files use x, y, z, w

// Colour with components from 0 to 1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  static constexpr Color Rgb255(int r, int g, int b, float a = 1.0f) {
    return Color{r / 255.0f, g / 255.0f, b / 255.0f, a};
  }
  Color WithAlpha(float alpha) const { return Color{r, g, b, alpha}; }
  bool operator==(const Color&) const = default;
};

inline constexpr Color kWhite{1, 1, 1, 1};
inline constexpr Color kBlack{0, 0, 0, 1};

// An 8-bit RGBA picture, rows from the top, premultiplied alpha is not used.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
  std::uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  const std::uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

}  // namespace gb
