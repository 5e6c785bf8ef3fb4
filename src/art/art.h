// The game's pictures, generated in code at start-up: glossy candy bubbles with a symbol each
// (so colour-blind players can tell them apart), their burst frames, the aim arrow and
// launcher, the hexagonal board's frame and back, the night sky, and the rounded UI pieces
// (panels, buttons, white glyphs, life icons, gauge). The gun's and the weapons' pictures are
// in art_weapons.h, the badges' in badge_art.h, the pop's spark in art_feedback.h.
//
// Every function is pure and deterministic: it returns a new straight-alpha RGBA image of
// exactly the asked size (rows top first) and the same arguments always give the same
// pixels. Sizes below 1 are raised to 1 (logged); a colour index out of range falls back
// to colour 0 (logged). Generating the whole set takes a few tens of milliseconds in a
// release build (big pictures share the work among a few short-lived threads, joined before
// the call returns), so it is meant to run once while the scene is built. Safe to call from
// several threads at once (MakeSideBySide does); nothing is cached between calls.
#pragma once

#include <functional>
#include <vector>

#include "platform/types.h"

namespace gb::art {

constexpr int kBubbleColors = 6;

// The base hue of a bubble colour 0..5: red, amber, green, sky blue, violet, pink.
Color BubbleBaseColor(int color);

// A glossy sphere of the colour (darker rim, soft highlight) with its embossed white symbol:
// 0 heart, 1 star, 2 triangle, 3 diamond, 4 square, 5 ring. Opaque in the middle,
// transparent in the corners.
Image Bubble(int color, int size);

// The colour's symbol alone, white on transparent, exactly where Bubble places it.
Image BubbleSymbol(int color, int size);

// Burst frames of a bubble: frame 0 is already broken (flash, ring and droplets); later
// frames spread the ring and droplets outward and fade them. At least one frame.
std::vector<Image> BubblePop(int color, int size, int frames = 5);

// The aim arrow pointing up; its origin is meant at the bottom centre. A dotted trail and a
// rounded arrow head, white with a soft glow.
Image Arrow(int width, int height);

// The launcher ring that sits under the loaded bubble; the bubble covers the inner 62%.
Image Launcher(int size);

// The board's pointy-top hexagon outline: a glowing rim `borderPx` wide whose outer edge
// touches the image's top and bottom (the vertices) and its left and right (the flat
// sides). Transparent inside.
Image BoardFrame(int width, int height, float borderPx);

// The same hexagon filled with a dark translucent back and faint cell sockets laid out for a
// board of `boardSize` rings at the default frame padding (drawn under the bubbles).
Image BoardBackground(int width, int height, int boardSize = 7);

// A rectangle of an image in pixels, rows counted from the top.
struct Area {
  Vec2 min{0, 0}, max{0, 0};
};

// A bright star's cross-shaped glint: its centre and how far its arms reach, in pixels.
struct Glint {
  Vec2 centre{0, 0};
  float reach = 0;
};

// The glints of the night sky below. A glint whose cross would touch one of `keepClear` is
// left out (its star stays a plain speck): under an icon it would read as another symbol, and
// across the edge of the screen it would be cut.
std::vector<Glint> SkyGlints(int width, int height, const std::vector<Area>& keepClear = {});

// Full-screen night sky: a vertical navy-to-indigo gradient with soft haze and faint stars, a
// few of them glinting (SkyGlints, with the same areas kept clear).
Image SkyBackground(int width, int height, const std::vector<Area>& keepClear = {});

// Dialog panel: rounded rectangle with a light border, a top sheen and a soft shadow, all
// inside the image.
Image Panel(int width, int height, int radius);

// Circular button base in `fill` with a bevel, gloss and a soft shadow.
Image RoundButton(int size, Color fill);

// Rounded pill button base in `fill` with the same bevel as RoundButton.
Image PillButton(int width, int height, Color fill);

enum class Icon { Settings, Shuffle, Home, Close, Replay, SoundOn, SoundOff, Exit, Trophy, Star, Gun, Badge, Ranking, Share, Check };

// The glyph of `icon`: white on transparent with a faint shadow, to lay over a button or to
// tint. An unknown value gives an empty (transparent) image, logged.
Image IconImage(Icon icon, int size);

// A full life: a bright glossy heart with a soft glow.
Image LifeAlive(int size);

// A lost life: the same heart, hollow and dim.
Image LifeDead(int size);

// A radial glow disc: colour c, strongest in the middle, fading smoothly to nothing at the edge.
Image SoftGlow(int size, Color c);

// 4x4 opaque white, tinted for flat fills and fades.
Image WhitePixel();

// Empty horizontal gauge: a rounded dark track with a light border.
Image Gauge(int width, int height);

// The gauge's fill: a bright rounded bar with a sheen, same outline as the track's inside.
Image GaugeFill(int width, int height);

// Calls each maker once, side by side on a few worker threads (the makers above are pure, so
// they may run at once), and returns what each made, in the makers' order: the same pictures,
// byte for byte, as the makers called one after another. The costliest start first (`cost`,
// one a maker, such as the pixels it makes; none: in order), so that the longest is not left
// to the end. `spare`: cores left to the process's other work (see raster::SideBySide).
// Returns when all are made.
std::vector<std::vector<Image>> MakeSideBySide(const std::vector<std::function<std::vector<Image>()>>& makers,
                                               const std::vector<long long>& cost = {}, int spare = 0);

}  // namespace gb::art
