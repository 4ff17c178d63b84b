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
inline Bytes Cut(Bytes b, size_t keep) {
  b.resize(keep);
  return b;
}

}  // namespace sbtest
