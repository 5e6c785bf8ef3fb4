// Easing curves for tweens: maps linear progress 0..1 to eased progress 0..1.
#pragma once

namespace gb {

// The usual curves: sine, quad, cubic and quart, each easing in, out, or in and out.
// Ease-out quad is the default curve of every tween.
enum class Ease {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart
};

// Every curve, in declaration order (for tables and menus).
inline constexpr Ease kAllEases[] = {
    Ease::Linear,  Ease::InSine,   Ease::OutSine,    Ease::InOutSine, Ease::InQuad,
    Ease::OutQuad, Ease::InOutQuad, Ease::InCubic,   Ease::OutCubic,  Ease::InOutCubic,
    Ease::InQuart, Ease::OutQuart, Ease::InOutQuart};

// Eased progress for `t`, which is clamped to 0..1 (NaN counts as 0). Exactly 0 at t = 0 and
// exactly 1 at t = 1 for every curve. An out-of-range `ease` value is treated as Linear.
float Evaluate(Ease ease, float t);

// Readable name of the curve ("OutQuad"), for log lines; "?" for an out-of-range value.
const char* EaseName(Ease ease);

}  // namespace gb
