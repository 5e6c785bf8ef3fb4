// The 2D renderer the game draws through: textured, tinted quads (sprites) and lines of
// text, in viewport pixels with the origin at the top-left of the game area.
//
// Two versions: the GL ES 2.0 one (renderer_gl.cpp, made by Window, which owns it and its GL
// context) and a null one that records calls and draws nothing, for logic tests.
// This header includes nothing of SDL or GL.
//
// Timing: one frame is BeginFrame, any number of DrawSprite / DrawText (drawn in call order),
// EndFrame. The GL renderer records the calls and draws them all at EndFrame. ReadPixels reads
// the frame just ended and must be called before the window presents it (the screenshot step
// runs between EndFrame and Window::Present).
// Ownership: the renderer owns every texture it created; a TextureId is a plain handle that
// goes stale when the texture is destroyed or the renderer goes away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace gb {

struct TextureId {
  std::uint32_t id = 0;
  bool valid() const { return id != 0; }
  bool operator==(const TextureId&) const = default;
};

// How much of a sprite is shown. Horizontal grows from the left edge, Vertical from the
// bottom edge, Radial360 clockwise from the top around the centre.
enum class FillMethod { None, Horizontal, Vertical, Radial360 };

struct ViewRect {  // pixels, origin top-left
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const ViewRect&) const = default;
};

struct SpriteDraw {
  // An invalid (0) texture draws a plain quad of the tint colour.
  TextureId texture;
  // Viewport pixels, origin top-left: the sprite's top-left, top-right, bottom-right, bottom-left.
  Vec2 corners[4];
  Vec2 uvMin{0, 0}, uvMax{1, 1};  // uv (0,0) is the top-left of the image
  Color tint = kWhite;            // multiplies the texture (alpha too)
  FillMethod fill = FillMethod::None;
  float fillAmount = 1.0f;        // 0..1, the part of the sprite shown (measured on the quad)
  float grayscale = 0;            // 0 colour .. 1 fully grey (luminance)
};

struct TextDraw {
  std::string text;          // UTF-8; '\n' starts a new line
  float pixelHeight = 16;    // font size in viewport pixels
  Color color = kWhite;
  Vec2 pos{0, 0};            // viewport pixels of the anchor point
  float alignX = 0.5f, alignY = 0.5f;  // 0 = anchor at left/top of the text box, 0.5 centre, 1 right/bottom
  float grayscale = 0;
};

// What the GL renderer did with the frame just ended (all zero for the null renderer).
struct FrameStats {
  int quads = 0;           // sprites and texts that reached the GPU's list
  int hidden = 0;          // of those, left out because an opaque quad over the whole view hid them
  int batches = 0;         // GL draw calls
  int compositeDrawn = 0;  // 1 when the kept picture of the frame's leading run stood in for it
  int compositeKept = 0;   // 1 when this frame copied its leading run into that picture
  // The area shaded, in views (1 = every pixel of the view once), by program: a plain
  // texture-times-tint, greyed, the full program (fills), the kept picture's copy, and flat
  // colours.
  float fillPlain = 0, fillGrey = 0, fillFull = 0, fillCopy = 0, fillSolid = 0;
  // Drawing only what changed: the part of the view drawn again this frame (1 = all of it, as
  // when the whole view is drawn each frame) in how many rectangles (0 for a whole view).
  float redrawn = 1;
  int redrawnRects = 0;
  // 1 when the layers under the frame's last dimmer were copied from a picture of their own
  // (drawn again only where they changed) instead of being drawn.
  int underKept = 0;
  // 1 when the off-screen picture went onto the drawable by the driver's framebuffer copy, 0
  // when drawn onto it as a picture (or the whole view was drawn on the drawable).
  int copiedByDriver = 0;
  // Pictures put on the GPU in this frame because it drew them first, and of them those that
  // waited packed (inflated first); the milliseconds that took, and of them the inflating.
  int firstDrawn = 0, firstDrawnUnpacked = 0;
  float firstDrawnMs = 0, firstDrawnInflateMs = 0;
};

// What the GL renderer keeps, in bytes at 4 a texel (all zero for the null renderer). On a
// software rasteriser, and on a phone whose GPU shares the memory, every texture byte is the
// process's own.
struct TextureMemory {
  int pages = 0;
  std::size_t atlasPages = 0;   // the atlas pages
  std::size_t atlasFilled = 0;  // the part of them that pictures (and their borders) take
  std::size_t ownTextures = 0;  // pictures too large for the atlas, each a texture of its own
  std::size_t keptPicture = 0;  // the kept picture of the frame's leading run
  std::size_t text = 0;         // rendered strings
  std::size_t waiting = 0;      // pictures still on the CPU, waiting for their upload
  std::size_t waitingPacked = 0;  // of those, the part packed until they are first drawn
  int waitingPictures = 0, waitingPackedPictures = 0;
  std::size_t Total() const { return atlasPages + ownTextures + keptPicture + text + waiting; }
};

class Renderer {
 public:
  virtual ~Renderer();
  // Uploads an RGBA image (straight alpha, rows top first). `smooth` picks linear filtering,
  // otherwise nearest. An empty or malformed image is logged and gives an invalid id.
  virtual TextureId CreateTexture(const Image& image, bool smooth = true) = 0;
  // The same for a picture the caller is done with: a renderer that keeps the pixels until the
  // picture is first drawn takes them instead of copying them.
  virtual TextureId CreateTexture(Image&& image, bool smooth = true) {
    return CreateTexture(static_cast<const Image&>(image), smooth);
  }
  // Frees the texture; unknown or invalid ids are ignored.
  virtual void DestroyTexture(TextureId) = 0;
  // The box (width, height in viewport pixels) that DrawText would fill with this text.
  virtual Vec2 TextSize(const std::string& text, float pixelHeight) = 0;
  // Starts a frame: the whole drawable (drawW x drawH) is cleared to `bars`, then `view` to
  // `clear`; every coordinate of this frame is relative to `view` (the letterboxed game area)
  // and nothing is drawn outside it. A view reaching outside the drawable is clipped to it.
  virtual void BeginFrame(int drawW, int drawH, ViewRect view, Color clear, Color bars) = 0;
  // Drawn in call order, alpha blended. Corners that are not finite numbers skip the sprite.
  virtual void DrawSprite(const SpriteDraw&) = 0;
  // Draws the text with its box placed by the anchor and alignment; no font, no text.
  virtual void DrawText(const TextDraw&) = 0;
  // The sprites drawn so far in this frame are the world where it rests, and are to be shown
  // moved by `shift` viewport pixels (a camera shake); what follows (the overlay) stays where it
  // is. At most once a frame. A renderer that keeps the resting world as a picture draws a
  // shaken frame as that picture moved (by whole pixels), drawing again only what changed in it.
  virtual void EndWorld(Vec2 shift) = 0;
  // Finishes the frame (everything submitted is on the drawable afterwards).
  virtual void EndFrame() = 0;
  // The view area of the frame just ended, rows top first, opaque. False if nothing was drawn.
  virtual bool ReadPixels(Image& out) = 0;
  // Sprites + texts submitted since the last BeginFrame (after EndFrame: the whole frame).
  virtual int drawCalls() const = 0;
  virtual FrameStats frameStats() const { return {}; }
  virtual TextureMemory textureMemory() const { return {}; }
  // Waits until everything submitted has been drawn (for benchmarks that time whole frames).
  virtual void Finish() {}
  // Whether only what changed since the last frame is drawn again (the default where the GPU
  // can keep an off-screen picture of the view) or the whole view every frame.
  virtual void SetPartialRedraw(bool) {}
  // Whether that picture goes onto the drawable by the driver's framebuffer copy, where the
  // context has one (the default), or drawn onto it as a picture (for comparisons).
  virtual void SetDriverCopy(bool) {}
};

// Records calls, draws nothing; TextSize is approximate (0.6 * h per character, h per line).
// ReadPixels returns false. For logic tests; see NullRenderer for what it records.
std::unique_ptr<Renderer> MakeNullRenderer();

// The null renderer, for tests that want to look at what a frame submitted.
class NullRenderer : public Renderer {
 public:
  using Renderer::CreateTexture;
  TextureId CreateTexture(const Image& image, bool smooth = true) override;
  void DestroyTexture(TextureId) override;
  Vec2 TextSize(const std::string& text, float pixelHeight) override;
  void BeginFrame(int drawW, int drawH, ViewRect view, Color clear, Color bars) override;
  void DrawSprite(const SpriteDraw&) override;
  void DrawText(const TextDraw&) override;
  void EndWorld(Vec2 shift) override;  // moves the world's sprites by it, as they are shown
  void EndFrame() override;
  bool ReadPixels(Image& out) override;
  int drawCalls() const override;

  // What the current (or, after EndFrame, the last) frame submitted, in call order.
  const std::vector<SpriteDraw>& sprites() const { return sprites_; }
  const std::vector<TextDraw>& texts() const { return texts_; }
  ViewRect view() const { return view_; }
  int framesEnded() const { return framesEnded_; }
  int liveTextures() const { return static_cast<int>(live_.size()); }  // created minus destroyed
  // Size of a live texture's image; (0, 0) for an unknown id.
  Vec2 TextureSize(TextureId id) const;

 private:
  struct Live { std::uint32_t id; int w, h; };
  std::vector<Live> live_;
  std::uint32_t nextId_ = 1;
  std::vector<SpriteDraw> sprites_;
  std::vector<TextDraw> texts_;
  ViewRect view_;
  int framesEnded_ = 0;
};

// The GL ES 2.0 renderer. Needs a current GL context; Window makes it. `makeCurrent` is called
// before each frame and each upload so that several windows can coexist. `fontPath` is the
// TTF used for all text; a missing font is logged once and text is then not drawn.
// Returns nullptr and sets *error when the GL functions or the shader cannot be set up.
std::unique_ptr<Renderer> MakeGlRenderer(std::function<void()> makeCurrent, const std::string& fontPath,
                                         std::string* error);

}  // namespace gb
