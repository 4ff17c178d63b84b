// The RC4 stream cipher. Every data block of a wallet is processed with a
// fresh key schedule (construct a new Rc4 per block); encrypting and
// decrypting are the same XOR with the keystream.
//
// The key schedule is wiped on destruction. Threads: one object per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "store/secure.h"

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
  friend class Rc4Stream;

  // 32-bit cells (byte cells make every swap a partial-register store) and
  // byte indices (they wrap by themselves).
  uint32_t s_[256];
  uint8_t i_ = 0, j_ = 0;
};

// One block with a fresh schedule.
void Rc4Crypt(const uint8_t* key, size_t keySize, uint8_t* data, size_t size);

// Rc4Crypt for many blocks under one key. Every block starts the keystream
// afresh, so all of them are XORed with the same bytes: the first kKept of
// them are made once and kept (a block then costs an XOR, not a schedule and
// a byte-serial generator), with the schedule at that point for longer blocks.
// The keystream is as secret as the key: it lives in wiped memory and goes
// with Clear, with a new key and on destruction.
//
// Failure: when memory for the keystream cannot be had, Crypt falls back to
// Rc4Crypt; it never throws. Threads: one object per thread.
class Rc4Stream {
 public:
  static constexpr size_t kKept = 64 * 1024;

  Rc4Stream() = default;
  Rc4Stream(const Rc4Stream&) = delete;
  Rc4Stream& operator=(const Rc4Stream&) = delete;

  // The same bytes as Rc4Crypt(key, keySize, data, size).
  void Crypt(const uint8_t* key, size_t keySize, uint8_t* data, size_t size) { Crypt(key, keySize, data, data, size); }
  // The same from `in` into `out` (the same bytes or apart, not overlapping
  // otherwise), so a copy and its decryption are one pass.
  void Crypt(const uint8_t* key, size_t keySize, const uint8_t* in, uint8_t* out, size_t size);
  void Clear();

 private:
  bool Prepare(const uint8_t* key, size_t keySize, size_t size);

  SecureBytes key_;
  SecureBytes stream_;    // the keystream's first bytes
  std::unique_ptr<Rc4> next_;  // the schedule after stream_.size() bytes
};

}  // namespace sb
