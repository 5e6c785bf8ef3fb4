// The GL ES 2.0 renderer: one sprite shader, quads batched while they share a texture, and
// text rendered by SDL_ttf into cached textures that are drawn as tinted sprites.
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

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <unordered_map>

#include "platform/log.h"
#include "platform/renderer.h"

namespace gb {
namespace {

// ------------------------------------------------------------------ GL functions

#define GB_GL_FUNCTIONS(X)                                    \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                    \
  X(PFNGLATTACHSHADERPROC, AttachShader)                      \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)          \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                          \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                        \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)            \
  X(PFNGLBUFFERDATAPROC, BufferData)                          \
  X(PFNGLCLEARPROC, Clear)                                    \
  X(PFNGLCLEARCOLORPROC, ClearColor)                          \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                    \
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
};

// ------------------------------------------------------------------ the shader

// Per-vertex: position in viewport pixels, texture uv, position on the quad (0..1 from the
// top-left, for fills), premultiplied tint, and (fill method, fill amount, grayscale).
const char* const kVertexBody = R"(
attribute vec2 aPos;
attribute vec2 aUv;
attribute vec2 aLocal;
attribute vec4 aTint;
attribute vec3 aParams;
uniform vec2 uViewSize;
varying vec2 vUv;
varying vec2 vLocal;
varying vec4 vTint;
varying vec3 vParams;
void main() {
  vUv = aUv;
  vLocal = aLocal;
  vTint = aTint;
  vParams = aParams;
  gl_Position = vec4(aPos.x / uViewSize.x * 2.0 - 1.0, 1.0 - aPos.y / uViewSize.y * 2.0, 0.0, 1.0);
}
)";

const char* const kFragmentBody = R"(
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

struct Vertex {
  float x, y, u, v, lx, ly, r, g, b, a, method, amount, gray;
};

constexpr int kMaxQuads = 2048;             // per draw call (16-bit indices)
constexpr size_t kTextCacheSize = 256;      // rendered strings kept as textures
constexpr size_t kFontCacheSize = 12;       // open font sizes
constexpr int kMaxFontPixels = 384;         // larger text is rendered at this size and scaled

float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// Premultiplies straight-alpha RGBA bytes.
std::vector<std::uint8_t> Premultiply(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> out(rgba.size());
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    for (int c = 0; c < 3; ++c) out[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 127) / 255);
    out[i + 3] = static_cast<std::uint8_t>(a);
  }
  return out;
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

// ------------------------------------------------------------------ the renderer

class GlRenderer final : public Renderer {
 public:
  GlRenderer(std::function<void()> makeCurrent, std::string fontPath)
      : makeCurrent_(std::move(makeCurrent)), fontPath_(std::move(fontPath)) {}
  ~GlRenderer() override;

  bool Init(std::string* error);

  TextureId CreateTexture(const Image& image, bool smooth) override;
  void DestroyTexture(TextureId) override;
  Vec2 TextSize(const std::string& text, float pixelHeight) override;
  void BeginFrame(int drawW, int drawH, ViewRect view, Color clear, Color bars) override;
  void DrawSprite(const SpriteDraw&) override;
  void DrawText(const TextDraw&) override;
  void EndFrame() override;
  bool ReadPixels(Image& out) override;
  int drawCalls() const override { return drawCalls_; }

 private:
  struct Tex { GLuint name = 0; int w = 0, h = 0; };
  struct TextEntry { TextKey key; Tex tex; };

  void MakeCurrent() { if (makeCurrent_) makeCurrent_(); }
  GLuint Compile(GLenum type, const std::string& source, std::string* error);
  GLuint Upload(int w, int h, const std::uint8_t* premultiplied, bool smooth);
  void SetupState();
  void PushQuad(GLuint tex, const Vec2 corners[4], Vec2 uvMin, Vec2 uvMax, Color tint, FillMethod fill,
                float amount, float gray);
  void Flush();
  void ReleaseTexture(GLuint name);
  void LogOnce(const std::string& what, const std::string& line);

  void InitFont();
  TTF_Font* Font(int size);
  static int FontSizeFor(float pixelHeight);
  const Tex* TextTexture(const TextKey& key);

  std::function<void()> makeCurrent_;
  Gl gl_;
  bool ready_ = false;
  GLuint program_ = 0, vbo_ = 0, ibo_ = 0, white_ = 0;
  GLint uViewSize_ = -1;
  GLint maxTextureSize_ = 2048;

  std::unordered_map<std::uint32_t, Tex> textures_;
  std::uint32_t nextId_ = 1;

  std::vector<Vertex> verts_;
  GLuint batchTex_ = 0;

  bool inFrame_ = false, frameDrawn_ = false, frameSkipped_ = false;
  int drawH_ = 0;
  ViewRect view_, scissor_;  // scissor_: the view clipped to the drawable, GL origin top-left
  int drawCalls_ = 0;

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

bool GlRenderer::Init(std::string* error) {
  MakeCurrent();
  std::string missing;
  if (!gl_.Load(&missing)) {
    *error = "renderer: the GL function " + missing + " is not available";
    return false;
  }
  const char* version = reinterpret_cast<const char*>(gl_.GetString(GL_VERSION));
  const bool es = version && std::strncmp(version, "OpenGL ES", 9) == 0;
  const std::string header = es ? "#version 100\n" : "#version 110\n";

  GLuint vs = Compile(GL_VERTEX_SHADER, header + kVertexBody, error);
  if (!vs) return false;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, header + kFragmentBody, error);
  if (!fs) {
    gl_.DeleteShader(vs);
    return false;
  }
  program_ = gl_.CreateProgram();
  gl_.AttachShader(program_, vs);
  gl_.AttachShader(program_, fs);
  gl_.BindAttribLocation(program_, kPos, "aPos");
  gl_.BindAttribLocation(program_, kUv, "aUv");
  gl_.BindAttribLocation(program_, kLocal, "aLocal");
  gl_.BindAttribLocation(program_, kTint, "aTint");
  gl_.BindAttribLocation(program_, kParams, "aParams");
  gl_.LinkProgram(program_);
  gl_.DeleteShader(vs);
  gl_.DeleteShader(fs);
  GLint linked = 0;
  gl_.GetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (!linked) {
    char log[1024] = {};
    gl_.GetProgramInfoLog(program_, sizeof(log), nullptr, log);
    *error = std::string("renderer: the sprite shader does not link: ") + log;
    return false;
  }
  uViewSize_ = gl_.GetUniformLocation(program_, "uViewSize");
  gl_.UseProgram(program_);
  gl_.Uniform1i(gl_.GetUniformLocation(program_, "uTex"), 0);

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

  const std::uint8_t white[4] = {255, 255, 255, 255};
  white_ = Upload(1, 1, white, false);
  verts_.reserve(static_cast<size_t>(kMaxQuads) * 4);

  if (GLenum e = gl_.GetError(); e != GL_NO_ERROR) {
    *error = "renderer: GL error " + std::to_string(e) + " while setting up";
    return false;
  }
  ready_ = true;
  InitFont();
  return true;
}

GlRenderer::~GlRenderer() {
  for (SizedFont& f : fonts_) TTF_CloseFont(f.font);
  fonts_.clear();
  if (ttfInit_) TTF_Quit();
  if (!gl_.DeleteTextures) return;  // the GL functions never loaded: nothing was made
  MakeCurrent();
  for (auto& [id, tex] : textures_) gl_.DeleteTextures(1, &tex.name);
  for (TextEntry& e : textLru_) gl_.DeleteTextures(1, &e.tex.name);
  if (white_) gl_.DeleteTextures(1, &white_);
  if (vbo_) gl_.DeleteBuffers(1, &vbo_);
  if (ibo_) gl_.DeleteBuffers(1, &ibo_);
  if (program_) gl_.DeleteProgram(program_);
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
  return name;  // Flush binds the batch's texture again before drawing
}

TextureId GlRenderer::CreateTexture(const Image& image, bool smooth) {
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
  MakeCurrent();
  const std::vector<std::uint8_t> pm = Premultiply(image.rgba);
  Tex tex{Upload(image.width, image.height, pm.data(), smooth), image.width, image.height};
  const std::uint32_t id = nextId_++;
  textures_[id] = tex;
  return TextureId{id};
}

void GlRenderer::ReleaseTexture(GLuint name) {
  if (name == batchTex_) Flush();  // quads still waiting for this texture are drawn first
  gl_.DeleteTextures(1, &name);
  if (name == batchTex_) batchTex_ = 0;
}

void GlRenderer::DestroyTexture(TextureId id) {
  auto it = textures_.find(id.id);
  if (it == textures_.end()) return;
  MakeCurrent();
  ReleaseTexture(it->second.name);
  textures_.erase(it);
}

// ------------------------------------------------------------------ frames

void GlRenderer::SetupState() {
  gl_.Disable(GL_DEPTH_TEST);
  gl_.Disable(GL_CULL_FACE);  // mirrored sprites wind the other way
  gl_.Disable(GL_DITHER);
  gl_.Enable(GL_BLEND);
  gl_.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl_.UseProgram(program_);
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
}

void GlRenderer::BeginFrame(int drawW, int drawH, ViewRect view, Color clear, Color bars) {
  drawCalls_ = 0;
  verts_.clear();
  batchTex_ = 0;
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

  SetupState();
  gl_.Disable(GL_SCISSOR_TEST);
  gl_.Viewport(0, 0, drawW, drawH);
  gl_.ClearColor(Clamp01(bars.r), Clamp01(bars.g), Clamp01(bars.b), 1.0f);
  gl_.Clear(GL_COLOR_BUFFER_BIT);
  if (scissor_.w <= 0 || scissor_.h <= 0) {
    LogOnce("offscreen view", "renderer: the view lies outside the drawable; nothing drawn");
    frameSkipped_ = true;
    return;
  }
  gl_.Enable(GL_SCISSOR_TEST);
  gl_.Scissor(scissor_.x, drawH - scissor_.y - scissor_.h, scissor_.w, scissor_.h);
  // A translucent clear colour shows the bars colour through it.
  const float a = Clamp01(clear.a);
  auto over = [a](float c, float b) { return Clamp01(c) * a + Clamp01(b) * (1 - a); };
  gl_.ClearColor(over(clear.r, bars.r), over(clear.g, bars.g), over(clear.b, bars.b), 1.0f);
  gl_.Clear(GL_COLOR_BUFFER_BIT);
  gl_.Viewport(view.x, drawH - view.y - view.h, view.w, view.h);
  gl_.Uniform2f(uViewSize_, static_cast<float>(view.w), static_cast<float>(view.h));
}

void GlRenderer::PushQuad(GLuint tex, const Vec2 corners[4], Vec2 uvMin, Vec2 uvMax, Color tint,
                          FillMethod fill, float amount, float gray) {
  if (tex != batchTex_ || verts_.size() >= static_cast<size_t>(kMaxQuads) * 4) {
    Flush();
    batchTex_ = tex;
  }
  const float a = Clamp01(tint.a);
  const float r = Clamp01(tint.r) * a, g = Clamp01(tint.g) * a, b = Clamp01(tint.b) * a;
  const float method = static_cast<float>(static_cast<int>(fill));
  const float amt = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 1.0f;
  const float gr = Clamp01(gray);
  const Vec2 uv[4] = {{uvMin.x, uvMin.y}, {uvMax.x, uvMin.y}, {uvMax.x, uvMax.y}, {uvMin.x, uvMax.y}};
  const Vec2 local[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i)
    verts_.push_back({corners[i].x, corners[i].y, uv[i].x, uv[i].y, local[i].x, local[i].y, r, g, b, a, method,
                      amt, gr});
}

void GlRenderer::Flush() {
  if (verts_.empty() || frameSkipped_) {
    verts_.clear();
    return;
  }
  gl_.BindTexture(GL_TEXTURE_2D, batchTex_);
  gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts_.size() * sizeof(Vertex)), verts_.data(),
                 GL_STREAM_DRAW);
  gl_.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(verts_.size() / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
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
  GLuint tex = white_;
  if (d.texture.valid()) {
    auto it = textures_.find(d.texture.id);
    if (it == textures_.end()) {
      LogOnce("texture " + std::to_string(d.texture.id),
              "renderer: texture " + std::to_string(d.texture.id) + " does not exist; its sprites are skipped");
      return;
    }
    tex = it->second.name;
  }
  PushQuad(tex, d.corners, d.uvMin, d.uvMax, d.tint, d.fill, d.fillAmount, d.grayscale);
}

void GlRenderer::EndFrame() {
  if (inFrame_ && !frameSkipped_) {
    Flush();
    frameDrawn_ = true;
  }
  inFrame_ = false;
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
  std::ifstream in(fontPath_, std::ios::binary);
  if (in) fontData_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
  Tex tex{Upload(width, height, pixels.data(), true), width, height};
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
  PushQuad(tex->name, corners, Vec2(0, 0), Vec2(1, 1), t.color, FillMethod::None, 1.0f, t.grayscale);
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
