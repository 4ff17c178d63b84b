#include "store/rc4.h"

#include <cstring>
#include <new>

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

// One keystream step on the cell `cell` (s[i] for the current i): j, the
// swap, and the keystream byte in `out` (a value below 256). `j` runs
// unmasked so that its add is the only operation on the chain from one byte
// to the next; it is masked where it is used as an index.
#define SB_RC4_STEP(cell, out)           \
  {                                      \
    const uint32_t si = (cell);          \
    j += si;                             \
    const uint32_t sj = s[j & 0xFF];     \
    (cell) = sj;                         \
    sw[j & 0xFF] = si;                   \
    out = s[(si + sj) & 0xFF];           \
  }

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define SB_RC4_LANE(q) (56 - 8 * (q))
#else
#define SB_RC4_LANE(q) (8 * (q))
#endif

// Byte q of the current group of eight goes into `acc`.
#define SB_RC4_INTO(acc, cell, q)                            \
  {                                                          \
    uint32_t k_;                                             \
    SB_RC4_STEP(cell, k_)                                    \
    acc |= static_cast<uint64_t>(k_) << SB_RC4_LANE(q);      \
  }

#define SB_RC4_EIGHT(acc, p)                                                    \
  SB_RC4_INTO(acc, (p)[0], 0) SB_RC4_INTO(acc, (p)[1], 1)                      \
  SB_RC4_INTO(acc, (p)[2], 2) SB_RC4_INTO(acc, (p)[3], 3)                      \
  SB_RC4_INTO(acc, (p)[4], 4) SB_RC4_INTO(acc, (p)[5], 5)                      \
  SB_RC4_INTO(acc, (p)[6], 6) SB_RC4_INTO(acc, (p)[7], 7)

void Rc4::Crypt(uint8_t* data, size_t size) {
  uint32_t i = i_, j = j_;
  uint32_t* const s = s_;
  // The swap's store into s[j] goes through a second pointer to the same
  // cells. The compiler cannot tell it is `s`, so it addresses both the load
  // and the store of s[j] directly instead of first computing the cell's
  // address into a register: one instruction fewer per byte, about a tenth
  // of the time. Every access is to the same array either way, so nothing is
  // assumed about aliasing that is not already true.
  uint32_t* volatile swCopy = s;
  uint32_t* const sw = swCopy;

  // Single bytes until the next i is a multiple of 16, so that each group of
  // sixteen below works on sixteen neighbouring cells that never wrap.
  while (size != 0 && ((i + 1) & 15) != 0) {
    i = (i + 1) & 0xFF;
    uint32_t k;
    SB_RC4_STEP(s[i], k)
    *data++ ^= static_cast<uint8_t>(k);
    --size;
  }
  for (; size >= 16; size -= 16, data += 16) {
    uint32_t* const p = s + ((i + 1) & 0xFF);
    uint64_t lo = 0, hi = 0;
    SB_RC4_EIGHT(lo, p)
    SB_RC4_EIGHT(hi, p + 8)
    i = (i + 16) & 0xFF;
    uint64_t w[2];
    std::memcpy(w, data, 16);
    w[0] ^= lo;
    w[1] ^= hi;
    std::memcpy(data, w, 16);
  }
  while (size != 0) {
    i = (i + 1) & 0xFF;
    uint32_t k;
    SB_RC4_STEP(s[i], k)
    *data++ ^= static_cast<uint8_t>(k);
    --size;
  }
  i_ = static_cast<uint8_t>(i);
  j_ = static_cast<uint8_t>(j);
}

#undef SB_RC4_EIGHT
#undef SB_RC4_INTO
#undef SB_RC4_LANE
#undef SB_RC4_STEP

void Rc4Crypt(const uint8_t* key, size_t keySize, uint8_t* data, size_t size) {
  Rc4 r(key, keySize);
  r.Crypt(data, size);
}

}  // namespace sb

namespace sb {

void Rc4Stream::Clear() {
  SecureBytes().swap(key_);
  SecureBytes().swap(stream_);
  next_.reset();
}

// Makes the kept keystream belong to `key` and cover min(size, kKept) bytes.
bool Rc4Stream::Prepare(const uint8_t* key, size_t keySize, size_t size) {
  try {
    if (!next_ || key_.size() != keySize || !EqualBytes(key_.data(), key, keySize)) {
      Clear();
      key_.assign(key, key + keySize);
      next_.reset(new Rc4(key, keySize));
    }
    const size_t want = size < kKept ? size : kKept;
    if (stream_.size() < want) {
      // Grown in steps, so a run of slightly longer blocks does not grow it
      // every time; a reallocation wipes the old storage.
      size_t grown = stream_.size() < 4096 ? 4096 : stream_.size() * 2;
      if (grown < want) grown = want;
      if (grown > kKept) grown = kKept;
      const size_t had = stream_.size();
      stream_.resize(grown, 0);
      next_->Crypt(stream_.data() + had, grown - had);
    }
    return true;
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
}

void Rc4Stream::Crypt(const uint8_t* key, size_t keySize, const uint8_t* in, uint8_t* out, size_t size) {
  if (size == 0) return;
  if (!Prepare(key, keySize, size)) {
    if (in != out) std::memmove(out, in, size);
    Rc4Crypt(key, keySize, out, size);
    return;
  }
  const size_t kept = size < stream_.size() ? size : stream_.size();
  const uint8_t* k = stream_.data();
  size_t i = 0;
  for (; i + 16 <= kept; i += 16) {
    uint64_t w[2], x[2];
    std::memcpy(w, in + i, 16);
    std::memcpy(x, k + i, 16);
    w[0] ^= x[0];
    w[1] ^= x[1];
    std::memcpy(out + i, w, 16);
  }
  for (; i < kept; ++i) out[i] = static_cast<uint8_t>(in[i] ^ k[i]);
  if (kept < size) {
    // Past the kept bytes: a copy of the schedule at that point.
    if (in != out) std::memmove(out + kept, in + kept, size - kept);
    Rc4 tail(nullptr, 0);
    std::memcpy(tail.s_, next_->s_, sizeof tail.s_);
    tail.i_ = next_->i_;
    tail.j_ = next_->j_;
    tail.Crypt(out + kept, size - kept);
  }
}

}  // namespace sb
