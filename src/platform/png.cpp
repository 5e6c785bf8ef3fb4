// PNG encoding and decoding through stb_image_write and stb_image. The stb implementations
// live here and nowhere else, compiled static so they cannot clash with another copy.
#include "platform/png.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/log.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace gb {

bool WritePng(const std::string& path, const Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    LogLine("png: not writing " + path + ": the image is " + std::to_string(image.width) + "x" +
            std::to_string(image.height) + " with " + std::to_string(image.rgba.size()) + " bytes");
    return false;
  }
  if (path.empty()) {
    LogLine("png: not writing an image without a file name");
    return false;
  }
  // Light compression: a screenshot is written in a fraction of the time of the default level
  // and is only a little larger.
  stbi_write_png_compression_level = 2;
  stbi_write_force_png_filter = 1;  // one filter for every row instead of trying all five
  // Encoded in memory and written here, so that a short write or a failed close (a full
  // disk) is an error and not a truncated file reported as written.
  std::string png;
  auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  };
  if (!stbi_write_png_to_func(append, &png, image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
    LogLine("png: could not encode " + path);
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    LogLine("png: could not write " + path + " (" + std::strerror(errno) + ")");
    return false;
  }
  const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  const int writeErrno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    LogLine("png: could not write " + path + " (" + std::strerror(written ? errno : writeErrno) + ")");
    return false;
  }
  return true;
}

std::vector<std::uint8_t> EncodePngRgb(const Image& image) {
  std::vector<std::uint8_t> out;
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    LogLine("png: not encoding a " + std::to_string(image.width) + "x" + std::to_string(image.height) + " image with " +
            std::to_string(image.rgba.size()) + " bytes");
    return out;
  }
  std::vector<std::uint8_t> rgb(static_cast<size_t>(image.width) * image.height * 3);
  for (size_t i = 0, n = static_cast<size_t>(image.width) * image.height; i < n; ++i) {
    rgb[i * 3 + 0] = image.rgba[i * 4 + 0];
    rgb[i * 3 + 1] = image.rgba[i * 4 + 1];
    rgb[i * 3 + 2] = image.rgba[i * 4 + 2];
  }
  stbi_write_png_compression_level = 2;
  stbi_write_force_png_filter = 1;
  auto append = [](void* ctx, void* data, int size) {
    auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
    const auto* b = static_cast<const std::uint8_t*>(data);
    v->insert(v->end(), b, b + size);
  };
  if (!stbi_write_png_to_func(append, &out, image.width, image.height, 3, rgb.data(), image.width * 3)) {
    LogLine("png: could not encode the image");
    out.clear();
  }
  return out;
}

std::optional<Image> ReadPng(const std::string& path) {
  int w = 0, h = 0, channels = 0;
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (!data) {
    LogLine("png: could not read " + path + " (" + stbi_failure_reason() + ")");
    return std::nullopt;
  }
  Image image(w, h);
  std::memcpy(image.rgba.data(), data, image.rgba.size());
  stbi_image_free(data);
  return image;
}

std::vector<std::uint8_t> ZlibCompress(const std::uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX / 2)) return {};
  int outLen = 0;
  // Quality 5: a short match search, a few times faster than the PNG files' 8 for about the same size.
  unsigned char* z = stbi_zlib_compress(const_cast<unsigned char*>(data), static_cast<int>(size), &outLen, 5);
  if (!z) return {};
  std::vector<std::uint8_t> out(z, z + outLen);
  STBIW_FREE(z);
  return out;
}

bool ZlibDecompress(const std::uint8_t* in, size_t inSize, std::uint8_t* out, size_t size) {
  if (inSize > static_cast<size_t>(INT32_MAX) || size > static_cast<size_t>(INT32_MAX)) return false;
  // A stream longer than `size` fails (the buffer does not grow); a shorter one gives fewer bytes.
  const int n = stbi_zlib_decode_buffer(reinterpret_cast<char*>(out), static_cast<int>(size),
                                        reinterpret_cast<const char*>(in), static_cast<int>(inSize));
  return n >= 0 && static_cast<size_t>(n) == size;
}

}  // namespace gb
