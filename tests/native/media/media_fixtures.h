// Small picture and wave files (tests/fixtures/media, 12 x 8 pixels: red
// left half, blue right half) and the ways a damaged or lying copy of one is
// made: a size patched in the header, the file cut short.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sbtest {

using Bytes = std::vector<uint8_t>;

inline Bytes MediaFixture(const std::string& name) {
  std::ifstream f(std::string(SB_MEDIA_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void PutBe16(Bytes* b, size_t at, uint32_t v) {
  (*b)[at] = static_cast<uint8_t>(v >> 8);
  (*b)[at + 1] = static_cast<uint8_t>(v);
}
inline void PutBe32(Bytes* b, size_t at, uint32_t v) {
  PutBe16(b, at, v >> 16);
  PutBe16(b, at + 2, v & 0xFFFF);
}
inline void PutLe16(Bytes* b, size_t at, uint32_t v) {
  (*b)[at] = static_cast<uint8_t>(v);
  (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(Bytes* b, size_t at, uint32_t v) {
  PutLe16(b, at, v & 0xFFFF);
  PutLe16(b, at + 2, v >> 16);
}

// The fixture with the size its header claims replaced.
inline Bytes PngClaiming(uint32_t w, uint32_t h) {
  Bytes b = MediaFixture("tiny.png");
  PutBe32(&b, 16, w);
  PutBe32(&b, 20, h);
  return b;
}
inline Bytes JpegClaiming(uint32_t w, uint32_t h) {
  Bytes b = MediaFixture("tiny.jpg");
  for (size_t i = 2; i + 9 < b.size(); ++i) {
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      PutBe16(&b, i + 5, h);
      PutBe16(&b, i + 7, w);
      break;
    }
  }
  return b;
}
inline Bytes GifClaiming(uint32_t w, uint32_t h) {
  Bytes b = MediaFixture("tiny.gif");
  PutLe16(&b, 6, w);
  PutLe16(&b, 8, h);
  return b;
}
inline Bytes BmpClaiming(int32_t w, int32_t h) {
  Bytes b = MediaFixture("tiny.bmp");
  PutLe32(&b, 18, static_cast<uint32_t>(w));
  PutLe32(&b, 22, static_cast<uint32_t>(h));
  return b;
}
// A BMP of w x h pixels written by hand: the file and info headers, then
// `tail` (palette and pixels).
inline Bytes BmpWith(uint16_t bits, uint32_t compression, int32_t w, int32_t h, const Bytes& palette,
                     const Bytes& pixels) {
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLe32(&b, 2, static_cast<uint32_t>(54 + palette.size() + pixels.size()));
  PutLe32(&b, 10, static_cast<uint32_t>(54 + palette.size()));
  PutLe32(&b, 14, 40);
  PutLe32(&b, 18, static_cast<uint32_t>(w));
  PutLe32(&b, 22, static_cast<uint32_t>(h));
  PutLe16(&b, 26, 1);
  PutLe16(&b, 28, bits);
  PutLe32(&b, 30, compression);
  PutLe32(&b, 34, static_cast<uint32_t>(pixels.size()));
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}
// 1,080 bytes that claim w x h pixels: an RLE8 BMP whose one code ends the
// picture at once (a decoder still makes the whole bitmap).
inline Bytes Rle8Bmp(int32_t w, int32_t h) { return BmpWith(8, 1, w, h, Bytes(1024, 0), Bytes{0, 1}); }
// A 24-bit BMP of w x h, its left half red and its right half blue.
inline Bytes HalvesBmp(int32_t w, int32_t h) {
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  Bytes pixels(stride * static_cast<size_t>(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &pixels[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];  // blue, green, red
      (x < w / 2 ? p[2] : p[0]) = 0xFF;
    }
  return BmpWith(24, 0, w, h, Bytes(), pixels);
}
inline Bytes Cut(Bytes b, size_t keep) {
  b.resize(keep);
  return b;
}

}  // namespace sbtest
