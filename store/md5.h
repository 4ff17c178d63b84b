// MD5 message digest (RFC 1321). Used for key derivation, the password
// verifier and the whole-file digest that beaming checks.
//
// Usage: Md5 m; m.Update(p, n) any number of times; m.Final(out16). After
// Final the object is wiped and must not be updated again without Reset.
// Threads: one object per thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sb {

class Md5 {
 public:
  Md5() { Reset(); }
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;
  void Reset();
  void Update(const void* data, size_t size);
  // a.Update(dataA, size) and b.Update(dataB, size) in one pass, about
  // twice as fast as one after the other.
  static void UpdateTwo(Md5& a, const void* dataA, Md5& b, const void* dataB, size_t size);
  // The same for four messages, four at once where the processor allows.
  static void UpdateFour(Md5* const m[4], const uint8_t* const data[4], size_t size);
  void Final(uint8_t digest[16]);

 private:
  uint32_t state_[4];
  uint64_t bytes_;
  uint8_t block_[64];
};

// Digest of one buffer.
void Md5Digest(const void* data, size_t size, uint8_t digest[16]);

}  // namespace sb
