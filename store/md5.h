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
  // m[i]->Update(data[i], size) for four objects at once, in the lanes of a
  // vector where the processor has them (about three times as fast as one
  // after the other); the four must stand at the same place in a block.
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
