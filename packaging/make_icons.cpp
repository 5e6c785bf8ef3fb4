// Draws the game's application icon from its own art (a bubble on the board's hexagon under
// the night sky) and writes it as a PNG at each size given: make_icons OUTDIR 16 32 48 ...
// writes OUTDIR/<size>x<size>/gyrobolt.png. With --maskable before the sizes, the icon is
// drawn smaller on a square of the page's night blue that fills the whole picture, as a
// phone's launcher wants to cut its own shape from it (gyrobolt-maskable.png).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/png.h"
#include "art/art.h"

namespace {

// Straight-alpha "over" of src onto dst at (dx, dy).
void Over(gb::Image& dst, const gb::Image& src, int dx, int dy) {
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) {
      const int tx = dx + x, ty = dy + y;
      if (tx < 0 || ty < 0 || tx >= dst.width || ty >= dst.height) continue;
      const std::uint8_t* s = src.At(x, y);
      std::uint8_t* d = dst.At(tx, ty);
      const float sa = s[3] / 255.0f, da = d[3] / 255.0f;
      const float oa = sa + da * (1 - sa);
      for (int c = 0; c < 3; ++c) {
        const float v = oa > 0 ? (s[c] * sa + d[c] * da * (1 - sa)) / oa : 0;
        d[c] = static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
      }
      d[3] = static_cast<std::uint8_t>(std::clamp(oa * 255 + 0.5f, 0.0f, 255.0f));
    }
  }
}

gb::Image Icon(int size) {
  // The hexagon is taller than wide (pointy top): its width is cos 30 of its height.
  const int hexH = size;
  const int hexW = std::max(1, static_cast<int>(size * 0.866f + 0.5f));
  gb::Image icon = gb::art::BoardBackground(hexW, hexH, 3);
  gb::Image out(size, size);
  const int ox = (size - hexW) / 2;
  Over(out, icon, ox, 0);
  Over(out, gb::art::BoardFrame(hexW, hexH, std::max(1.0f, size / 24.0f)), ox, 0);
  const int b = std::max(1, size * 5 / 8);
  Over(out, gb::art::Bubble(3, b), (size - b) / 2, (size - b) / 2);
  return out;
}

// The launcher keeps only a circle of 0.8 of the side: the icon stays within 0.72 of it.
gb::Image MaskableIcon(int size) {
  gb::Image out(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      std::uint8_t* d = out.At(x, y);
      d[0] = 0x0b, d[1] = 0x10, d[2] = 0x30, d[3] = 0xff;
    }
  const int inner = std::max(1, size * 72 / 100);
  Over(out, Icon(inner), (size - inner) / 2, (size - inner) / 2);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_icons OUTDIR [--maskable] SIZE...\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const bool maskable = std::string(argv[2]) == "--maskable";
  for (int i = maskable ? 3 : 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 8 || size > 1024) {
      std::fprintf(stderr, "make_icons: bad size '%s'\n", argv[i]);
      return 2;
    }
    const fs::path dir = fs::path(argv[1]) / (std::to_string(size) + "x" + std::to_string(size));
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (maskable ? !gb::WritePng((dir / "gyrobolt-maskable.png").string(), MaskableIcon(size))
                 : !gb::WritePng((dir / "gyrobolt.png").string(), Icon(size)))
      return 1;
  }
  return 0;
}
