// Pictures and clips kept as differences, deflated (see packed.h).
#include "platform/packed.h"

#include <algorithm>

#include "platform/png.h"

namespace gb {

namespace {
// Size of the texels before packing; how large a band gets once deflated depends on the picture.
constexpr std::size_t kBandBytes = 64 * 1024;  // about what one band of a picture holds
}  // namespace

// Walks each row from its end, so the texel to the left still holds its original value when it is
// subtracted. Reds of 10, 12, 15 become 10, 2, 3; the first texel of a row stays as it is. Bytes
// wrap: 5 after 250 is stored as 11.
void DifferenceRows(std::uint8_t* rgba, std::size_t bytes, int width) {
  if (width <= 0) return;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (std::size_t start = 0; start + row <= bytes; start += row)
    for (std::size_t i = start + row; i-- > start + 4;) rgba[i] = static_cast<std::uint8_t>(rgba[i] - rgba[i - 4]);
}

// Runs forward, because each sum needs the left texel already restored: 250 + 11 wraps back to 5.
void UndifferenceRows(std::uint8_t* rgba, std::size_t bytes, int width) {
  if (width <= 0) return;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (std::size_t start = 0; start + row <= bytes; start += row)
    for (std::size_t i = start + 4; i < start + row; ++i) rgba[i] = static_cast<std::uint8_t>(rgba[i] + rgba[i - 4]);
}

// Backwards for the same reason as the rows. The unsigned casts let a jump too big for 16 bits
// wrap: 32767 after -32768 is stored as -1, and the way back gives 32767 again.
void DifferenceSamples(std::int16_t* s, std::size_t n) {
  for (std::size_t i = n; i-- > 1;)
    s[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(s[i]) - static_cast<std::uint16_t>(s[i - 1]));
}

void UndifferenceSamples(std::int16_t* s, std::size_t n) {
  for (std::size_t i = 1; i < n; ++i)
    s[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(s[i]) + static_cast<std::uint16_t>(s[i - 1]));
}

std::size_t PackedPicture::bytes() const {
  std::size_t n = 0;
  for (const Band& b : bands) n += b.deflated.capacity();
  return n;
}

// Each call continues at `packedRows`, so the same unchanged picture must be passed until this
// returns false. After that, `done()` tells a finished picture from a failed one.
bool PackNextBand(const Image& image, PackedPicture& packed) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    packed = PackedPicture();
    return false;
  }
  if (packed.bands.empty()) {
    packed.width = image.width;
    packed.height = image.height;
    packed.packedRows = 0;
  }
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  // A width of 256 gives 1024 bytes a row and so 64 rows a band; a height of 100 packs as 64 and
  // then 36. A row larger than the band size would give 0, hence at least one row.
  const int rows = std::min(image.height - packed.packedRows, std::max(1, static_cast<int>(kBandBytes / row)));
  if (rows <= 0) return false;
  const std::uint8_t* first = image.rgba.data() + row * static_cast<std::size_t>(packed.packedRows);
  std::vector<std::uint8_t> d(first, first + row * static_cast<std::size_t>(rows));
  DifferenceRows(d.data(), d.size(), image.width);
  PackedPicture::Band band;
  band.rows = rows;
  band.deflated = ZlibCompress(d.data(), d.size());
  if (band.deflated.empty()) {
    packed = PackedPicture();
    return false;
  }
  // `bytes()` counts capacity, so spare room would be both held and reported.
  band.deflated.shrink_to_fit();
  packed.bands.push_back(std::move(band));
  packed.packedRows += rows;
  return packed.packedRows < packed.height;
}

bool UnpackPicture(const PackedPicture& packed, Image& out) {
  out = Image();
  if (!packed.done()) return false;
  Image img(packed.width, packed.height);
  const std::size_t row = static_cast<std::size_t>(packed.width) * 4;
  std::size_t at = 0;
  int rows = 0;
  for (const PackedPicture::Band& b : packed.bands) {
    // Checked before inflating, since the band is written straight into `img` at `at` and must not
    // run past its end.
    if (b.rows <= 0 || rows + b.rows > packed.height) return false;
    const std::size_t n = row * static_cast<std::size_t>(b.rows);
    if (!ZlibDecompress(b.deflated.data(), b.deflated.size(), img.rgba.data() + at, n)) return false;
    UndifferenceRows(img.rgba.data() + at, n, packed.width);
    at += n;
    rows += b.rows;
  }
  if (rows != packed.height) return false;
  // `out` gets the picture only here, so a failure at a later band never leaves half a picture in
  // it.
  out = std::move(img);
  return true;
}

}  // namespace gb
