// The renderer that draws nothing: it keeps what each frame submitted so that logic tests can
// look at it, and hands out texture ids like the real one. Also home of Renderer's destructor.
#include <algorithm>

#include "platform/log.h"
#include "platform/renderer.h"

namespace gb {

Renderer::~Renderer() = default;

std::unique_ptr<Renderer> MakeNullRenderer() { return std::make_unique<NullRenderer>(); }

TextureId NullRenderer::CreateTexture(const Image& image, bool /*smooth*/) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    LogLine("renderer: cannot make a texture from a " + std::to_string(image.width) + "x" +
            std::to_string(image.height) + " image with " + std::to_string(image.rgba.size()) + " bytes");
    return {};
  }
  const std::uint32_t id = nextId_++;
  live_.push_back({id, image.width, image.height});
  return TextureId{id};
}

void NullRenderer::DestroyTexture(TextureId t) {
  std::erase_if(live_, [&](const Live& l) { return l.id == t.id; });
}

Vec2 NullRenderer::TextureSize(TextureId t) const {
  for (const Live& l : live_)
    if (l.id == t.id) return Vec2(static_cast<float>(l.w), static_cast<float>(l.h));
  return Vec2(0, 0);
}

Vec2 NullRenderer::TextSize(const std::string& text, float pixelHeight) {
  if (text.empty() || !(pixelHeight > 0)) return Vec2(0, 0);
  // Count code points (bytes that do not continue a UTF-8 sequence) per line.
  int lines = 1, chars = 0, widest = 0;
  for (unsigned char c : text) {
    if (c == '\n') {
      widest = std::max(widest, chars);
      chars = 0;
      ++lines;
    } else if ((c & 0xC0) != 0x80) {
      ++chars;
    }
  }
  widest = std::max(widest, chars);
  return Vec2(0.6f * pixelHeight * static_cast<float>(widest), pixelHeight * static_cast<float>(lines));
}

void NullRenderer::BeginFrame(int /*drawW*/, int /*drawH*/, ViewRect view, Color /*clear*/, Color /*bars*/) {
  sprites_.clear();
  texts_.clear();
  view_ = view;
}

void NullRenderer::DrawSprite(const SpriteDraw& d) { sprites_.push_back(d); }
void NullRenderer::DrawText(const TextDraw& t) { texts_.push_back(t); }
void NullRenderer::EndWorld(Vec2 shift) {
  for (SpriteDraw& d : sprites_)
    for (Vec2& c : d.corners) c += shift;
}
void NullRenderer::EndFrame() { ++framesEnded_; }
bool NullRenderer::ReadPixels(Image& /*out*/) { return false; }
int NullRenderer::drawCalls() const { return static_cast<int>(sprites_.size() + texts_.size()); }

}  // namespace gb
