// The GL ES 2.0 renderer: sprites and text are recorded during the frame and drawn at
// EndFrame, quads batched while they share a texture and a shader program.
//
// What keeps a frame cheap on a software rasteriser (and a phone's battery):
// - Three programs, chosen per batch: a plain one (texture times tint) for most sprites, one
//   that also greys, and the full one with the fills only for sprites that are partly filled.
// - Pictures up to kAtlasMaxSide on a side (but a tall narrow one that would open a shelf for
//   itself) share atlas pages, first on a shelf close to their height, then on one up to twice
//   it, then on a new shelf (with a one-texel border copied
//   from the picture's edge so that filtering matches a texture of its own), so a board of
//   bubbles and the overlay's icons draw in a handful of batches. A page that has taken no new
//   picture for a second is cut down to the rows it holds.
// - A picture goes up to the GPU only when a frame first draws it: the first frame waits only
//   for what it shows, and the pictures of screens not shown yet (the badge screen, the game
//   over, the gun's weapons, dialogs) take no texture. Until then, from the second frame on, they
//   are packed a band at a time after each frame (differences from the left neighbour,
//   deflated: about a fifth), and inflated when first drawn. (In the browser, which would pay
//   seconds for the deflating, they go up a few at a time after each frame instead.)
//   GB_PACK_WAITING=0 leaves them waiting as they are (for comparisons).
// - Nothing drawn before the last opaque sprite that covers the whole view is drawn at all.
// - Only what changed is drawn again. The frame is drawn into an off-screen picture of the view
//   that keeps its pixels from one frame to the next; this frame's quads are compared with the
//   last frame's, and only the bounds of those that came, went or changed (a moved, shown,
//   hidden or recoloured sprite: its old and its new bounds) are drawn again, scissored, with
//   every quad that reaches into them. The picture is then copied onto the drawable whole, so
//   the drawable's own contents after a swap do not matter: by the driver's framebuffer copy
//   where the context has one (GL ES 3, GL 3), from a picture whose texels are in the window's
//   order, which a software rasteriser does as a copy of memory; else as one textured quad with
//   blending off.
//   A frame whose damage covers most of the view, or whose view or clear colour changed, is
//   drawn whole into it. GB_DAMAGE_TINT=1 in the environment tints the areas drawn again;
//   GB_PARTIAL_REDRAW=0 draws the whole view every frame instead, GB_DRIVER_COPY=0 draws the
//   picture onto the drawable as a quad (both for comparisons).
// - Under a dimmer over the whole view (a dialog's, the badge-won screen's), the layers under it
//   are kept in a second picture, itself drawn again only where they changed: where only what
//   lies over the dimmer changes (turning halos), the damage is a copy of that picture and the
//   layers over it (copied by the driver, in one format, where it copies). Made only where it
//   shades less, freed when a few seconds go unused.
// - A camera shake (EndWorld with a shift) moves the whole world at once: the picture then keeps
//   the world where it rests, drawn again only where it changed, and goes onto the drawable moved
//   by the shake in whole pixels; the strips the move leaves bare are drawn from the world's
//   quads, and the overlay over it all. A shake costs a copy of the view, not every layer.
// - Where there is no such picture (no framebuffer objects, a view reaching outside the
//   drawable, or SetPartialRedraw(false)), the whole view is drawn each frame, and the leading
//   run of the frame that is the same as in the frame before (the sky, the board's back, ...) is
//   copied out of the frame into one opaque picture once; later frames that start with the same
//   run draw that picture with blending off instead of the run.
//
// Textures are stored with premultiplied alpha (converted on upload) and blended with
// (ONE, ONE_MINUS_SRC_ALPHA). For the straight-alpha pictures the game hands in this looks the
// same as straight blending, but linear filtering no longer pulls the colour of transparent
// pixels into the edges, so scaled sprites and text keep clean outlines.
// Functions are loaded through SDL_GL_GetProcAddress; only the ES 2.0 subset is used (GLSL
// #version 100 on ES, #version 110 on a desktop compatibility context with the same body).
#define GL_GLES_PROTOTYPES 0
#include <SDL.h>
#include <SDL_opengles2.h>
#include <SDL_ttf.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <unordered_map>

#include "platform/log.h"
#include "platform/packed.h"
#include "platform/renderer.h"
#include "platform/startup_timing.h"

namespace gb {
namespace {

// ------------------------------------------------------------------ GL functions

#define GB_GL_FUNCTIONS(X)                                    \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                    \
  X(PFNGLATTACHSHADERPROC, AttachShader)                      \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)          \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                          \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)  \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)          \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)      \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                        \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)            \
  X(PFNGLBUFFERDATAPROC, BufferData)                          \
  X(PFNGLCLEARPROC, Clear)                                    \
  X(PFNGLCLEARCOLORPROC, ClearColor)                          \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                    \
  X(PFNGLCOPYTEXSUBIMAGE2DPROC, CopyTexSubImage2D)            \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                    \
  X(PFNGLCREATESHADERPROC, CreateShader)                      \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                    \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                    \
  X(PFNGLDELETESHADERPROC, DeleteShader)                      \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                  \
  X(PFNGLDISABLEPROC, Disable)                                \
  X(PFNGLDRAWELEMENTSPROC, DrawElements)                      \
  X(PFNGLENABLEPROC, Enable)                                  \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
  X(PFNGLFINISHPROC, Finish)                                  \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                          \
  X(PFNGLGENTEXTURESPROC, GenTextures)                        \
  X(PFNGLGETERRORPROC, GetError)                              \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                        \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)            \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                      \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)              \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                        \
  X(PFNGLGETSTRINGPROC, GetString)                            \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)          \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                        \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                        \
  X(PFNGLREADPIXELSPROC, ReadPixels)                          \
  X(PFNGLSCISSORPROC, Scissor)                                \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                      \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                          \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                    \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                    \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                            \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                            \
  X(PFNGLUNIFORM2FPROC, Uniform2f)                            \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                          \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)        \
  X(PFNGLVIEWPORTPROC, Viewport)

struct Gl {
#define GB_GL_MEMBER(type, name) type name = nullptr;
  GB_GL_FUNCTIONS(GB_GL_MEMBER)
#undef GB_GL_MEMBER

  // Loads every function; false with the name of the first missing one in *missing.
  bool Load(std::string* missing) {
#define GB_GL_LOAD(type, name)                                        \
  {                                                                   \
    void* p = SDL_GL_GetProcAddress("gl" #name);                      \
    if (!p) {                                                         \
      *missing = "gl" #name;                                          \
      return false;                                                   \
    }                                                                 \
    static_assert(sizeof(p) == sizeof(name));                         \
    std::memcpy(&name, &p, sizeof(p));                                \
  }
    GB_GL_FUNCTIONS(GB_GL_LOAD)
#undef GB_GL_LOAD
    return true;
  }

  // Not in ES 2.0: the copy of one framebuffer's pixels into another (ES 3.0, desktop GL 3.0 or
  // ARB_framebuffer_object); null where the context has none.
  using BlitFramebufferProc = void(GL_APIENTRYP)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield,
                                                 GLenum);
  BlitFramebufferProc BlitFramebuffer = nullptr;
  void LoadBlit(const char* version, bool es) {
#ifndef __EMSCRIPTEN__  // a browser's WebGL 1 has none, and its page draws what it is given anyway
    int major = 0;
    if (version) std::sscanf(version + (es ? 9 : 0), " %d", &major);
    if (major >= 3 || (!es && SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object")))
      if (void* p = SDL_GL_GetProcAddress("glBlitFramebuffer")) std::memcpy(&BlitFramebuffer, &p, sizeof(p));
#else
    (void)version, (void)es;
#endif
  }
};

#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif
#ifndef GL_READ_FRAMEBUFFER
#define GL_READ_FRAMEBUFFER 0x8CA8
#define GL_DRAW_FRAMEBUFFER 0x8CA9
#endif

// ------------------------------------------------------------------ the shaders

// Per-vertex: position in viewport pixels, texture uv, position on the quad (0..1 from the
// top-left, for fills), premultiplied tint, and (fill method, fill amount, grayscale).
// Every program takes the same vertices; the plain ones ignore what they do not use.
const char* const kVertexBody = R"(
attribute vec2 aPos;
attribute vec2 aUv;
attribute vec2 aLocal;
attribute vec4 aTint;
attribute vec3 aParams;
uniform vec2 uViewSize;
uniform float uFlipY;
varying vec2 vUv;
varying vec2 vLocal;
varying vec4 vTint;
varying vec3 vParams;
void main() {
  vUv = aUv;
  vLocal = aLocal;
  vTint = aTint;
  vParams = aParams;
  gl_Position = vec4(aPos.x / uViewSize.x * 2.0 - 1.0, uFlipY * (1.0 - aPos.y / uViewSize.y * 2.0), 0.0, 1.0);
}
)";

// Texture times tint: most sprites and text.
const char* const kPlainVertexBody = R"(
attribute vec2 aPos;
attribute vec2 aUv;
attribute vec4 aTint;
uniform vec2 uViewSize;
uniform float uFlipY;
varying vec2 vUv;
varying vec4 vTint;
void main() {
  vUv = aUv;
  vTint = aTint;
  gl_Position = vec4(aPos.x / uViewSize.x * 2.0 - 1.0, uFlipY * (1.0 - aPos.y / uViewSize.y * 2.0), 0.0, 1.0);
}
)";

const char* const kPlainFragmentBody = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D uTex;
varying vec2 vUv;
varying vec4 vTint;
void main() {
  gl_FragColor = texture2D(uTex, vUv) * vTint;
}
)";

// The kept picture of the frame's leading run, texel for texel: a plain copy.
const char* const kCopyVertexBody = R"(
attribute vec2 aPos;
attribute vec2 aUv;
uniform vec2 uViewSize;
uniform float uFlipY;
varying vec2 vUv;
void main() {
  vUv = aUv;
  gl_Position = vec4(aPos.x / uViewSize.x * 2.0 - 1.0, uFlipY * (1.0 - aPos.y / uViewSize.y * 2.0), 0.0, 1.0);
}
)";

const char* const kCopyFragmentBody = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D uTex;
varying vec2 vUv;
void main() {
  gl_FragColor = texture2D(uTex, vUv);
}
)";

// A flat colour (the plain quads: dimmers, flashes, bars): no texture to fetch, which is most
// of what a pixel costs a software rasteriser. Greying is done on the tint beforehand.
const char* const kSolidVertexBody = R"(
attribute vec2 aPos;
attribute vec4 aTint;
uniform vec2 uViewSize;
uniform float uFlipY;
varying vec4 vTint;
void main() {
  vTint = aTint;
  gl_Position = vec4(aPos.x / uViewSize.x * 2.0 - 1.0, uFlipY * (1.0 - aPos.y / uViewSize.y * 2.0), 0.0, 1.0);
}
)";

const char* const kSolidFragmentBody = R"(
#ifdef GL_ES
precision mediump float;
#endif
varying vec4 vTint;
void main() {
  gl_FragColor = vTint;
}
)";

// The same, mixed towards its luminance by the grayscale strength.
const char* const kGreyVertexBody = R"(
attribute vec2 aPos;
attribute vec2 aUv;
attribute vec4 aTint;
attribute vec3 aParams;
uniform vec2 uViewSize;
uniform float uFlipY;
varying vec2 vUv;
varying vec4 vTint;
varying float vGray;
void main() {
  vUv = aUv;
  vTint = aTint;
  vGray = aParams.z;
  gl_Position = vec4(aPos.x / uViewSize.x * 2.0 - 1.0, uFlipY * (1.0 - aPos.y / uViewSize.y * 2.0), 0.0, 1.0);
}
)";

const char* const kGreyFragmentBody = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D uTex;
varying vec2 vUv;
varying vec4 vTint;
varying float vGray;
void main() {
  vec4 c = texture2D(uTex, vUv) * vTint;
  float lum = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  c.rgb = mix(c.rgb, vec3(lum), vGray);
  gl_FragColor = c;
}
)";

// Everything: grayscale and the partial fills.
const char* const kFullFragmentBody = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D uTex;
varying vec2 vUv;
varying vec2 vLocal;
varying vec4 vTint;
varying vec3 vParams;
void main() {
  vec4 c = texture2D(uTex, vUv) * vTint;
  float lum = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  c.rgb = mix(c.rgb, vec3(lum), vParams.z);
  float method = vParams.x;
  float amount = vParams.y;
  float shown = 1.0;
  if (method > 0.5) {
    if (amount <= 0.0) {
      shown = 0.0;
    } else if (method < 1.5) {
      shown = step(vLocal.x, amount);
    } else if (method < 2.5) {
      shown = step(1.0 - vLocal.y, amount);
    } else if (amount < 1.0) {
      // Clockwise from the top: 0 straight up, a quarter turn at the right edge.
      float a = atan(vLocal.x - 0.5, 0.5 - vLocal.y);
      if (a < 0.0) a += 6.2831853;
      shown = step(a, amount * 6.2831853);
    }
  }
  gl_FragColor = c * shown;
}
)";

enum Attrib : GLuint { kPos = 0, kUv, kLocal, kTint, kParams };
enum Program : int { kPlain = 0, kGrey, kFull, kCopy, kSolid, kPrograms };

struct Vertex {
  float x, y, u, v, lx, ly, r, g, b, a, method, amount, gray;
};

constexpr int kMaxQuads = 2048;             // per draw call (16-bit indices)
constexpr size_t kTextCacheSize = 256;      // rendered strings kept as textures
constexpr size_t kFontCacheSize = 12;       // open font sizes
constexpr int kMaxFontPixels = 384;         // larger text is rendered at this size and scaled
constexpr double kUploadMsPerFrame = 1.5;   // waiting pictures packed (or uploaded) after a frame
#ifdef __EMSCRIPTEN__
constexpr bool kPackWaiting = false;  // uploaded after the first frame, as they come
#else
constexpr bool kPackWaiting = true;   // packed on the CPU until a frame draws them
#endif
// A page is cut down to what it holds once no picture has been put on it for this many frames
// (a screen coming in puts its pictures up over a few frames).
constexpr int kCutAfterFrames = 60;
constexpr int kAtlasMaxSide = 340;          // larger pictures get a texture of their own
constexpr int kAtlasPage = 1024;            // side of an atlas page (or the GPU's limit)
// A leading run is kept as one picture only when it covers at least this many views: below
// that, drawing the picture costs about as much as drawing the run.
constexpr float kCompositeMinViews = 1.25f;
// A leading run is kept once it has stood still this many frames: an element that changes
// every few frames (a blinking label) stays out of the kept picture, instead of being kept and
// then making the whole view be drawn again each time it changes.
constexpr int kStillFrames = 15;
// The picture under a dimmer is freed once this many frames in a row have not used it.
constexpr int kUnderKeptFrames = 180;
// The part of a view that the picture under a dimmer must save in a frame to be made.
constexpr double kUnderMinGainViews = 0.05;
// What the driver's framebuffer copy of the view onto the drawable costs, in views shaded: a
// software rasteriser copies the rows as memory (0.3 ms against 6 ms for the view drawn as a
// picture, 720x1152 under Mesa's llvmpipe).
constexpr double kDriverCopyViews = 0.1;

float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// Premultiplies straight-alpha RGBA bytes where they are (an opaque texel stays as it is).
void Premultiply(std::vector<std::uint8_t>& rgba) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 127) / 255);
  }
}

// The premultiplied picture inside a one-texel border that repeats its edge texels.
std::vector<std::uint8_t> WithBorder(int w, int h, const std::vector<std::uint8_t>& pm) {
  const int bw = w + 2, bh = h + 2;
  std::vector<std::uint8_t> out(static_cast<size_t>(bw) * bh * 4);
  for (int y = 0; y < bh; ++y) {
    const int sy = std::clamp(y - 1, 0, h - 1);
    for (int x = 0; x < bw; ++x) {
      const int sx = std::clamp(x - 1, 0, w - 1);
      std::memcpy(&out[(static_cast<size_t>(y) * bw + x) * 4], &pm[(static_cast<size_t>(sy) * w + sx) * 4], 4);
    }
  }
  return out;
}

constexpr int kGrid = 32;          // cells a side of a large picture's ink grid
constexpr int kGridMinSide = 256;  // pictures at least this large on both sides get one

// Which cells of the picture hold a texel that is not fully transparent, or any such texel
// within one texel of the cell (linear filtering reads that far); empty when all do.
std::vector<bool> InkGrid(const Image& img) {
  if (img.width < kGridMinSide || img.height < kGridMinSide) return {};
  std::vector<bool> ink(static_cast<size_t>(kGrid) * kGrid, false);
  auto edge = [](int cell, int size) { return (cell * size + kGrid - 1) / kGrid; };  // first texel of a cell
  bool all = true;
  for (int cy = 0; cy < kGrid; ++cy) {
    const int y0 = std::max(0, edge(cy, img.height) - 1), y1 = std::min(img.height, edge(cy + 1, img.height) + 1);
    for (int cx = 0; cx < kGrid; ++cx) {
      const int x0 = std::max(0, edge(cx, img.width) - 1), x1 = std::min(img.width, edge(cx + 1, img.width) + 1);
      bool inked = false;
      for (int y = y0; y < y1 && !inked; ++y) {
        const std::uint8_t* row = &img.rgba[(static_cast<size_t>(y) * img.width + x0) * 4 + 3];
        for (int x = x0; x < x1; ++x, row += 4) {
          if (*row != 0) {
            inked = true;
            break;
          }
        }
      }
      ink[static_cast<size_t>(cy) * kGrid + cx] = inked;
      all = all && inked;
    }
  }
  if (all) return {};
  return ink;
}

bool OneColour(const std::vector<std::uint8_t>& rgba) {
  if (rgba.size() < 4) return false;
  for (size_t i = 4; i < rgba.size(); i += 4)
    if (std::memcmp(&rgba[i], &rgba[0], 4) != 0) return false;
  return true;
}

bool AllOpaque(const std::vector<std::uint8_t>& rgba) {
  for (size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 255) return false;
  return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else if (c != '\r') {
      lines.back() += c;
    }
  }
  return lines;
}

struct TextKey {
  std::string text;
  int size;
  int align;  // 0 left, 1 centre, 2 right: how lines of different widths line up
  bool operator==(const TextKey&) const = default;
};
struct TextKeyHash {
  size_t operator()(const TextKey& k) const {
    return std::hash<std::string>()(k.text) ^ (static_cast<size_t>(k.size) * 0x9E3779B97F4A7C15ull) ^
           (static_cast<size_t>(k.align) << 20);
  }
};

// One quad of the frame, resolved to its GL texture and the part of it the quad shows.
struct Quad {
  GLuint tex = 0;
  Vec2 corners[4];
  Vec2 uv0, uv1;             // in the GL texture (an atlas page: the picture's part of it)
  float r = 1, g = 1, b = 1, a = 1;  // premultiplied tint
  float method = 0, amount = 1, gray = 0;
  bool coversView = false;   // opaque and over every pixel of the view
  bool copy = false;         // the kept picture: drawn texel for texel
  bool solid = false;        // a picture of one colour: its tint alone
  bool operator==(const Quad& o) const {
    return tex == o.tex && std::equal(std::begin(corners), std::end(corners), std::begin(o.corners)) &&
           uv0 == o.uv0 && uv1 == o.uv1 && r == o.r && g == o.g && b == o.b && a == o.a && method == o.method &&
           amount == o.amount && gray == o.gray && solid == o.solid;
  }
  Program program() const {
    return copy ? kCopy : method > 0.5f ? kFull : solid ? kSolid : (gray > 0 ? kGrey : kPlain);
  }
};

// Whether point p is inside (or on the edge of) the convex quad c, wound either way.
bool InsideQuad(const Vec2 c[4], Vec2 p) {
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    const Vec2 a = c[i], b = c[(i + 1) % 4];
    const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (cross == 0) continue;
    const int s = cross > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return true;
}

// The quad's bounding box: its least and greatest corner.
struct Box { float x0, y0, x1, y1; };
Box BoxOf(const Quad& q) {
  Box b{q.corners[0].x, q.corners[0].y, q.corners[0].x, q.corners[0].y};
  for (const Vec2& c : q.corners) {
    b.x0 = std::min(b.x0, c.x);
    b.x1 = std::max(b.x1, c.x);
    b.y0 = std::min(b.y0, c.y);
    b.y1 = std::max(b.y1, c.y);
  }
  return b;
}

// The area of the quad's bounding box inside a w x h view.
float AreaInView(const Quad& q, float w, float h) {
  const auto [x0, y0, x1, y1] = BoxOf(q);
  return std::max(0.0f, std::min(x1, w) - std::max(x0, 0.0f)) * std::max(0.0f, std::min(y1, h) - std::max(y0, 0.0f));
}

// About the area of the quad inside a w x h view: its own area, or less where its bounding box
// leaves the view.
float ShadedArea(const Quad& q, float w, float h) {
  float twice = 0;  // the shoelace formula over the four corners
  for (int i = 0; i < 4; ++i) {
    const Vec2 a = q.corners[i], b = q.corners[(i + 1) % 4];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::min(std::fabs(twice) * 0.5f, AreaInView(q, w, h));
}

// A view-pixel rectangle, origin top-left, right and bottom exclusive.
struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  long area() const { return empty() ? 0 : static_cast<long>(x1 - x0) * (y1 - y0); }
  Rect Union(const Rect& o) const {
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  bool Touches(const Rect& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

// The pixels a quad can touch in a w x h view: its bounding box widened by a pixel (linear
// filtering and the rasteriser's rounding), clipped to the view.
Rect Bounds(const Quad& q, int w, int h) {
  const auto [x0, y0, x1, y1] = BoxOf(q);
  auto clampTo = [](float v, int hi) { return static_cast<int>(std::clamp(v, -1.0f, static_cast<float>(hi) + 1)); };
  Rect r{clampTo(std::floor(x0) - 1, w), clampTo(std::floor(y0) - 1, h), clampTo(std::ceil(x1) + 1, w),
         clampTo(std::ceil(y1) + 1, h)};
  r.x0 = std::max(r.x0, 0);
  r.y0 = std::max(r.y0, 0);
  r.x1 = std::min(r.x1, w);
  r.y1 = std::min(r.y1, h);
  return r;
}

// Where a frame can be cut in two at its last translucent quad over the whole view (a dimmer
// over the world), when the layers under the cut add up to enough to be worth a picture of their
// own; 0 when nowhere. A dimmer that stands as it stood in the `last` frame goes into that
// picture, under whatever lies over it (the award's turning halos); one that is fading in or out
// stays over it, so that each of its frames is the picture's copy and the dimmer, not every
// layer under it drawn again.
size_t UnderSplit(std::vector<Quad>::const_iterator first, size_t shown, const std::vector<Quad>& last, int w, int h) {
  for (size_t i = shown; i-- > 1;) {
    const Quad& q = first[static_cast<std::ptrdiff_t>(i)];
    const Rect b = Bounds(q, w, h);
    if (q.coversView || b.x0 > 0 || b.y0 > 0 || b.x1 < w || b.y1 < h) continue;
    const bool still = std::find(last.begin(), last.end(), q) != last.end();
    const size_t cut = still ? i + 1 : i;
    if (cut >= shown) return 0;
    float area = 0;
    for (size_t k = 0; k < cut; ++k) area += AreaInView(first[static_cast<std::ptrdiff_t>(k)], static_cast<float>(w), static_cast<float>(h));
    return area >= kCompositeMinViews * static_cast<float>(w) * static_cast<float>(h) ? cut : 0;
  }
  return 0;
}

size_t QuadHash(const Quad& q) {
  size_t h = std::hash<GLuint>()(q.tex);
  auto mix = [&h](float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    h = (h ^ bits) * 0x100000001B3ull;
  };
  for (const Vec2& c : q.corners) {
    mix(c.x);
    mix(c.y);
  }
  mix(q.uv0.x);
  mix(q.uv0.y);
  mix(q.r);
  mix(q.a);
  return h;
}

// The areas where `now` differs from `before`: the bounds of every quad that is not part of a
// run the two lists share in order (matched greedily, each quad of `now` with the next equal one
// of `before`). Outside them every pixel is made of the same quads in the same order, so it is
// as it was. Quads of `before` whose texture was released since count as gone. At most
// kMaxDamage rectangles: the closest ones are merged.
constexpr int kMaxDamage = 6;
std::vector<Rect> Damage(const std::vector<Quad>& before, std::vector<Quad>::const_iterator first,
                         std::vector<Quad>::const_iterator last, const std::vector<GLuint>& released, int w, int h) {
  std::unordered_map<size_t, std::vector<size_t>> at;
  for (size_t i = 0; i < before.size(); ++i) {
    if (std::find(released.begin(), released.end(), before[i].tex) != released.end()) continue;
    at[QuadHash(before[i])].push_back(i);
  }
  std::vector<bool> kept(before.size(), false);
  std::vector<Rect> rects;
  auto add = [&](Rect r) {
    if (r.empty()) return;
    for (Rect& o : rects) {
      if (o.Touches(r)) {
        o = o.Union(r);
        return;
      }
    }
    rects.push_back(r);
  };
  size_t next = 0;  // the first quad of `before` that may still be matched
  for (auto it = first; it != last; ++it) {
    bool matched = false;
    if (auto found = at.find(QuadHash(*it)); found != at.end()) {
      for (size_t i : found->second) {
        if (i < next || !(before[i] == *it)) continue;
        kept[i] = true;
        next = i + 1;
        matched = true;
        break;
      }
    }
    if (!matched) add(Bounds(*it, w, h));
  }
  for (size_t i = 0; i < before.size(); ++i)
    if (!kept[i]) add(Bounds(before[i], w, h));
  // Merge touching rectangles, then the pair that grows least, until few enough are left.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < rects.size() && !merged; ++i)
      for (size_t j = i + 1; j < rects.size() && !merged; ++j)
        if (rects[i].Touches(rects[j]) || rects.size() > static_cast<size_t>(kMaxDamage)) {
          long best = -1;
          size_t bi = i, bj = j;
          if (!rects[i].Touches(rects[j])) {
            for (size_t a = 0; a < rects.size(); ++a)
              for (size_t b = a + 1; b < rects.size(); ++b) {
                const long grow = rects[a].Union(rects[b]).area() - rects[a].area() - rects[b].area();
                if (best < 0 || grow < best) best = grow, bi = a, bj = b;
              }
          }
          rects[bi] = rects[bi].Union(rects[bj]);
          rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
          merged = true;
        }
  }
  return rects;
}

// ------------------------------------------------------------------ the renderer

class GlRenderer final : public Renderer {
 public:
  GlRenderer(std::function<void()> makeCurrent, std::string fontPath)
      : makeCurrent_(std::move(makeCurrent)), fontPath_(std::move(fontPath)) {}
  ~GlRenderer() override;

  bool Init(std::string* error);

  TextureId CreateTexture(const Image& image, bool smooth) override { return Create(Image(image), smooth); }
  TextureId CreateTexture(Image&& image, bool smooth) override { return Create(std::move(image), smooth); }
  void DestroyTexture(TextureId) override;
  Vec2 TextSize(const std::string& text, float pixelHeight) override;
  void BeginFrame(int drawW, int drawH, ViewRect view, Color clear, Color bars) override;
  void DrawSprite(const SpriteDraw&) override;
  void DrawText(const TextDraw&) override;
  void EndWorld(Vec2 shift) override;
  void EndFrame() override;
  bool ReadPixels(Image& out) override;
  int drawCalls() const override { return drawCalls_; }
  FrameStats frameStats() const override { return stats_; }
  TextureMemory textureMemory() const override;
  void Finish() override {
    if (!ready_) return;
    MakeCurrent();
    gl_.Finish();
  }
  void SetPartialRedraw(bool on) override {
    partial_ = on;
    targetFresh_ = false;
    under_.fresh = false;
  }
  void SetDriverCopy(bool on) override { driverCopy_ = on; }

 private:
  // A picture: its GL texture (its own, or an atlas page) and where in it the picture lies.
  struct Tex {
    GLuint name = 0;
    int w = 0, h = 0;
    Vec2 uv0{0, 0}, uv1{1, 1};
    bool opaque = false;
    bool inAtlas = false;
    bool pending = false;  // made but not yet on the GPU: uploaded when first drawn
    // One colour in every texel (premultiplied): drawn as that colour, with no texture.
    bool flat = false;
    float flatColor[4] = {1, 1, 1, 1};
    // Large pictures that are mostly transparent (the board's frame): which cells of a
    // kGrid x kGrid grid hold any ink; empty when every cell does (or the picture is small).
    std::vector<bool> inked;
  };
  static Tex OwnTexture(GLuint name, int w, int h) {
    Tex t;
    t.name = name;
    t.w = w;
    t.h = h;
    return t;
  }
  struct TextEntry { TextKey key; Tex tex; };
  struct Shelf { int y, h, x; };
  // `height`: the rows the page's texture has (the atlas's side, or fewer once cut down to what
  // the page holds).
  struct Page {
    GLuint name = 0;
    bool smooth = true;
    int nextY = 0, height = 0;
    bool cut = false;
    int lastPlaced = 0;  // the frame count when a picture last went onto it
    std::vector<Shelf> shelves;
    size_t filled = 0;
  };

  void MakeCurrent() { if (makeCurrent_) makeCurrent_(); }
  GLuint Compile(GLenum type, const std::string& source, std::string* error);
  bool Link(Program p, const std::string& header, const char* vertex, const char* fragment, std::string* error);
  GLuint Upload(int w, int h, const std::uint8_t* premultiplied, bool smooth);
  bool PlaceInAtlas(int w, int h, const std::vector<std::uint8_t>& pm, bool smooth, Tex* out);
  void SetupState();
  void AddQuad(const Tex& tex, const Vec2 corners[4], Vec2 uvMin, Vec2 uvMax, Color tint, FillMethod fill,
               float amount, float gray);
  void PushQuad(const Quad& q);
  Program Usable(Program p);
  void Flush();
  void DrawComposite();
  void KeepComposite(std::vector<Quad>::const_iterator begin, std::vector<Quad>::const_iterator end);
  void ForgetComposite();
  struct Target;
  bool EnsureTarget();
  bool EnsureUnder();
  bool MakeViewTarget(Target& t, bool asDrawable = false);
  void FreeTarget(Target& t);
  GLuint ViewPicture(GLenum format, int w, int h, GLint internalFormat = 0);
  void DrawChanged(std::vector<Quad>::const_iterator first, size_t shown, std::vector<Rect> rects, size_t under,
                   const std::vector<Rect>& underRects);
  void DrawShaken(std::vector<Quad>::const_iterator first, size_t world, size_t shown);
  enum class Fill { None, Clear, Under };
  void DrawIn(const Rect& r, Fill fill, std::vector<Quad>::const_iterator from, std::vector<Quad>::const_iterator to);
  void DrawFrame(std::vector<Quad>::const_iterator first, size_t shown);
  void TintRedrawn(const std::vector<Rect>& rects);
  void DrawCopy(GLuint tex, Vec2 uv0, Vec2 uv1, Vec2 offset = Vec2(0));
  bool CopyUnder(const Rect& r);
  void RestoreDrawable();
  bool BlitTarget(int dx = 0, int dy = 0);
  bool DriverCopies() const { return gl_.BlitFramebuffer && !blitFailed_ && driverCopy_; }
  void SetFlipY(float flip);
  void ReleaseTexture(GLuint name);
  TextureId Create(Image image, bool smooth);
  void Realize(std::uint32_t id, Tex& tex);
  void UploadWaiting(double budgetMs);
  void PackWaiting(double budgetMs);
  void CutPages();
  void LogOnce(const std::string& what, const std::string& line);

  void InitFont();
  TTF_Font* Font(int size);
  static int FontSizeFor(float pixelHeight);
  const Tex* TextTexture(const TextKey& key);

  std::function<void()> makeCurrent_;
  Gl gl_;
  bool ready_ = false;
  GLuint programs_[kPrograms] = {};
  bool linkTried_[kPrograms] = {};
  std::string shaderHeader_;
  GLint uViewSize_[kPrograms] = {-1, -1, -1, -1, -1};
  // -1 while drawing into the off-screen picture: its rows are then top first, as the
  // drawable's are in the driver, so that a quad covers and samples exactly the same pixels.
  GLint uFlipY_[kPrograms] = {-1, -1, -1, -1, -1};
  float flipY_ = 1;
  GLuint vbo_ = 0, ibo_ = 0;
  Tex white_;
  GLint maxTextureSize_ = 2048;
  int atlasSide_ = kAtlasPage;

  std::unordered_map<std::uint32_t, Tex> textures_;
  // Pictures made but not uploaded yet, so that start-up pays only for what its first frame
  // shows. `image` holds the texels until the picture is packed whole (then it is empty);
  // `waitingOrder_` the ids still to pack (or, in the browser, to upload), in the order made.
  struct Waiting {
    Image image;
    bool smooth;
    PackedPicture packed;
  };
  std::unordered_map<std::uint32_t, Waiting> waiting_;
  std::vector<std::uint32_t> waitingOrder_;
  int framesEnded_ = 0;
  // What the first frame cost the renderer, noted in the start-up report: its drawing calls
  // from start to end, and of them the pictures first drawn in it, put on the GPU then (their
  // texels premultiplied on the CPU, then the driver's upload calls).
  struct FirstFrameCost {
    double prepareMs = 0, driverMs = 0;
    int pictures = 0;
    size_t bytes = 0;
    std::chrono::steady_clock::time_point began;  // the first frame's start
  };
  FirstFrameCost firstFrame_;
  std::vector<Page> pages_;
  std::uint32_t nextId_ = 1;

  std::vector<Quad> frame_;    // this frame's quads, in call order
  std::vector<Quad> before_;   // the last frame's, from its first drawn quad on
  // runAge_[k]: for how many frames in a row the first k + 1 quads were those of the frame
  // before (0: they changed in this one).
  std::vector<int> runAge_;
  std::vector<Vertex> verts_;
  GLuint batchTex_ = 0;
  Program batchProgram_ = kPlain;
  std::vector<GLuint> deleteAfterFrame_;  // textures freed while the frame still used them

  // The leading run kept as one opaque picture of the view (rows bottom first, as GL reads).
  struct Composite {
    GLuint tex = 0;
    int w = 0, h = 0;            // the texture's size
    int viewW = 0, viewH = 0;    // the view it was copied from
    std::vector<Quad> run;       // empty: nothing kept
    float clear[3] = {0, 0, 0};  // the colour under the run
  } composite_;

  // The off-screen picture of the view that keeps its pixels between frames (drawing only what
  // changed); `fresh` while it holds the last frame, drawn with `shown_`'s quads.
  struct Target {
    GLuint fbo = 0, tex = 0;
    int w = 0, h = 0;
  } target_;
  bool packWaiting_ = true;  // GB_PACK_WAITING=0: pictures wait as they are (for comparisons)
  bool partial_ = true, targetFailed_ = false, targetFresh_ = false, tintRedrawn_ = false, blitFailed_ = false,
       driverCopy_ = true;
  // The frame under its last translucent layer over the whole view (a dimmer), kept as a picture
  // of its own and drawn again only where it changed: where only what lies over the dimmer
  // changes (the badge-won screen's turning halos), the damage takes a copy of this picture
  // instead of every layer under it. `shown`: the quads it holds; freed when long unused.
  struct Under {
    Target pic;
    bool fresh = false;
    std::vector<Quad> shown;
    float clear[3] = {-1, -1, -1};
    int unused = 0;
    int idle = 0;  // frames in a row it has been used without saving much
    bool asTarget = false;  // in the off-screen picture's format (copied into it by the driver)
  } under_;
  GLint defaultFbo_ = 0;
  bool es_ = false;  // a GL ES context (else desktop GL's compatibility profile)
  std::vector<Quad> shown_;           // the last frame's quads, from its first drawn one on
  // The world's end in this frame's quads (EndWorld; kNoWorld when not said) and the shake it
  // is shown moved by; whether the off-screen picture holds only the resting world (after a
  // shaken frame) rather than the whole frame.
  static constexpr size_t kNoWorld = static_cast<size_t>(-1);
  size_t worldEnd_ = kNoWorld;
  Vec2 shift_{0};
  bool targetWorldOnly_ = false;
  float shownClear_[3] = {-1, -1, -1};
  int shownW_ = 0, shownH_ = 0;
  std::vector<GLuint> released_;      // texture names released since the last frame

  bool inFrame_ = false, frameDrawn_ = false, frameSkipped_ = false;
  int drawH_ = 0;
  ViewRect view_, scissor_;  // scissor_: the view clipped to the drawable, GL origin top-left
  float clearRgb_[3] = {0, 0, 0}, barsRgb_[3] = {0, 0, 0};
  int drawW_ = 0;
  int drawCalls_ = 0;
  FrameStats stats_;

  std::vector<std::string> loggedOnce_;

  // Text: the font file in memory, fonts per pixel size, and a small LRU of rendered strings.
  std::string fontPath_;
  std::vector<char> fontData_;
  bool ttfInit_ = false, fontOk_ = false;
  struct SizedFont { int size; TTF_Font* font; };
  std::list<SizedFont> fonts_;  // most recently used first
  std::list<TextEntry> textLru_;  // most recently used first
  std::unordered_map<TextKey, std::list<TextEntry>::iterator, TextKeyHash> textIndex_;
};

void GlRenderer::LogOnce(const std::string& what, const std::string& line) {
  if (std::find(loggedOnce_.begin(), loggedOnce_.end(), what) != loggedOnce_.end()) return;
  loggedOnce_.push_back(what);
  LogLine(line);
}

GLuint GlRenderer::Compile(GLenum type, const std::string& source, std::string* error) {
  GLuint s = gl_.CreateShader(type);
  const char* src = source.c_str();
  gl_.ShaderSource(s, 1, &src, nullptr);
  gl_.CompileShader(s);
  GLint ok = 0;
  gl_.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl_.GetShaderInfoLog(s, sizeof(log), nullptr, log);
    *error = std::string("renderer: the ") + (type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
             " shader does not compile: " + log;
    gl_.DeleteShader(s);
    return 0;
  }
  return s;
}

bool GlRenderer::Link(Program p, const std::string& header, const char* vertex, const char* fragment,
                      std::string* error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, header + vertex, error);
  if (!vs) return false;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, header + fragment, error);
  if (!fs) {
    gl_.DeleteShader(vs);
    return false;
  }
  GLuint program = gl_.CreateProgram();
  programs_[p] = program;
  gl_.AttachShader(program, vs);
  gl_.AttachShader(program, fs);
  gl_.BindAttribLocation(program, kPos, "aPos");
  gl_.BindAttribLocation(program, kUv, "aUv");
  gl_.BindAttribLocation(program, kLocal, "aLocal");
  gl_.BindAttribLocation(program, kTint, "aTint");
  gl_.BindAttribLocation(program, kParams, "aParams");
  gl_.LinkProgram(program);
  gl_.DeleteShader(vs);
  gl_.DeleteShader(fs);
  GLint linked = 0;
  gl_.GetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    char log[1024] = {};
    gl_.GetProgramInfoLog(program, sizeof(log), nullptr, log);
    *error = std::string("renderer: the sprite shader does not link: ") + log;
    gl_.DeleteProgram(program);
    programs_[p] = 0;
    return false;
  }
  uViewSize_[p] = gl_.GetUniformLocation(program, "uViewSize");
  uFlipY_[p] = gl_.GetUniformLocation(program, "uFlipY");
  gl_.UseProgram(program);
  gl_.Uniform1i(gl_.GetUniformLocation(program, "uTex"), 0);
  return true;
}

bool GlRenderer::Init(std::string* error) {
  MakeCurrent();
  std::string missing;
  if (!gl_.Load(&missing)) {
    *error = "renderer: the GL function " + missing + " is not available";
    return false;
  }
  const char* version = reinterpret_cast<const char*>(gl_.GetString(GL_VERSION));
  const bool es = version && std::strncmp(version, "OpenGL ES", 9) == 0;
  es_ = es;
  shaderHeader_ = es ? "#version 100\n" : "#version 110\n";
  gl_.LoadBlit(version, es);
  // The others are linked when a frame first needs them (start-up is shorter without).
  if (!Link(kPlain, shaderHeader_, kPlainVertexBody, kPlainFragmentBody, error)) return false;
  StartupMark("shaders");

  gl_.GenBuffers(1, &vbo_);
  gl_.GenBuffers(1, &ibo_);
  std::vector<GLushort> indices(static_cast<size_t>(kMaxQuads) * 6);
  for (int q = 0; q < kMaxQuads; ++q) {
    const GLushort b = static_cast<GLushort>(q * 4);
    const GLushort quad[6] = {b, static_cast<GLushort>(b + 1), static_cast<GLushort>(b + 2),
                              b, static_cast<GLushort>(b + 2), static_cast<GLushort>(b + 3)};
    std::copy(std::begin(quad), std::end(quad), indices.begin() + q * 6);
  }
  gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
                 indices.data(), GL_STATIC_DRAW);
  gl_.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
  gl_.GetIntegerv(GL_FRAMEBUFFER_BINDING, &defaultFbo_);  // not 0 everywhere
  if (const char* tint = SDL_getenv("GB_DAMAGE_TINT")) tintRedrawn_ = *tint && std::strcmp(tint, "0") != 0;
  if (const char* partial = SDL_getenv("GB_PARTIAL_REDRAW")) partial_ = std::strcmp(partial, "0") != 0;
  if (const char* copy = SDL_getenv("GB_DRIVER_COPY")) driverCopy_ = std::strcmp(copy, "0") != 0;
  if (const char* pack = SDL_getenv("GB_PACK_WAITING")) packWaiting_ = std::strcmp(pack, "0") != 0;
  atlasSide_ = std::min<int>(kAtlasPage, maxTextureSize_);

  // Plain quads are drawn by the flat-colour program, which samples nothing; the white picture
  // stands in where that program cannot be had, and for a partly filled plain quad. A texture of
  // its own: in the atlas it took a whole page of unfiltered pictures (4 MB) for 64 bytes.
  const std::vector<std::uint8_t> white(4 * 4 * 4, 255);
  white_ = OwnTexture(Upload(4, 4, white.data(), false), 4, 4);
  white_.opaque = true;
  verts_.reserve(static_cast<size_t>(kMaxQuads) * 4);

  if (GLenum e = gl_.GetError(); e != GL_NO_ERROR) {
    *error = "renderer: GL error " + std::to_string(e) + " while setting up";
    return false;
  }
  ready_ = true;
  InitFont();
  StartupMark("font");
  return true;
}

GlRenderer::~GlRenderer() {
  for (SizedFont& f : fonts_) TTF_CloseFont(f.font);
  fonts_.clear();
  if (ttfInit_) TTF_Quit();
  if (!gl_.DeleteTextures) return;  // the GL functions never loaded: nothing was made
  MakeCurrent();
  for (auto& [id, tex] : textures_)
    if (!tex.inAtlas) gl_.DeleteTextures(1, &tex.name);
  for (Page& p : pages_) gl_.DeleteTextures(1, &p.name);
  for (TextEntry& e : textLru_) gl_.DeleteTextures(1, &e.tex.name);
  for (GLuint name : deleteAfterFrame_) gl_.DeleteTextures(1, &name);
  if (white_.name && !white_.inAtlas) gl_.DeleteTextures(1, &white_.name);
  if (composite_.tex) gl_.DeleteTextures(1, &composite_.tex);
  if (target_.tex) gl_.DeleteTextures(1, &target_.tex);
  if (target_.fbo) gl_.DeleteFramebuffers(1, &target_.fbo);
  if (under_.pic.tex) gl_.DeleteTextures(1, &under_.pic.tex);
  if (under_.pic.fbo) gl_.DeleteFramebuffers(1, &under_.pic.fbo);
  if (vbo_) gl_.DeleteBuffers(1, &vbo_);
  if (ibo_) gl_.DeleteBuffers(1, &ibo_);
  for (GLuint p : programs_)
    if (p) gl_.DeleteProgram(p);
}

// ------------------------------------------------------------------ textures

GLuint GlRenderer::Upload(int w, int h, const std::uint8_t* premultiplied, bool smooth) {
  GLuint name = 0;
  gl_.GenTextures(1, &name);
  gl_.BindTexture(GL_TEXTURE_2D, name);
  gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // ES 2.0 allows textures of any size only without mipmaps and with clamped edges.
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, premultiplied);
  batchTex_ = 0;  // the binding changed: the next batch binds its texture again
  return name;
}

// Shelf packing: a picture goes onto the first shelf of its height class with room left, or
// onto a new shelf, or onto a new page. Space of destroyed pictures is not reused (the art is
// made once at start-up).
bool GlRenderer::PlaceInAtlas(int w, int h, const std::vector<std::uint8_t>& pm, bool smooth, Tex* out) {
  const int bw = w + 2, bh = h + 2;
  if (bw > atlasSide_ || bh > atlasSide_ || w > kAtlasMaxSide || h > kAtlasMaxSide) return false;
  Page* page = nullptr;
  Shelf* shelf = nullptr;
  for (Page& p : pages_) {
    if (p.smooth != smooth) continue;
    for (Shelf& s : p.shelves) {
      if (s.h >= bh && s.h <= bh + bh / 4 + 2 && atlasSide_ - s.x >= bw) {
        page = &p;
        shelf = &s;
        break;
      }
    }
    if (shelf) break;
  }
  // Pictures come as screens first draw them, not sorted by height: a shelf up to twice the
  // picture's height with room left takes it before a new shelf takes a page's rows.
  for (Page& p : pages_) {
    if (shelf) break;
    if (p.smooth != smooth) continue;
    for (Shelf& s : p.shelves) {
      if (s.h >= bh && s.h <= 2 * bh + 2 && atlasSide_ - s.x >= bw) {
        page = &p;
        shelf = &s;
        break;
      }
    }
  }
  // A tall narrow picture would open a shelf of its height across the whole page for itself
  // (a 64x256 one: 1 MB of rows for 64 KB): it gets a texture of its own instead.
  if (!shelf && h > kAtlasMaxSide / 2 && w * 3 < h) return false;
  for (Page& p : pages_) {
    if (shelf) break;
    if (p.smooth != smooth) continue;
    if (p.nextY + bh <= p.height) {
      p.shelves.push_back({p.nextY, bh, 0});
      p.nextY += bh;
      page = &p;
      shelf = &p.shelves.back();
      break;
    }
  }
  if (!shelf) {
    Page p;
    p.smooth = smooth;
    p.name = Upload(atlasSide_, atlasSide_, nullptr, smooth);
    p.height = atlasSide_;
    p.shelves.push_back({0, bh, 0});
    p.nextY = bh;
    pages_.push_back(std::move(p));
    page = &pages_.back();
    shelf = &page->shelves.back();
  }
  const int x = shelf->x, y = shelf->y;
  shelf->x += bw;
  page->filled += static_cast<size_t>(bw) * bh * 4;
  page->lastPlaced = framesEnded_;
  const std::vector<std::uint8_t> bordered = WithBorder(w, h, pm);
  gl_.BindTexture(GL_TEXTURE_2D, page->name);
  gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl_.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, bw, bh, GL_RGBA, GL_UNSIGNED_BYTE, bordered.data());
  batchTex_ = 0;
  const float side = static_cast<float>(atlasSide_), rows = static_cast<float>(page->height);
  out->name = page->name;
  out->w = w;
  out->h = h;
  out->uv0 = Vec2(static_cast<float>(x + 1) / side, static_cast<float>(y + 1) / rows);
  out->uv1 = Vec2(static_cast<float>(x + 1 + w) / side, static_cast<float>(y + 1 + h) / rows);
  out->inAtlas = true;
  return true;
}

TextureId GlRenderer::Create(Image image, bool smooth) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    LogLine("renderer: cannot make a texture from a " + std::to_string(image.width) + "x" +
            std::to_string(image.height) + " image with " + std::to_string(image.rgba.size()) + " bytes");
    return {};
  }
  if (!ready_) return {};
  if (image.width > maxTextureSize_ || image.height > maxTextureSize_) {
    LogLine("renderer: a " + std::to_string(image.width) + "x" + std::to_string(image.height) +
            " texture is larger than this GPU allows (" + std::to_string(maxTextureSize_) + ")");
    return {};
  }
  Tex tex;
  tex.w = image.width;
  tex.h = image.height;
  tex.pending = true;
  const std::uint32_t id = nextId_++;
  textures_[id] = tex;
  waiting_.emplace(id, Waiting{std::move(image), smooth, {}});  // all else waits for the upload
  waitingOrder_.push_back(id);
  return TextureId{id};
}

// Puts a waiting picture on the GPU: into an atlas page, or a texture of its own.
void GlRenderer::Realize(std::uint32_t id, Tex& tex) {
  auto it = waiting_.find(id);
  if (it == waiting_.end()) return;
  using Ms = std::chrono::duration<double, std::milli>;
  const auto t0 = std::chrono::steady_clock::now();
  Image image = std::move(it->second.image);
  const bool smooth = it->second.smooth;
  const bool unpacked = image.rgba.empty();
  if (unpacked && !UnpackPicture(it->second.packed, image)) {
    // Cannot happen short of the memory going bad; the picture keeps its size, drawn clear.
    LogOnce("unpack", "renderer: a packed picture could not be inflated; it is drawn transparent");
    image = Image(tex.w, tex.h);
  }
  waiting_.erase(it);
  MakeCurrent();
  const auto tInflated = std::chrono::steady_clock::now();
  Premultiply(image.rgba);  // the picture is the renderer's own now: its texels are premultiplied in place
  const std::vector<std::uint8_t>& pm = image.rgba;
  const auto t1 = std::chrono::steady_clock::now();
  if (!PlaceInAtlas(image.width, image.height, pm, smooth, &tex))
    tex = OwnTexture(Upload(image.width, image.height, pm.data(), smooth), image.width, image.height);
  if (framesEnded_ == 0) {
    const auto t2 = std::chrono::steady_clock::now();
    firstFrame_.prepareMs += Ms(t1 - t0).count();
    firstFrame_.driverMs += Ms(t2 - t1).count();  // the border is made here too, for atlas pictures
    ++firstFrame_.pictures;
    firstFrame_.bytes += image.rgba.size();
  }
  if (inFrame_) {
    ++stats_.firstDrawn;
    stats_.firstDrawnUnpacked += unpacked ? 1 : 0;
    stats_.firstDrawnMs += static_cast<float>(Ms(std::chrono::steady_clock::now() - t0).count());
    stats_.firstDrawnInflateMs += static_cast<float>(Ms(tInflated - t0).count());
  }
  tex.opaque = AllOpaque(image.rgba);
  if (!tex.opaque && !tex.inAtlas) tex.inked = InkGrid(image);
  tex.flat = OneColour(image.rgba);
  if (tex.flat)
    for (int c = 0; c < 4; ++c) tex.flatColor[c] = static_cast<float>(pm[static_cast<size_t>(c)]) / 255.0f;
  tex.pending = false;
}

// Uploads waiting pictures, oldest first, for about `budgetMs` (at least one).
void GlRenderer::UploadWaiting(double budgetMs) {
  if (waiting_.empty()) {
    waitingOrder_.clear();
    CutPages();  // a page made since for a picture first drawn at once
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  size_t done = 0;
  for (; done < waitingOrder_.size(); ++done) {
    if (done > 0 && std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >= budgetMs)
      break;
    const std::uint32_t id = waitingOrder_[done];
    auto t = textures_.find(id);
    if (t != textures_.end() && t->second.pending) Realize(id, t->second);
  }
  waitingOrder_.erase(waitingOrder_.begin(), waitingOrder_.begin() + static_cast<std::ptrdiff_t>(done));
  if (waiting_.empty()) CutPages();
#ifdef __GLIBC__
  // Every picture is on the GPU: the megabytes their pixels took on the CPU go back to the
  // system instead of staying with the allocator.
  if (waiting_.empty()) malloc_trim(0);
#endif
}

// Packs the waiting pictures' texels, oldest first, a band at a time for about `budgetMs` (at
// least one band); a picture packed whole lets its texels go. A drawn one was taken out of the
// queue when it went up (its id is then skipped).
void GlRenderer::PackWaiting(double budgetMs) {
  CutPages();  // pages that have taken nothing new for a while
  if (waitingOrder_.empty()) return;
  const auto start = std::chrono::steady_clock::now();
  bool first = true;
  size_t done = 0;
  for (; done < waitingOrder_.size(); ++done) {
    auto w = waiting_.find(waitingOrder_[done]);
    if (w == waiting_.end() || w->second.image.rgba.empty()) continue;  // drawn since, or destroyed
    Waiting& pic = w->second;
    bool more = true;
    while (more) {
      if (!first && std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >= budgetMs)
        break;
      first = false;
      more = PackNextBand(pic.image, pic.packed);
      if (!more && !pic.packed.done()) break;  // the deflate failed: the picture stays as it is
    }
    if (more) break;  // the budget is spent; this picture goes on at the next frame
    if (pic.packed.done()) pic.image = Image();
  }
  waitingOrder_.erase(waitingOrder_.begin(), waitingOrder_.begin() + static_cast<std::ptrdiff_t>(done));
#ifdef __GLIBC__
  // Every picture is packed: the megabytes their texels took go back to the system instead of
  // staying with the allocator.
  if (waitingOrder_.empty()) malloc_trim(0);
#endif
}

// Each atlas page that has taken no new picture for kCutAfterFrames frames is cut down to the
// rows its shelves take (a page made whole took the atlas's side in rows): its texels are copied
// into a texture of that height and the pictures on it are pointed there. A page cut once keeps its
// height; a picture made later that finds no room goes on another page.
void GlRenderer::CutPages() {
  bool cutAny = false;
  for (Page& p : pages_) {
    if (p.cut || framesEnded_ - p.lastPlaced < kCutAfterFrames) continue;
    p.cut = true;
    const int rows = std::max(p.nextY, 1);
    if (rows * 8 > p.height * 7) continue;  // nearly full: not worth a copy
    GLuint fbo = 0;
    gl_.GenFramebuffers(1, &fbo);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, p.name, 0);
    if (gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      gl_.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(defaultFbo_));
      gl_.DeleteFramebuffers(1, &fbo);
      continue;  // the page stays as it is
    }
    const GLuint cut = Upload(atlasSide_, rows, nullptr, p.smooth);
    gl_.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, atlasSide_, rows);  // rows as uploaded
    gl_.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(defaultFbo_));
    gl_.DeleteFramebuffers(1, &fbo);
    const float before = static_cast<float>(p.height), after = static_cast<float>(rows);
    auto move = [&](GLuint& name, Vec2& uv0, Vec2& uv1) {
      if (name != p.name) return;
      name = cut;
      uv0.y = std::round(uv0.y * before) / after;
      uv1.y = std::round(uv1.y * before) / after;
    };
    for (auto& [id, tex] : textures_)
      if (tex.inAtlas) move(tex.name, tex.uv0, tex.uv1);
    // The quads kept from earlier frames, so that what stood still still counts as still (the
    // kept picture drawn from the page before the cut is within a step of one drawn after it).
    for (std::vector<Quad>* list : {&before_, &shown_, &composite_.run, &under_.shown})
      for (Quad& q : *list) move(q.tex, q.uv0, q.uv1);
    gl_.DeleteTextures(1, &p.name);
    p.name = cut;
    p.height = rows;
    cutAny = true;
  }
  while (gl_.GetError() != GL_NO_ERROR) {
  }
  if (!cutAny) return;
  batchTex_ = 0;
  // The pictures of the view were drawn from the pages before the cut, which may round a
  // filtered texel one step apart: the next frame is drawn whole.
  targetFresh_ = false;
  under_.fresh = false;
}

TextureMemory GlRenderer::textureMemory() const {
  TextureMemory m;
  for (const Page& p : pages_) {
    ++m.pages;
    m.atlasPages += static_cast<size_t>(atlasSide_) * p.height * 4;
    m.atlasFilled += p.filled;
  }
  for (const auto& [id, tex] : textures_)
    if (!tex.inAtlas && !tex.pending) m.ownTextures += static_cast<size_t>(tex.w) * tex.h * 4;
  if (white_.name && !white_.inAtlas) m.ownTextures += static_cast<size_t>(white_.w) * white_.h * 4;
  if (composite_.tex) m.keptPicture = static_cast<size_t>(composite_.w) * composite_.h * 4;
  if (target_.tex) m.keptPicture += static_cast<size_t>(target_.w) * target_.h * 4;
  if (under_.pic.tex) m.keptPicture += static_cast<size_t>(under_.pic.w) * under_.pic.h * 4;
  for (const TextEntry& e : textLru_) m.text += static_cast<size_t>(e.tex.w) * e.tex.h * 4;
  for (const auto& [id, w] : waiting_) {
    const size_t packed = w.packed.bytes();
    m.waiting += w.image.rgba.capacity() + packed;
    ++m.waitingPictures;
    if (w.image.rgba.empty()) {
      m.waitingPacked += packed;
      ++m.waitingPackedPictures;
    }
  }
  return m;
}

void GlRenderer::ReleaseTexture(GLuint name) {
  ForgetComposite();  // a GL name may come back for another picture
  released_.push_back(name);
  if (inFrame_) {
    deleteAfterFrame_.push_back(name);  // quads of this frame still draw with it
  } else {
    gl_.DeleteTextures(1, &name);
    if (name == batchTex_) batchTex_ = 0;
  }
}

void GlRenderer::DestroyTexture(TextureId id) {
  auto it = textures_.find(id.id);
  if (it == textures_.end()) return;
  if (it->second.pending) {
    waiting_.erase(it->first);  // never uploaded: nothing to free on the GPU
    textures_.erase(it);
    return;
  }
  MakeCurrent();
  if (!it->second.inAtlas) ReleaseTexture(it->second.name);
  textures_.erase(it);
}

// ------------------------------------------------------------------ frames

void GlRenderer::SetupState() {
  gl_.Disable(GL_DEPTH_TEST);
  gl_.Disable(GL_CULL_FACE);  // mirrored sprites wind the other way
  gl_.Disable(GL_DITHER);
  gl_.Enable(GL_BLEND);
  gl_.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl_.ActiveTexture(GL_TEXTURE0);
  gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_);
  gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  const GLsizei stride = sizeof(Vertex);
  auto at = [](size_t floats) { return reinterpret_cast<const void*>(floats * sizeof(float)); };
  gl_.VertexAttribPointer(kPos, 2, GL_FLOAT, GL_FALSE, stride, at(0));
  gl_.VertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, stride, at(2));
  gl_.VertexAttribPointer(kLocal, 2, GL_FLOAT, GL_FALSE, stride, at(4));
  gl_.VertexAttribPointer(kTint, 4, GL_FLOAT, GL_FALSE, stride, at(6));
  gl_.VertexAttribPointer(kParams, 3, GL_FLOAT, GL_FALSE, stride, at(10));
  for (GLuint a : {kPos, kUv, kLocal, kTint, kParams}) gl_.EnableVertexAttribArray(a);
  batchTex_ = 0;
}

void GlRenderer::BeginFrame(int drawW, int drawH, ViewRect view, Color clear, Color bars) {
  if (framesEnded_ == 0) firstFrame_.began = std::chrono::steady_clock::now();
  drawCalls_ = 0;
  stats_ = FrameStats{};
  frame_.clear();
  worldEnd_ = kNoWorld;
  shift_ = Vec2(0);
  verts_.clear();
  frameDrawn_ = false;
  inFrame_ = true;
  frameSkipped_ = !ready_ || drawW <= 0 || drawH <= 0;
  if (frameSkipped_) {
    if (ready_) LogOnce("drawable", "renderer: nothing drawn on a " + std::to_string(drawW) + "x" +
                                        std::to_string(drawH) + " drawable");
    return;
  }
  MakeCurrent();
  if (view.w <= 0 || view.h <= 0) {
    LogOnce("view", "renderer: an empty view (" + std::to_string(view.w) + "x" + std::to_string(view.h) +
                        ") was given; drawing over the whole drawable");
    view = ViewRect{0, 0, drawW, drawH};
  }
  const int x0 = std::clamp(view.x, 0, drawW), y0 = std::clamp(view.y, 0, drawH);
  const int x1 = std::clamp(view.x + view.w, 0, drawW), y1 = std::clamp(view.y + view.h, 0, drawH);
  view_ = view;
  scissor_ = ViewRect{x0, y0, x1 - x0, y1 - y0};
  drawH_ = drawH;

  drawW_ = drawW;
  barsRgb_[0] = Clamp01(bars.r);
  barsRgb_[1] = Clamp01(bars.g);
  barsRgb_[2] = Clamp01(bars.b);
  SetupState();
  gl_.Disable(GL_SCISSOR_TEST);
  if (scissor_.w <= 0 || scissor_.h <= 0) {
    gl_.Viewport(0, 0, drawW, drawH);
    gl_.ClearColor(barsRgb_[0], barsRgb_[1], barsRgb_[2], 1.0f);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    LogOnce("offscreen view", "renderer: the view lies outside the drawable; nothing drawn");
    frameSkipped_ = true;
    return;
  }
  // The viewport keeps quads inside the view; the scissor also keeps the clears there, so it is
  // needed only where the view does not fill the drawable (a software rasteriser takes faster
  // paths without it).
  if (scissor_ != ViewRect{0, 0, drawW, drawH}) {
    gl_.Enable(GL_SCISSOR_TEST);
    gl_.Scissor(scissor_.x, drawH - scissor_.y - scissor_.h, scissor_.w, scissor_.h);
  }
  // A translucent clear colour shows the bars colour through it.
  const float a = Clamp01(clear.a);
  auto over = [a](float c, float b) { return Clamp01(c) * a + Clamp01(b) * (1 - a); };
  clearRgb_[0] = over(clear.r, bars.r);
  clearRgb_[1] = over(clear.g, bars.g);
  clearRgb_[2] = over(clear.b, bars.b);
  gl_.Viewport(view.x, drawH - view.y - view.h, view.w, view.h);
  for (int p = 0; p < kPrograms; ++p) {
    if (!programs_[p]) continue;
    gl_.UseProgram(programs_[p]);
    gl_.Uniform2f(uViewSize_[p], static_cast<float>(view.w), static_cast<float>(view.h));
    gl_.Uniform1f(uFlipY_[p], 1.0f);
  }
  flipY_ = 1;
  gl_.UseProgram(programs_[kPlain]);
  batchProgram_ = kPlain;
}

void GlRenderer::AddQuad(const Tex& tex, const Vec2 corners[4], Vec2 uvMin, Vec2 uvMax, Color tint,
                         FillMethod fill, float amount, float gray) {
  Quad q;
  q.tex = tex.name;
  std::copy(corners, corners + 4, q.corners);
  const float a = Clamp01(tint.a);
  if (a <= 0) return;  // invisible
  q.r = Clamp01(tint.r) * a;
  q.g = Clamp01(tint.g) * a;
  q.b = Clamp01(tint.b) * a;
  q.a = a;
  const float amt = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 1.0f;
  if (fill != FillMethod::None && amt <= 0) return;  // nothing of it shown
  if (fill != FillMethod::None && amt < 1) {
    q.method = static_cast<float>(static_cast<int>(fill));
    q.amount = amt;
  }
  q.gray = Clamp01(gray);
  if ((&tex == &white_ || tex.flat) && q.method == 0) {
    // A picture of one colour is that colour times the tint; its grey is the grey of that
    // (premultiplied, as the shaders grey).
    q.solid = true;
    if (tex.flat) {
      q.r *= tex.flatColor[0];
      q.g *= tex.flatColor[1];
      q.b *= tex.flatColor[2];
      q.a *= tex.flatColor[3];
    }
    const float lum = 0.299f * q.r + 0.587f * q.g + 0.114f * q.b;
    q.r += (lum - q.r) * q.gray;
    q.g += (lum - q.g) * q.gray;
    q.b += (lum - q.b) * q.gray;
    q.gray = 0;
  }
  // Atlas pictures have only their own part: uvs stay inside it, as clamping would keep them.
  const Vec2 size = tex.uv1 - tex.uv0;
  const Vec2 u0 = glm::clamp(uvMin, Vec2(0), Vec2(1)), u1 = glm::clamp(uvMax, Vec2(0), Vec2(1));
  q.uv0 = tex.inAtlas ? tex.uv0 + u0 * size : uvMin;
  q.uv1 = tex.inAtlas ? tex.uv0 + u1 * size : uvMax;
  if (q.solid) {  // the renderer's own white, where a program without a texture cannot be had
    q.tex = white_.name;
    q.uv0 = q.uv1 = white_.uv0 + (white_.uv1 - white_.uv0) * 0.5f;
  }
  if (tex.opaque && a >= 1 && q.method == 0) {
    const float w = static_cast<float>(view_.w), h = static_cast<float>(view_.h);
    q.coversView = InsideQuad(q.corners, {0, 0}) && InsideQuad(q.corners, {w, 0}) && InsideQuad(q.corners, {w, h}) &&
                   InsideQuad(q.corners, {0, h});
  }
  // A mostly transparent picture shown whole, unfilled: only its inked cells are drawn, one quad
  // per run of inked cells in a row (the rest would only shade transparent texels).
  if (!tex.inked.empty() && q.method == 0 && uvMin == Vec2(0, 0) && uvMax == Vec2(1, 1)) {
    auto at = [&](float s, float t) {  // a point of the quad, (0,0) top-left .. (1,1) bottom-right
      const Vec2 top = corners[0] + (corners[1] - corners[0]) * s, bottom = corners[3] + (corners[2] - corners[3]) * s;
      return top + (bottom - top) * t;
    };
    for (int cy = 0; cy < kGrid; ++cy) {
      for (int cx = 0; cx < kGrid;) {
        if (!tex.inked[static_cast<size_t>(cy * kGrid + cx)]) {
          ++cx;
          continue;
        }
        int end = cx;
        while (end < kGrid && tex.inked[static_cast<size_t>(cy * kGrid + end)]) ++end;
        // Cell edges on the picture's texel grid, as InkGrid counted them.
        auto edge = [](int cell, int size) {
          return static_cast<float>((cell * size + kGrid - 1) / kGrid) / static_cast<float>(size);
        };
        const float s0 = edge(cx, tex.w), s1 = edge(end, tex.w), t0 = edge(cy, tex.h), t1 = edge(cy + 1, tex.h);
        Quad part = q;
        part.coversView = false;
        part.corners[0] = at(s0, t0);
        part.corners[1] = at(s1, t0);
        part.corners[2] = at(s1, t1);
        part.corners[3] = at(s0, t1);
        part.uv0 = {s0, t0};
        part.uv1 = {s1, t1};
        frame_.push_back(part);
        cx = end;
      }
    }
    return;
  }
  frame_.push_back(q);
}

// The program, linked now if this is its first use; one that does not link is stood in for
// by the full program (which also greys) or the plain one (fills then show whole).
Program GlRenderer::Usable(Program p) {
  if (programs_[p]) return p;
  if (!linkTried_[p]) {
    linkTried_[p] = true;
    Flush();  // linking binds the new program: what is waiting is drawn with its own first
    std::string error;
    static const char* const kSources[kPrograms][2] = {
        {kPlainVertexBody, kPlainFragmentBody}, {kGreyVertexBody, kGreyFragmentBody},
        {kVertexBody, kFullFragmentBody},       {kCopyVertexBody, kCopyFragmentBody},
        {kSolidVertexBody, kSolidFragmentBody}};
    if (Link(p, shaderHeader_, kSources[p][0], kSources[p][1], &error)) {
      gl_.Uniform2f(uViewSize_[p], static_cast<float>(view_.w), static_cast<float>(view_.h));
      gl_.Uniform1f(uFlipY_[p], flipY_);
      batchProgram_ = p;
      return p;
    }
    LogLine(error + "; drawing without it");
    gl_.UseProgram(programs_[batchProgram_]);
  }
  return p == kGrey ? Usable(kFull) : kPlain;
}

void GlRenderer::PushQuad(const Quad& q) {
  const Program p = Usable(q.program());
  if (q.tex != batchTex_ || p != batchProgram_ || verts_.size() >= static_cast<size_t>(kMaxQuads) * 4) {
    Flush();
    if (q.tex != batchTex_) gl_.BindTexture(GL_TEXTURE_2D, q.tex);
    if (p != batchProgram_) gl_.UseProgram(programs_[p]);
    batchTex_ = q.tex;
    batchProgram_ = p;
  }
  const float w = static_cast<float>(view_.w), h = static_cast<float>(view_.h);
  const float views = w > 0 && h > 0 ? ShadedArea(q, w, h) / (w * h) : 0;
  float* const shaded[kPrograms] = {&stats_.fillPlain, &stats_.fillGrey, &stats_.fillFull, &stats_.fillCopy,
                                    &stats_.fillSolid};
  *shaded[p] += views;
  const Vec2 uv[4] = {{q.uv0.x, q.uv0.y}, {q.uv1.x, q.uv0.y}, {q.uv1.x, q.uv1.y}, {q.uv0.x, q.uv1.y}};
  const Vec2 local[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i)
    verts_.push_back({q.corners[i].x, q.corners[i].y, uv[i].x, uv[i].y, local[i].x, local[i].y, q.r, q.g, q.b, q.a,
                      q.method, q.amount, q.gray});
}

void GlRenderer::Flush() {
  if (verts_.empty()) return;
  gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts_.size() * sizeof(Vertex)), verts_.data(),
                 GL_STREAM_DRAW);
  gl_.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(verts_.size() / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
  ++stats_.batches;
  verts_.clear();
}

void GlRenderer::DrawSprite(const SpriteDraw& d) {
  ++drawCalls_;
  if (!inFrame_ || frameSkipped_) return;
  for (const Vec2& c : d.corners) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) {
      LogOnce("corners", "renderer: a sprite with corners that are not numbers was skipped");
      return;
    }
  }
  const Tex* tex = &white_;
  if (d.texture.valid()) {
    auto it = textures_.find(d.texture.id);
    if (it == textures_.end()) {
      LogOnce("texture " + std::to_string(d.texture.id),
              "renderer: texture " + std::to_string(d.texture.id) + " does not exist; its sprites are skipped");
      return;
    }
    if (it->second.pending) Realize(it->first, it->second);
    tex = &it->second;
  }
  AddQuad(*tex, d.corners, tex == &white_ ? Vec2(0.5f) : d.uvMin, tex == &white_ ? Vec2(0.5f) : d.uvMax, d.tint,
          d.fill, d.fillAmount, d.grayscale);
}

// The kept picture of the leading run, over the whole view, with blending off.
void GlRenderer::DrawComposite() {
  // Rows are bottom first, as GL copied them.
  DrawCopy(composite_.tex, {0, static_cast<float>(view_.h) / static_cast<float>(composite_.h)},
           {static_cast<float>(view_.w) / static_cast<float>(composite_.w), 0});
  ++stats_.compositeDrawn;
}

// An empty picture of w x h texels drawn texel for texel (nearest, clamped), left bound.
GLuint GlRenderer::ViewPicture(GLenum format, int w, int h, GLint internalFormat) {
  GLuint tex = 0;
  gl_.GenTextures(1, &tex);
  gl_.BindTexture(GL_TEXTURE_2D, tex);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl_.TexImage2D(GL_TEXTURE_2D, 0, internalFormat ? internalFormat : static_cast<GLint>(format), w, h, 0, format,
                 GL_UNSIGNED_BYTE, nullptr);
  return tex;
}

// Copies the view as it is now (the run just drawn) into the composite picture.
void GlRenderer::KeepComposite(std::vector<Quad>::const_iterator begin, std::vector<Quad>::const_iterator end) {
  Flush();
  if (!composite_.tex || composite_.w < view_.w || composite_.h < view_.h) {
    if (composite_.tex) gl_.DeleteTextures(1, &composite_.tex);
    composite_.w = view_.w;
    composite_.h = view_.h;
    // RGB, as the drawable has no alpha: GL ES (and so WebGL) refuses to copy an RGB
    // framebuffer into an RGBA texture, which left the kept picture black in a browser.
    composite_.tex = ViewPicture(GL_RGB, composite_.w, composite_.h);
  } else {
    gl_.BindTexture(GL_TEXTURE_2D, composite_.tex);
  }
  batchTex_ = composite_.tex;
  gl_.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, view_.x, drawH_ - view_.y - view_.h, view_.w, view_.h);
  composite_.viewW = view_.w;
  composite_.viewH = view_.h;
  composite_.run.assign(begin, end);
  std::copy(std::begin(clearRgb_), std::end(clearRgb_), composite_.clear);
  ++stats_.compositeKept;
}

void GlRenderer::ForgetComposite() {
  composite_.run.clear();
  before_.clear();
}

// The off-screen picture of the view, made (again) for this view's size; false where the GPU
// cannot draw into one (then the whole view is drawn on the drawable each frame).
bool GlRenderer::EnsureTarget() {
  if (targetFailed_) return false;
  if (target_.fbo && target_.w == view_.w && target_.h == view_.h) return true;
  targetFresh_ = false;
  if (gl_.BlitFramebuffer && MakeViewTarget(target_, true)) return true;
  if (MakeViewTarget(target_)) return true;
  LogOnce("target", "renderer: no off-screen picture of the view can be drawn into; the whole view is drawn each frame");
  targetFailed_ = true;
  return false;
}

// The picture of the frame under its last full-view layer, made (again) for this view's size.
bool GlRenderer::EnsureUnder() {
  under_.unused = 0;
  if (under_.pic.fbo && under_.pic.w == view_.w && under_.pic.h == view_.h) return true;
  under_.fresh = false;
  // In the off-screen picture's own format where the driver copies, so that its copy into that
  // picture is a copy of memory too.
  under_.asTarget = DriverCopies() && MakeViewTarget(under_.pic, true);
  return under_.asTarget || MakeViewTarget(under_.pic);
}

void GlRenderer::FreeTarget(Target& t) {
  if (t.tex) gl_.DeleteTextures(1, &t.tex);
  if (t.fbo) gl_.DeleteFramebuffers(1, &t.fbo);
  t = Target{};
}

// An RGBA picture of the view (what WebGL can always draw into) with a framebuffer to draw
// into it; false, and nothing made, where the GPU cannot. `asDrawable`: its texels in the
// order of a window's pixels in Mesa's X11 drivers and most others (blue first), so that the
// framebuffer copy onto the window is a copy of bytes, not a shader that swaps them (a view is
// then 6 ms a frame cheaper on a software rasteriser).
bool GlRenderer::MakeViewTarget(Target& t, bool asDrawable) {
  FreeTarget(t);
  constexpr GLint kRgba8 = 0x8058;  // desktop GL takes no BGRA as a texture's own format
  t.tex = asDrawable ? ViewPicture(GL_BGRA_EXT, view_.w, view_.h, es_ ? GL_BGRA_EXT : kRgba8)
                     : ViewPicture(GL_RGBA, view_.w, view_.h);
  batchTex_ = 0;
  gl_.GenFramebuffers(1, &t.fbo);
  gl_.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
  const bool complete = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl_.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(defaultFbo_));
  while (gl_.GetError() != GL_NO_ERROR) {
  }
  if (!complete) {
    FreeTarget(t);
    return false;
  }
  t.w = view_.w;
  t.h = view_.h;
  return true;
}

void GlRenderer::SetFlipY(float flip) {
  Flush();
  flipY_ = flip;
  for (int p = 0; p < kPrograms; ++p) {
    if (!programs_[p]) continue;
    gl_.UseProgram(programs_[p]);
    gl_.Uniform1f(uFlipY_[p], flip);
  }
  gl_.UseProgram(programs_[batchProgram_]);
}

// A picture over the whole view, texel for texel, with blending off.
void GlRenderer::DrawCopy(GLuint tex, Vec2 uv0, Vec2 uv1, Vec2 offset) {
  Flush();
  Quad q;
  q.tex = tex;
  const float w = static_cast<float>(view_.w), h = static_cast<float>(view_.h);
  q.corners[0] = offset + Vec2(0, 0);
  q.corners[1] = offset + Vec2(w, 0);
  q.corners[2] = offset + Vec2(w, h);
  q.corners[3] = offset + Vec2(0, h);
  q.uv0 = uv0;
  q.uv1 = uv1;
  q.copy = true;
  gl_.Disable(GL_BLEND);
  PushQuad(q);
  Flush();
  gl_.Enable(GL_BLEND);
}

// The picture under the dimmer copied into the off-screen picture within `r` by the driver's
// framebuffer copy (both pictures' rows top first, in one format: a copy of memory); false, with
// nothing done, where it cannot be (then it is drawn as a picture).
bool GlRenderer::CopyUnder(const Rect& r) {
  if (!under_.asTarget || !DriverCopies()) return false;
  Flush();
  gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, under_.pic.fbo);
  gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, target_.fbo);
  while (gl_.GetError() != GL_NO_ERROR) {
  }
  gl_.BlitFramebuffer(r.x0, r.y0, r.x1, r.y1, r.x0, r.y0, r.x1, r.y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  const GLenum e = gl_.GetError();
  gl_.BindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
  if (e != GL_NO_ERROR) {
    LogOnce("under copy", "renderer: copying the layers under the dimmer failed with GL error " + std::to_string(e) +
                              "; drawing them as a picture instead");
    under_.asTarget = false;
    return false;
  }
  return true;
}

// Back on the drawable, with the view's viewport and (where the view does not fill it) scissor.
void GlRenderer::RestoreDrawable() {
  gl_.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(defaultFbo_));
  gl_.Viewport(view_.x, drawH_ - view_.y - view_.h, view_.w, view_.h);
  if (scissor_ != ViewRect{0, 0, drawW_, drawH_}) {
    gl_.Enable(GL_SCISSOR_TEST);
    gl_.Scissor(scissor_.x, drawH_ - scissor_.y - scissor_.h, scissor_.w, scissor_.h);
  } else {
    gl_.Disable(GL_SCISSOR_TEST);
  }
}

// The off-screen picture copied onto the drawable's view by the driver's framebuffer copy, where
// the context has one: the picture's rows are top first, as the drawable's are in the driver,
// so the copy, turned over in GL's terms, is a plain copy of rows that a software rasteriser
// does as a memory copy. Moved by (dx, dy) view pixels, the part that stays inside the view.
// False, with nothing done, where there is none (or it failed once).
bool GlRenderer::BlitTarget(int dx, int dy) {
  if (!DriverCopies()) return false;
  Flush();
  const int w = view_.w, h = view_.h, top = drawH_ - view_.y;
  gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, target_.fbo);
  gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(defaultFbo_));
  gl_.Disable(GL_SCISSOR_TEST);
  while (gl_.GetError() != GL_NO_ERROR) {
  }
  // The picture's texels [x0, x1) x [y0, y1), rows top first, land (dx, dy) further on.
  const int x0 = std::max(0, -dx), x1 = std::min(w, w - dx), y0 = std::max(0, -dy), y1 = std::min(h, h - dy);
  if (x1 > x0 && y1 > y0)
    gl_.BlitFramebuffer(x0, y0, x1, y1, view_.x + x0 + dx, top - y0 - dy, view_.x + x1 + dx, top - y1 - dy,
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
  if (GLenum e = gl_.GetError(); e != GL_NO_ERROR) {
    LogLine("renderer: copying the frame onto the window failed with GL error " + std::to_string(e) +
            "; drawing it as a picture instead");
    blitFailed_ = true;
  }
  RestoreDrawable();
  stats_.copiedByDriver = blitFailed_ ? 0 : 1;
  return !blitFailed_;
}

// Within `r` of the off-screen picture being drawn (rows top first; no scissor for the whole view,
// where a software rasteriser takes its faster paths): first the clear colour, or the picture
// under the dimmer, or nothing (an opaque quad hides the view), then every quad of [from, to)
// that reaches into it.
void GlRenderer::DrawIn(const Rect& r, Fill fill, std::vector<Quad>::const_iterator from,
                        std::vector<Quad>::const_iterator to) {
  const int w = view_.w, h = view_.h;
  if (r.area() == static_cast<long>(w) * h) {
    gl_.Disable(GL_SCISSOR_TEST);
  } else {
    gl_.Enable(GL_SCISSOR_TEST);
    gl_.Scissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
  }
  if (fill == Fill::Clear) {
    gl_.ClearColor(clearRgb_[0], clearRgb_[1], clearRgb_[2], 1.0f);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
  } else if (fill == Fill::Under && !CopyUnder(r)) {
    DrawCopy(under_.pic.tex, {0, 0}, {1, 1});  // rows top first, as the target's
  }
  for (auto it = from; it != to; ++it) {
    const Rect b = Bounds(*it, w, h);
    if (!b.empty() && b.Touches(r)) PushQuad(*it);
  }
  Flush();
}

// Draws into the off-screen picture what changed since the last frame (all of it when the
// picture does not hold the last frame), then copies the picture onto the drawable. With
// `under` > 0 the first `under` quads come from the picture under the dimmer instead, itself
// drawn again first in `underRects`, where they changed.
void GlRenderer::DrawChanged(std::vector<Quad>::const_iterator first, size_t shown, std::vector<Rect> rects, size_t under,
                             const std::vector<Rect>& underRects) {
  const int w = view_.w, h = view_.h;
  const auto last = first + static_cast<std::ptrdiff_t>(shown);
  const bool clearUnder = !(shown > 0 && first->coversView);
  if (under > 0) {
    stats_.underKept = 1;
    Flush();
    gl_.BindFramebuffer(GL_FRAMEBUFFER, under_.pic.fbo);
    gl_.Viewport(0, 0, w, h);
    SetFlipY(-1);
    const auto end = first + static_cast<std::ptrdiff_t>(under);
    for (const Rect& r : under_.fresh ? underRects : std::vector<Rect>{Rect{0, 0, w, h}})
      DrawIn(r, clearUnder ? Fill::Clear : Fill::None, first, end);
    under_.fresh = true;
    under_.shown.assign(first, end);
    std::copy(clearRgb_, clearRgb_ + 3, under_.clear);
  } else {
    under_.fresh = false;
  }
  long area = 0;
  for (const Rect& r : rects) area += r.area();
  const long whole = static_cast<long>(w) * h;
  // The picture does not hold the last frame, or most of the view changed: drawn whole.
  if (!targetFresh_ || area * 4 > whole * 3) {
    rects.assign(1, Rect{0, 0, w, h});
    area = whole;
  }
  stats_.redrawn = static_cast<float>(static_cast<double>(area) / static_cast<double>(whole));
  stats_.redrawnRects = static_cast<int>(rects.size());
  Flush();
  gl_.BindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
  gl_.Viewport(0, 0, w, h);
  SetFlipY(-1);
  const auto top = first + static_cast<std::ptrdiff_t>(under);
  for (const Rect& r : rects) DrawIn(r, under > 0 ? Fill::Under : clearUnder ? Fill::Clear : Fill::None, top, last);
  targetFresh_ = true;
  SetFlipY(1);
  if (!BlitTarget()) {
    RestoreDrawable();
    DrawCopy(target_.tex, {0, 0}, {1, 1});  // the picture's rows are top first
  }
  TintRedrawn(rects);
}

// The areas drawn again, tinted on the drawable only (the picture keeps the true frame), where
// GB_DAMAGE_TINT asks for it.
void GlRenderer::TintRedrawn(const std::vector<Rect>& rects) {
  if (tintRedrawn_) {
    for (const Rect& r : rects) {
      Quad q;
      q.tex = white_.name;
      q.corners[0] = {static_cast<float>(r.x0), static_cast<float>(r.y0)};
      q.corners[1] = {static_cast<float>(r.x1), static_cast<float>(r.y0)};
      q.corners[2] = {static_cast<float>(r.x1), static_cast<float>(r.y1)};
      q.corners[3] = {static_cast<float>(r.x0), static_cast<float>(r.y1)};
      q.uv0 = q.uv1 = Vec2(0.5f);
      q.solid = true;
      q.r = 0.35f, q.g = 0, q.b = 0.35f, q.a = 0.35f;  // premultiplied magenta
      PushQuad(q);
    }
    Flush();
  }
}

void GlRenderer::EndWorld(Vec2 shift) {
  if (!inFrame_ || frameSkipped_) return;
  if (!std::isfinite(shift.x) || !std::isfinite(shift.y)) {
    LogOnce("shift", "renderer: a world shift that is not a number was taken as none");
    shift = Vec2(0);
  }
  worldEnd_ = frame_.size();
  shift_ = shift;
}

// A shaken frame, where the world's quads (the first `world` of the `shown`) are where it rests:
// the off-screen picture keeps the resting world alone and is drawn again only where it changed,
// as any frame is; it goes onto the drawable moved by the shake (in whole pixels), the strips
// that the move leaves bare are drawn from the world's quads moved alike, and the overlay is
// drawn over it all. A shake then costs a copy of the view and the overlay, not every layer.
void GlRenderer::DrawShaken(std::vector<Quad>::const_iterator first, size_t world, size_t shown) {
  const int w = view_.w, h = view_.h;
  const long whole = static_cast<long>(w) * h;
  const auto worldLast = first + static_cast<std::ptrdiff_t>(world);
  const bool comparable = targetFresh_ && targetWorldOnly_ && std::equal(shownClear_, shownClear_ + 3, clearRgb_) &&
                          shownW_ == w && shownH_ == h;
  std::vector<Rect> rects =
      comparable ? Damage(shown_, first, worldLast, released_, w, h) : std::vector<Rect>{Rect{0, 0, w, h}};
  long area = 0;
  for (const Rect& r : rects) area += r.area();
  if (area * 4 > whole * 3) {
    rects.assign(1, Rect{0, 0, w, h});
    area = whole;
  }
  const bool clearUnder = !(world > 0 && first->coversView);
  Flush();
  gl_.BindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
  gl_.Viewport(0, 0, w, h);
  SetFlipY(-1);
  for (const Rect& r : rects) DrawIn(r, clearUnder ? Fill::Clear : Fill::None, first, worldLast);
  targetFresh_ = true;
  targetWorldOnly_ = true;
  SetFlipY(1);
  const int dx = static_cast<int>(std::lround(shift_.x)), dy = static_cast<int>(std::lround(shift_.y));
  if (!BlitTarget(dx, dy)) {
    RestoreDrawable();
    DrawCopy(target_.tex, {0, 0}, {1, 1}, Vec2(static_cast<float>(dx), static_cast<float>(dy)));
  }
  // The bare strips: every quad of the world (those under its cover too, which the move may
  // have uncovered there), over the clear colour.
  std::vector<Rect> bare;
  if (dx > 0) bare.push_back({0, 0, std::min(dx, w), h});
  if (dx < 0) bare.push_back({std::max(0, w + dx), 0, w, h});
  if (dy > 0) bare.push_back({0, 0, w, std::min(dy, h)});
  if (dy < 0) bare.push_back({0, std::max(0, h + dy), w, h});
  const Vec2 move(static_cast<float>(dx), static_cast<float>(dy));
  for (const Rect& r : bare) {
    Flush();
    gl_.Enable(GL_SCISSOR_TEST);
    gl_.Scissor(view_.x + r.x0, drawH_ - view_.y - r.y1, r.x1 - r.x0, r.y1 - r.y0);
    gl_.ClearColor(clearRgb_[0], clearRgb_[1], clearRgb_[2], 1.0f);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    for (auto it = frame_.cbegin(); it != worldLast; ++it) {
      Quad moved = *it;
      for (Vec2& c : moved.corners) c += move;
      if (Bounds(moved, w, h).Touches(r)) PushQuad(moved);
    }
    Flush();
  }
  RestoreDrawable();
  long overlay = 0;
  for (auto it = worldLast; it != first + static_cast<std::ptrdiff_t>(shown); ++it) {
    PushQuad(*it);
    overlay += Bounds(*it, w, h).area();
  }
  Flush();
  std::vector<Rect> drawn;
  for (const Rect& r : rects) drawn.push_back({r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy});
  long bareArea = 0;
  for (const Rect& r : bare) {
    drawn.push_back(r);
    bareArea += r.area();
  }
  stats_.redrawn = static_cast<float>(std::min(1.0, static_cast<double>(area + bareArea + overlay) / static_cast<double>(whole)));
  stats_.redrawnRects = static_cast<int>(drawn.size());
  TintRedrawn(drawn);
}

// A frame of `shown` quads from `first` (the world where it is seen, then the overlay): only
// what changed drawn again where that shades less, else the whole view.
void GlRenderer::DrawFrame(std::vector<Quad>::const_iterator first, size_t shown) {
  // The leading run this frame shares with the last one, and whether the kept picture fits.
  size_t same = 0;
  while (same < shown && same < before_.size() && first[static_cast<std::ptrdiff_t>(same)] == before_[same]) ++same;
  runAge_.resize(shown);
  size_t stable = 0;  // the run that has stood still long enough to be kept
  for (size_t k = 0; k < shown; ++k) {
    runAge_[k] = k < same ? runAge_[k] + 1 : 0;
    if (runAge_[k] >= kStillFrames) stable = k + 1;
  }
  const bool keepable = scissor_ == view_;  // the whole view is on the drawable
  const size_t kept = composite_.run.size();
  const bool useKept = keepable && kept > 0 && kept <= shown && composite_.viewW == view_.w &&
                       composite_.viewH == view_.h && std::equal(composite_.clear, composite_.clear + 3, clearRgb_) &&
                       std::equal(composite_.run.begin(), composite_.run.end(), first);
  // The clears, where something will show them: the bars around the view, and the view
  // unless its first quad hides all of it.
  if (scissor_ != ViewRect{0, 0, drawW_, drawH_}) {
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.ClearColor(barsRgb_[0], barsRgb_[1], barsRgb_[2], 1.0f);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    gl_.Enable(GL_SCISSOR_TEST);  // set up for this view in BeginFrame
  }
  // Drawing what changed costs the copy of the picture and every quad inside the damage; drawing
  // the whole view costs every quad (after the kept run, where it stands in). The cheaper wins,
  // as shaded area: the badge-won screen's turning halos or a weapon's flash over half the view
  // are drawn whole, a turning arrow only where it turns.
  std::vector<Rect> damage, underDamage;
  size_t under = 0;  // the quads drawn from the picture under the dimmer (0: none)
  bool drawChanged = partial_ && keepable && !targetFailed_;
  if (drawChanged) {
    const float vw = static_cast<float>(view_.w), vh = static_cast<float>(view_.h);
    const bool comparable = std::equal(shownClear_, shownClear_ + 3, clearRgb_) && shownW_ == view_.w && shownH_ == view_.h;
    damage = comparable ? Damage(shown_, first, first + static_cast<std::ptrdiff_t>(shown), released_, view_.w, view_.h)
                        : std::vector<Rect>{Rect{0, 0, view_.w, view_.h}};
    const double copy = (DriverCopies() ? kDriverCopyViews : 1.0) * vw * vh;  // onto the drawable
    double changedCost = copy;
    // What a quad shades inside a rectangle: its bounds there, and never more than its own area
    // (a turned strip of a halo has wide bounds but shades only itself).
    std::vector<double> own(shown);
    for (size_t i = 0; i < shown; ++i) own[i] = ShadedArea(first[static_cast<std::ptrdiff_t>(i)], vw, vh);
    auto shadedIn = [&](size_t i, const Rect& r) {
      const Rect b = Bounds(first[static_cast<std::ptrdiff_t>(i)], view_.w, view_.h);
      const Rect in{std::max(b.x0, r.x0), std::max(b.y0, r.y0), std::min(b.x1, r.x1), std::min(b.y1, r.y1)};
      return std::min(static_cast<double>(in.area()), own[i]);
    };
    for (const Rect& r : damage) {
      changedCost += static_cast<double>(r.area());  // the clear
      for (size_t i = 0; i < shown; ++i) changedCost += shadedIn(i, r);
    }
    double wholeCost = useKept ? vw * vh : 0;
    for (size_t i = useKept ? kept : 0; i < shown; ++i) wholeCost += AreaInView(first[static_cast<std::ptrdiff_t>(i)], vw, vh);
    // Or the frame in two: what lies under its last dimmer from the picture under it (drawn
    // again where it changed), the rest over that picture's copy, where anything changed.
    under = UnderSplit(first, shown, shown_, view_.w, view_.h);
    if (under > 0) {
      const bool underComparable = under_.fresh && std::equal(under_.clear, under_.clear + 3, clearRgb_) &&
                                   under_.pic.w == view_.w && under_.pic.h == view_.h;
      // A picture not yet made is drawn whole once; it is chosen for what it costs from then on,
      // as the last frame's layers under the dimmer tell.
      const std::vector<Quad> lastUnder =
          underComparable ? std::vector<Quad>{}
                          : std::vector<Quad>(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(std::min(under, shown_.size())));
      underDamage = underComparable || comparable
                        ? Damage(underComparable ? under_.shown : lastUnder, first, first + static_cast<std::ptrdiff_t>(under),
                                 released_, view_.w, view_.h)
                        : std::vector<Rect>{Rect{0, 0, view_.w, view_.h}};
      double layeredCost = copy;
      auto overlaps = [&](const Rect& r, size_t from, size_t to) {
        double sum = static_cast<double>(r.area());  // the clear, or the copy of the picture under
        for (size_t i = from; i < to; ++i) sum += shadedIn(i, r);
        return sum;
      };
      for (const Rect& r : underDamage) layeredCost += overlaps(r, 0, under);
      for (const Rect& r : damage) layeredCost += overlaps(r, under, shown);
      // A picture under the dimmer that is up to date is kept so through frames where it costs
      // about the same as drawing the layers under the dimmer there (only the arrow turned),
      // rather than be drawn whole again at the next change over the dimmer.
      double margin = 0;
      if (under_.fresh)
        for (const Rect& r : damage) margin += static_cast<double>(r.area());
      // It is made where it saves a part of a view each frame, and given up once it has saved
      // next to nothing for as long (a still dialog whose label alone changes): its megabytes
      // then go too.
      const bool worth = changedCost - layeredCost >= kUnderMinGainViews * vw * vh;
      if (worth) {
        under_.idle = 0;
      } else if (under_.fresh) {
        ++under_.idle;
      }
      const bool cheaper =
          worth || (under_.fresh && under_.idle <= kUnderKeptFrames && layeredCost <= changedCost + margin);
      if (!(cheaper && layeredCost <= wholeCost && EnsureUnder())) under = 0;
    }
    drawChanged = (under > 0 || changedCost < wholeCost) && EnsureTarget();
  }
  if (!drawChanged || under == 0) under_.fresh = false;
  if (drawChanged) {
    DrawChanged(first, shown, std::move(damage), under, underDamage);
  } else {
    targetFresh_ = false;
    stats_.redrawn = 1;
    if (!useKept && !(shown > 0 && first->coversView)) {
      gl_.ClearColor(clearRgb_[0], clearRgb_[1], clearRgb_[2], 1.0f);
      gl_.Clear(GL_COLOR_BUFFER_BIT);
    }
    size_t next = 0;
    if (useKept) {
      DrawComposite();
      next = kept;
    } else {
      composite_.run.clear();
    }
    if (keepable && stable > next && stable >= 2) {
      float area = 0;
      for (size_t i = 0; i < stable; ++i)
        area += AreaInView(first[static_cast<std::ptrdiff_t>(i)], static_cast<float>(view_.w), static_cast<float>(view_.h));
      if (area >= kCompositeMinViews * static_cast<float>(view_.w) * static_cast<float>(view_.h)) {
        for (; next < stable; ++next) PushQuad(first[static_cast<std::ptrdiff_t>(next)]);
        KeepComposite(first, first + static_cast<std::ptrdiff_t>(stable));
      }
    }
    for (; next < shown; ++next) PushQuad(first[static_cast<std::ptrdiff_t>(next)]);
    Flush();
  }
  // The picture under the dimmer goes once no frame has used it for a few seconds.
  if (under == 0 && under_.pic.tex && ++under_.unused > kUnderKeptFrames) FreeTarget(under_.pic);
}

void GlRenderer::EndFrame() {
  if (!inFrame_ || frameSkipped_) {
    inFrame_ = false;
    frame_.clear();
    return;
  }
  // Nothing under the last quad that hides the whole view is drawn.
  auto lastCover = [this] {
    for (size_t i = frame_.size(); i-- > 0;)
      if (frame_[i].coversView) return i;
    return size_t{0};
  };
  size_t start = lastCover();
  // A shaken world is drawn as the resting world's picture moved, where there is one to keep;
  // else its quads are moved here, and the frame is drawn as any other.
  const bool shaken = worldEnd_ != kNoWorld && worldEnd_ <= frame_.size() && shift_ != Vec2(0);
  const bool shakenPicture = shaken && partial_ && scissor_ == view_ && !targetFailed_ && start < worldEnd_ && EnsureTarget();
  if (shaken && !shakenPicture) {
    const float w = static_cast<float>(view_.w), h = static_cast<float>(view_.h);
    for (size_t i = 0; i < worldEnd_; ++i) {
      Quad& q = frame_[i];
      for (Vec2& c : q.corners) c += shift_;
      q.coversView = q.coversView && InsideQuad(q.corners, {0, 0}) && InsideQuad(q.corners, {w, 0}) &&
                     InsideQuad(q.corners, {w, h}) && InsideQuad(q.corners, {0, h});
    }
    start = lastCover();
  }
  stats_.quads = static_cast<int>(frame_.size());
  stats_.hidden = static_cast<int>(start);
  const auto first = frame_.cbegin() + static_cast<std::ptrdiff_t>(start);
  const size_t shown = frame_.size() - start;

  if (shakenPicture) {
    const size_t world = worldEnd_ - start;
    DrawShaken(first, world, shown);
    under_.fresh = false;
    if (under_.pic.tex && ++under_.unused > kUnderKeptFrames) FreeTarget(under_.pic);
    shown_.assign(first, first + static_cast<std::ptrdiff_t>(world));
  } else {
    if (targetWorldOnly_) {  // the picture holds the world without the overlay: drawn whole once
      targetFresh_ = false;
      targetWorldOnly_ = false;
    }
    DrawFrame(first, shown);
    shown_.assign(first, frame_.cend());
  }
  std::copy(clearRgb_, clearRgb_ + 3, shownClear_);  // the colour and view under the last frame
  shownW_ = view_.w;
  shownH_ = view_.h;
  // Names released during this frame were still drawn in it; the next frame's may reuse them.
  released_.assign(deleteAfterFrame_.begin(), deleteAfterFrame_.end());
  before_.assign(first, frame_.cend());
  frame_.clear();
  for (GLuint name : deleteAfterFrame_) gl_.DeleteTextures(1, &name);
  deleteAfterFrame_.clear();
  batchTex_ = 0;
  frameDrawn_ = true;
  inFrame_ = false;
  // After the first frame (which start-up waits for), the pictures not shown yet are packed a
  // little at a time (in the browser: go up a little at a time).
  if (++framesEnded_ > 1) {
    if (kPackWaiting && packWaiting_)
      PackWaiting(kUploadMsPerFrame);
    else if (kPackWaiting)
      CutPages();
    else
      UploadWaiting(kUploadMsPerFrame);
  }
  if (framesEnded_ == 1) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                firstFrame_.began).count();
    char line[200];
    std::snprintf(line, sizeof line,
                  "of it, drawing calls %.1f ms; %d pictures put on the GPU (%.1f MB): %.1f ms premultiplied, %.1f ms uploaded",
                  ms, firstFrame_.pictures, static_cast<double>(firstFrame_.bytes) / 1e6,
                  firstFrame_.prepareMs, firstFrame_.driverMs);
    StartupNote(line);
  }
}

bool GlRenderer::ReadPixels(Image& out) {
  if (!frameDrawn_ || scissor_.w <= 0 || scissor_.h <= 0) return false;
  MakeCurrent();
  const int w = scissor_.w, h = scissor_.h;
  std::vector<std::uint8_t> raw(static_cast<size_t>(w) * h * 4);
  while (gl_.GetError() != GL_NO_ERROR) {
  }  // an earlier error must not be taken for this read's
  gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl_.ReadPixels(scissor_.x, drawH_ - scissor_.y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  if (GLenum e = gl_.GetError(); e != GL_NO_ERROR) {
    LogLine("renderer: reading the frame back failed with GL error " + std::to_string(e));
    return false;
  }
  out = Image(w, h);
  const size_t row = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y)  // GL's rows start at the bottom
    std::memcpy(out.rgba.data() + static_cast<size_t>(y) * row, raw.data() + static_cast<size_t>(h - 1 - y) * row,
                row);
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  return true;
}

// ------------------------------------------------------------------ text

void GlRenderer::InitFont() {
  if (fontPath_.empty()) {
    LogLine("renderer: no font was given; text will not be drawn");
    return;
  }
  std::ifstream in(fontPath_, std::ios::binary | std::ios::ate);  // read whole, not byte by byte
  if (in) {
    const std::streamoff size = in.tellg();
    if (size > 0) {
      fontData_.resize(static_cast<size_t>(size));
      in.seekg(0);
      if (!in.read(fontData_.data(), size)) fontData_.clear();
    }
  }
  if (fontData_.empty()) {
    LogLine("renderer: the font " + fontPath_ + " cannot be read; text will not be drawn");
    return;
  }
  if (TTF_Init() != 0) {
    LogLine(std::string("renderer: the font library does not start (") + TTF_GetError() +
            "); text will not be drawn");
    return;
  }
  ttfInit_ = true;
  fontOk_ = true;
  if (!Font(16)) {
    LogLine("renderer: " + fontPath_ + " is not a usable font (" + TTF_GetError() + "); text will not be drawn");
    fontOk_ = false;
  }
}

int GlRenderer::FontSizeFor(float pixelHeight) {
  return std::clamp(static_cast<int>(std::lround(pixelHeight)), 1, kMaxFontPixels);
}

TTF_Font* GlRenderer::Font(int size) {
  if (!fontOk_) return nullptr;
  for (auto it = fonts_.begin(); it != fonts_.end(); ++it) {
    if (it->size == size) {
      fonts_.splice(fonts_.begin(), fonts_, it);
      return it->font;
    }
  }
  SDL_RWops* rw = SDL_RWFromConstMem(fontData_.data(), static_cast<int>(fontData_.size()));
  TTF_Font* font = rw ? TTF_OpenFontRW(rw, 1, size) : nullptr;
  if (!font) return nullptr;
  if (fonts_.size() >= kFontCacheSize) {
    TTF_CloseFont(fonts_.back().font);
    fonts_.pop_back();
  }
  fonts_.push_front({size, font});
  return font;
}

Vec2 GlRenderer::TextSize(const std::string& text, float pixelHeight) {
  if (text.empty() || !std::isfinite(pixelHeight) || pixelHeight <= 0) return Vec2(0, 0);
  const int size = FontSizeFor(pixelHeight);
  TTF_Font* font = Font(size);
  if (!font) {  // no font: the same estimate the null renderer gives, so layouts stay sane
    NullRenderer estimate;
    return estimate.TextSize(text, pixelHeight);
  }
  const std::vector<std::string> lines = SplitLines(text);
  int widest = 0;
  for (const std::string& line : lines) {
    int w = 0, h = 0;
    if (!line.empty() && TTF_SizeUTF8(font, line.c_str(), &w, &h) == 0) widest = std::max(widest, w);
  }
  const int height = TTF_FontLineSkip(font) * static_cast<int>(lines.size() - 1) + TTF_FontHeight(font);
  const float scale = pixelHeight / static_cast<float>(size);
  return Vec2(static_cast<float>(widest) * scale, static_cast<float>(height) * scale);
}

const GlRenderer::Tex* GlRenderer::TextTexture(const TextKey& key) {
  if (auto hit = textIndex_.find(key); hit != textIndex_.end()) {
    textLru_.splice(textLru_.begin(), textLru_, hit->second);
    return &hit->second->tex;
  }
  TTF_Font* font = Font(key.size);
  if (!font) return nullptr;

  // Each line is rendered white; the picture keeps only coverage (premultiplied white).
  const std::vector<std::string> lines = SplitLines(key.text);
  const int lineSkip = TTF_FontLineSkip(font);
  const int height = lineSkip * static_cast<int>(lines.size() - 1) + TTF_FontHeight(font);
  std::vector<SDL_Surface*> surfaces;
  int width = 1;
  for (const std::string& line : lines) {
    SDL_Surface* s = nullptr;
    if (!line.empty()) {
      if (SDL_Surface* raw = TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255})) {
        s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(raw);
      }
      if (!s) LogOnce("render text", std::string("renderer: a text could not be rendered: ") + TTF_GetError());
    }
    if (s) width = std::max(width, s->w);
    surfaces.push_back(s);
  }
  if (width > maxTextureSize_ || height > maxTextureSize_) {
    for (SDL_Surface* s : surfaces) SDL_FreeSurface(s);
    LogOnce("long text", "renderer: a text is too large for one texture and is not drawn");
    return nullptr;
  }
  std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
  for (size_t i = 0; i < surfaces.size(); ++i) {
    SDL_Surface* s = surfaces[i];
    if (!s) continue;
    const int ox = static_cast<int>(std::lround((width - s->w) * 0.5f * static_cast<float>(key.align)));
    const int oy = lineSkip * static_cast<int>(i);
    SDL_LockSurface(s);
    for (int y = 0; y < s->h && oy + y < height; ++y) {
      const auto* src = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                               static_cast<size_t>(y) * s->pitch);
      for (int x = 0; x < s->w; ++x) {
        const std::uint8_t a = static_cast<std::uint8_t>(src[x] >> 24);
        std::uint8_t* p = &pixels[(static_cast<size_t>(oy + y) * width + ox + x) * 4];
        const std::uint8_t v = std::max(p[3], a);
        p[0] = p[1] = p[2] = p[3] = v;
      }
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
  }

  if (textLru_.size() >= kTextCacheSize) {
    ReleaseTexture(textLru_.back().tex.name);
    textIndex_.erase(textLru_.back().key);
    textLru_.pop_back();
  }
  const Tex tex = OwnTexture(Upload(width, height, pixels.data(), true), width, height);
  textLru_.push_front({key, tex});
  textIndex_[key] = textLru_.begin();
  return &textLru_.front().tex;
}

void GlRenderer::DrawText(const TextDraw& t) {
  ++drawCalls_;
  if (!inFrame_ || frameSkipped_ || t.text.empty() || !fontOk_) return;
  if (!std::isfinite(t.pixelHeight) || t.pixelHeight <= 0 || !std::isfinite(t.pos.x) || !std::isfinite(t.pos.y))
    return;
  const int size = FontSizeFor(t.pixelHeight);
  const int align = t.alignX < 0.25f ? 0 : (t.alignX > 0.75f ? 2 : 1);
  const Tex* tex = TextTexture(TextKey{t.text, size, align});
  if (!tex) return;
  const float scale = t.pixelHeight / static_cast<float>(size);
  const float w = static_cast<float>(tex->w) * scale, h = static_cast<float>(tex->h) * scale;
  Vec2 topLeft(t.pos.x - Clamp01(t.alignX) * w, t.pos.y - Clamp01(t.alignY) * h);
  if (std::abs(scale - 1.0f) < 1e-3f) topLeft = glm::round(topLeft);  // texel on pixel: crisp
  const Vec2 corners[4] = {topLeft, topLeft + Vec2(w, 0), topLeft + Vec2(w, h), topLeft + Vec2(0, h)};
  AddQuad(*tex, corners, Vec2(0, 0), Vec2(1, 1), t.color, FillMethod::None, 1.0f, t.grayscale);
}

}  // namespace

std::unique_ptr<Renderer> MakeGlRenderer(std::function<void()> makeCurrent, const std::string& fontPath,
                                         std::string* error) {
  auto r = std::make_unique<GlRenderer>(std::move(makeCurrent), fontPath);
  std::string err;
  if (!r->Init(&err)) {
    if (error) *error = err;
    return nullptr;
  }
  return r;
}

}  // namespace gb
