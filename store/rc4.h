// The RC4 stream cipher. Every data block of a wallet is processed with a
// fresh key schedule (construct a new Rc4 per block); encrypting and
// decrypting are the same XOR with the keystream.
//
// The key schedule is wiped on destruction. Threads: one object per thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sb {

class Rc4 {
 public:
  // key: 1..256 bytes.
  Rc4(const uint8_t* key, size_t keySize);
  ~Rc4();
  Rc4(const Rc4&) = delete;
  Rc4& operator=(const Rc4&) = delete;
  // XORs `size` bytes in place with the next keystream bytes.
  void Crypt(uint8_t* data, size_t size);

 private:
  // 32-bit cells (byte cells make every swap a partial-register store) and
  // byte indices (they wrap by themselves).
  uint32_t s_[256];
  uint8_t i_ = 0, j_ = 0;
};

// One block with a fresh schedule.
void Rc4Crypt(const uint8_t* key, size_t keySize, uint8_t* data, size_t size);

}  // namespace sb
