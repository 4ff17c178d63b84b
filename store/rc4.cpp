#include "store/rc4.h"

#include <cstring>

#include "store/secure.h"

namespace sb {

Rc4::Rc4(const uint8_t* key, size_t keySize) {
  for (uint32_t i = 0; i < 256; ++i) s_[i] = i;
  if (keySize == 0) return;  // no key: the identity schedule, never used by the store
  uint32_t j = 0;
  size_t k = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t t = s_[i];
    j = (j + t + key[k]) & 0xFF;
    if (++k == keySize) k = 0;
    s_[i] = s_[j];
    s_[j] = t;
  }
}

Rc4::~Rc4() {
  WipeMemory(s_, sizeof s_);
  i_ = j_ = 0;
}

void Rc4::Crypt(uint8_t* data, size_t size) {
  uint8_t i = i_, j = j_;
  uint32_t* s = s_;
#define SB_RC4_BYTE(out)                        \
  {                                             \
    ++i;                                        \
    const uint32_t si = s[i];                   \
    j = static_cast<uint8_t>(j + si);           \
    const uint32_t sj = s[j];                   \
    s[i] = sj;                                  \
    s[j] = si;                                  \
    out = s[static_cast<uint8_t>(si + sj)];     \
  }
  size_t n = 0;
  // Sixteen keystream bytes at a time, XORed as two words.
  for (; n + 16 <= size; n += 16) {
    uint32_t k[16];
    for (int q = 0; q < 16; ++q) SB_RC4_BYTE(k[q])
    uint64_t lo = 0, hi = 0;
    for (int q = 0; q < 8; ++q) {
      lo |= static_cast<uint64_t>(k[q]) << (8 * q);
      hi |= static_cast<uint64_t>(k[q + 8]) << (8 * q);
    }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    lo = __builtin_bswap64(lo);
    hi = __builtin_bswap64(hi);
#endif
    uint64_t w[2];
    std::memcpy(w, data + n, 16);
    w[0] ^= lo;
    w[1] ^= hi;
    std::memcpy(data + n, w, 16);
  }
  for (; n < size; ++n) {
    uint32_t k;
    SB_RC4_BYTE(k)
    data[n] ^= static_cast<uint8_t>(k);
  }
#undef SB_RC4_BYTE
  i_ = i;
  j_ = j;
}

void Rc4Crypt(const uint8_t* key, size_t keySize, uint8_t* data, size_t size) {
  Rc4 r(key, keySize);
  r.Crypt(data, size);
}

}  // namespace sb
