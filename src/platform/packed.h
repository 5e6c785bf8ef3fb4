// Pictures and sound clips kept compact while nothing needs them as they are: each byte of a
// picture as the difference from the same channel of the texel to its left (rows start afresh),
// each sample as the difference from the one before, deflated. The art is drawn by code, mostly
// smooth gradients and clear space, so the differences are long runs of small numbers and pack
// to about a fifth. The start-up cache file keeps its art so, and the renderer a picture that
// no frame has drawn yet.
// Pure functions of their inputs; no GL, no window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace gb {

// In place: the bytes of rows of `width` RGBA texels as differences from the texel to the left,
// and back. A part row at the end is left as it is.
void DifferenceRows(std::uint8_t* rgba, std::size_t bytes, int width);
void UndifferenceRows(std::uint8_t* rgba, std::size_t bytes, int width);
// In place: each sample as the difference from the one before, and back.
void DifferenceSamples(std::int16_t* samples, std::size_t count);
void UndifferenceSamples(std::int16_t* samples, std::size_t count);

// A picture packed in bands of whole rows, each deflated on its own, so that packing can be
// spread over frames one band at a time.
struct PackedPicture {
  struct Band {
    int rows = 0;
    std::vector<std::uint8_t> deflated;
  };
  int width = 0, height = 0;
  int packedRows = 0;  // rows packed so far (all of them: `done()`)
  std::vector<Band> bands;
  bool done() const { return width > 0 && packedRows == height; }
  std::size_t bytes() const;  // what the deflated bands hold
};

// Packs the next band of `image` (about 64 KB of its texels) into `packed`, which starts empty;
// true while rows are left. False also when the deflate fails (then `packed` is cleared:
// the picture is kept as it is).
bool PackNextBand(const Image& image, PackedPicture& packed);
// The whole picture back from a packed one; false (and `out` left empty) when a band is
// damaged or the packing was not finished.
bool UnpackPicture(const PackedPicture& packed, Image& out);

}  // namespace gb
