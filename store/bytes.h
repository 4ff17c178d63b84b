// Little-endian reading and writing of file bytes, and fixed-width UTF-16
// text fields. Every record of a wallet is encoded and decoded with these,
// field by field; nothing casts a struct over file bytes.
//
// Ownership: callers pass the buffers; nothing here allocates except the
// text helpers that return std::u16string. Threads: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace sb {

inline uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t GetU64(const uint8_t* p) {
  return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void PutU64(uint8_t* p, uint64_t v) {
  PutU32(p, static_cast<uint32_t>(v));
  PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// A UTF-16LE field of `chars` code units at p.
inline void GetText(const uint8_t* p, char16_t* out, size_t chars) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(out, p, 2 * chars);  // the same bytes on a little-endian host
#else
  for (size_t i = 0; i < chars; ++i) out[i] = static_cast<char16_t>(GetU16(p + 2 * i));
#endif
}
inline void PutText(uint8_t* p, const char16_t* in, size_t chars) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(p, in, 2 * chars);
#else
  for (size_t i = 0; i < chars; ++i) PutU16(p + 2 * i, static_cast<uint16_t>(in[i]));
#endif
}

// The text of a fixed char16_t array: up to its first 0, or all of it when a
// damaged record left no terminator.
template <size_t N>
std::u16string FixedText(const char16_t (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != 0) ++n;
  return std::u16string(field, n);
}

// Copies `text` into a fixed array, cut to N - 1 characters, zero padded.
template <size_t N>
void SetFixedText(char16_t (&field)[N], const std::u16string& text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  for (size_t i = 0; i < N; ++i) field[i] = i < n ? text[i] : u'\0';
}

}  // namespace sb
