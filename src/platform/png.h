// PNG files: screenshots are written with WritePng, test references and pictures are read back
// with ReadPng. Both log a clear line on failure. Pure file I/O; no GL, no window needed.
#pragma once

#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace gb {

// Writes the RGBA image (rows top first) as an 8-bit RGBA PNG. False, logged, when the image
// is empty or malformed or the file cannot be written.
bool WritePng(const std::string& path, const Image& image);

// The image as a 24-bit RGB PNG in memory (alpha dropped); empty, logged, when the image is
// empty or malformed.
std::vector<std::uint8_t> EncodePngRgb(const Image& image);

// Reads a PNG as RGBA (grey and RGB files get alpha 255). nullopt, logged, when the file is
// missing or not a PNG it can decode.
std::optional<Image> ReadPng(const std::string& path);

// Bytes as a zlib stream, with the compressor the PNG files use; empty when it fails.
std::vector<std::uint8_t> ZlibCompress(const std::uint8_t* data, size_t size);
// A zlib stream inflated into exactly `size` bytes at `out`; false when the stream is damaged
// or holds another number of bytes.
bool ZlibDecompress(const std::uint8_t* in, size_t inSize, std::uint8_t* out, size_t size);

}  // namespace gb
