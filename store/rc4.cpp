#include "store/rc4.h"

#include "store/secure.h"

namespace sb {

Rc4::Rc4(const uint8_t* key, size_t keySize) {
  for (int i = 0; i < 256; ++i) s_[i] = static_cast<uint8_t>(i);
  if (keySize == 0) return;  // no key: the identity schedule, never used by the store
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + s_[i] + key[i % keySize]);
    uint8_t t = s_[i];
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
  uint8_t* s = s_;
  for (size_t n = 0; n < size; ++n) {
    i = static_cast<uint8_t>(i + 1);
    const uint8_t si = s[i];
    j = static_cast<uint8_t>(j + si);
    const uint8_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    data[n] ^= s[static_cast<uint8_t>(si + sj)];
  }
  i_ = i;
  j_ = j;
}

void Rc4Crypt(const uint8_t* key, size_t keySize, uint8_t* data, size_t size) {
  Rc4 r(key, keySize);
  r.Crypt(data, size);
}

}  // namespace sb
