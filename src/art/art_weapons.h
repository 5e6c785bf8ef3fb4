// The pictures of the combo gauge, the gun and its four weapons, generated in code in the
// game's style (neon glows on the night sky, glossy shapes, white glyphs). Pure and
// deterministic like the rest of art.h: each call returns a new straight-alpha RGBA image of
// exactly the asked size; sizes below 1 are raised to 1.
#pragma once

#include "platform/types.h"

namespace gb::art {

// The gauge's fill at the last stage: a hot red-to-violet bar with a sheen, same outline as GaugeFill.
Image GaugeFillHot(int width, int height);
// A glowing outline around the gauge, for the max-combo rings.
Image GaugeRing(int width, int height);
// The gun button's glyph of gun level 1..4: bullet, laser, energy, nuclear (white, faint shadow).
Image GunIcon(int level, int size);
// The gun on the launcher, barrel pointing up, its pivot at the image's centre.
Image Gun(int width, int height);
// The aiming guide: a dotted red sight line fading toward its far (top) end.
Image AimGuide(int width, int height);
// A beam seen across: white core, coloured glow toward both long edges (rows run across).
Image BeamStripe(int width, int height, Color glow);
// A glowing charge ring of a colour.
Image ChargeRing(int size, Color c);
// A bright orb with a coloured halo: the energy particles.
Image Orb(int size, Color c);
// The energy beam standing up: a white core in a violet-blue glow, soft at both ends.
Image EnergyBeam(int width, int height);
// The red alarm: a red vignette, strongest at the edges.
Image RedAlarm(int width, int height);
// The darkening of the energy burst: deep navy, darker at the edges.
Image Darkness(int width, int height);
// The missile, nose down.
Image Missile(int width, int height);
// The missile's flame, pointing up from its base at the bottom of the image.
Image Flame(int width, int height);
// The red target spot: a crosshair reticle with a glow.
Image TargetSpot(int size);
// A six-rayed warm flare.
Image Flare(int size);
// A thin four-pointed glint.
Image Cross(int size);
// A soft rainbow ring.
Image RainbowRing(int size);
// The fireball: white core, yellow, orange, red rim, soft edge.
Image Explosion(int size);

}  // namespace gb::art
