// The easing curves.
#include "engine/easing.h"

#include <cmath>
#include <string>

#include "platform/log.h"

namespace gb {

namespace {
constexpr float kPi = 3.14159265358979323846f;

float Pow(float x, int n) {
  float r = 1;
  for (int i = 0; i < n; ++i) r *= x;
  return r;
}
float In(float t, int n) { return Pow(t, n); }
// In run backwards and flipped: with n = 2 and t = 0.5 it gives 1 - 0.25 = 0.75, where In gives
// 0.25.
float Out(float t, int n) { return 1 - Pow(1 - t, n); }
float InOut(float t, int n) {
  // Two mirrored halves that meet at 0.5. With n = 2, t = 0.25 gives 2 * 0.0625 = 0.125, and t =
  // 0.75 gives 1 - 0.25 / 2 = 0.875.
  return t < 0.5f ? Pow(2, n - 1) * Pow(t, n) : 1 - Pow(-2 * t + 2, n) / 2;
}
}  // namespace

float Evaluate(Ease ease, float t) {
  // Both ends are exact whatever the curve's arithmetic gives.
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    // The cosine falls from 1 to -1 as t goes from 0 to 1, so the result rises from 0 to 1 and is
    // 0.5 halfway.
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InQuad: return In(t, 2);
    case Ease::OutQuad: return Out(t, 2);
    case Ease::InOutQuad: return InOut(t, 2);
    case Ease::InCubic: return In(t, 3);
    case Ease::OutCubic: return Out(t, 3);
    case Ease::InOutCubic: return InOut(t, 3);
    case Ease::InQuart: return In(t, 4);
    case Ease::OutQuart: return Out(t, 4);
    case Ease::InOutQuart: return InOut(t, 4);
  }
  // Shared by all calls, so only the first unknown value is logged, even if a later one differs.
  static bool warned = false;
  if (!warned) {
    LogLine("easing: unknown curve " + std::to_string(static_cast<int>(ease)) + "; using Linear");
    warned = true;
  }
  return t;
}

// The names are string literals: they stay valid for the whole run and the caller must not free
// them.
const char* EaseName(Ease ease) {
  switch (ease) {
    case Ease::Linear: return "Linear";
    case Ease::InSine: return "InSine";
    case Ease::OutSine: return "OutSine";
    case Ease::InOutSine: return "InOutSine";
    case Ease::InQuad: return "InQuad";
    case Ease::OutQuad: return "OutQuad";
    case Ease::InOutQuad: return "InOutQuad";
    case Ease::InCubic: return "InCubic";
    case Ease::OutCubic: return "OutCubic";
    case Ease::InOutCubic: return "InOutCubic";
    case Ease::InQuart: return "InQuart";
    case Ease::OutQuart: return "OutQuart";
    case Ease::InOutQuart: return "InOutQuart";
  }
  return "?";
}

}  // namespace gb
