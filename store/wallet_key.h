// WalletKey: the open wallet's key. It derives a key from a password and
// the header's salt, checks a password against the header's verifier, makes
// a new salt, verifier and key for a new password, and holds the key that
// a check or change gave the document (with its keystream, for reading many
// cards). Re-keying the cards themselves is the records' work
// (WalletRecords::RekeyStream); the key holder gives it the two keys.
//
// The key is wiped whenever it is cleared or replaced. Nothing throws out of
// here. Threads: the document's; Crypt with a keystream of the caller's own
// may run on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "store/rc4.h"
#include "store/records.h"
#include "store/secure.h"

namespace sb {

constexpr size_t kKeySize = 16;
constexpr size_t kSaltSize = 8;
constexpr size_t kMaxPasswordBytes = 64;  // 8-bit password with its terminator

// Digest and key of a password with a salt. False (and both wiped) when the
// password does not fit 64 bytes with its terminator in the device's code
// page: such a password can neither be set nor match.
bool DeriveKey(const std::u16string& password, const uint8_t salt[kSaltSize],
               SecureArray<16>* digest, SecureArray<16>* key);

// A fresh salt: different at every call, also within one clock tick.
void MakeSalt(uint8_t salt[kSaltSize]);

// Whether `password` opens `header`; its key in `key` when it does.
bool PasswordMatches(const std::u16string& password, const WalletHeader& header, SecureArray<16>* key);

// What a new password writes into the header, and its key.
struct NewKey {
  uint8_t salt[kSaltSize] = {};
  uint8_t verifier[16] = {};
  SecureArray<16> key;
};
bool MakeNewKey(const std::u16string& password, NewKey* out);

class WalletKey {
 public:
  WalletKey() = default;
  ~WalletKey() { Clear(); }
  WalletKey(const WalletKey&) = delete;
  WalletKey& operator=(const WalletKey&) = delete;

  bool Has() const { return has_; }
  const uint8_t* data() const { return key_.data(); }
  void Adopt(const uint8_t key[kKeySize]);
  void Clear();
  // Crypts `size` bytes in place with the held key (each block starts the
  // cipher afresh), through the key's own keystream.
  void Crypt(uint8_t* data, size_t size) { keystream_.Crypt(key_.data(), kKeySize, data, size); }
  void Crypt(const uint8_t* in, uint8_t* out, size_t size) { keystream_.Crypt(key_.data(), kKeySize, in, out, size); }

  // What a failed change puts back: the key (or none) held before it.
  struct Saved {
    SecureArray<kKeySize> key;
    bool has = false;
  };
  Saved Save() const;
  void Restore(const Saved& saved);

 private:
  SecureArray<kKeySize> key_;
  bool has_ = false;
  Rc4Stream keystream_;  // key_'s keystream
};

}  // namespace sb
