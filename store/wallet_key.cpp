// The wallet's key: derivation, checks, new keys and the held key. See
// wallet_key.h for the contract.
#include "store/wallet_key.h"

#include <atomic>
#include <cstring>
#include <random>

#include "store/bytes.h"
#include "store/clock.h"
#include "store/codepage.h"
#include "store/md5.h"

namespace sb {
namespace {

// The fixed rearrangement of the 16 digest bytes into the key: key[i] =
// digest[kKeyPermutation[i]]. A constant of this implementation; a wallet opens
// only where the same permutation set its password.
constexpr uint8_t kKeyPermutation[16] = {11, 4, 14, 1, 8, 13, 2, 7, 0, 15, 5, 10, 3, 12, 9, 6};

}  // namespace

// The salt: 8 bytes of MD5 over the current time (as a FILETIME count), a
// process-wide counter and 16 bytes from std::random_device. The time makes
// it change with every setting; counter and random bytes keep two settings in
// the same clock tick apart.
void MakeSalt(uint8_t salt[kSaltSize]) {
  static std::atomic<uint64_t> counter{0};
  uint8_t in[32] = {};
  int64_t ft = 0;
  SystemTimeToFileTime(NowUtc(), &ft);
  PutU64(in, static_cast<uint64_t>(ft));
  PutU64(in + 8, counter.fetch_add(1) + 1);
  try {
    std::random_device rd;
    for (int i = 0; i < 4; ++i) PutU32(in + 16 + 4 * i, rd());
  } catch (...) {
    // No random source: time and counter still differ between settings.
  }
  uint8_t digest[16];
  Md5Digest(in, sizeof in, digest);
  std::memcpy(salt, digest, kSaltSize);
  WipeMemory(digest, sizeof digest);
  WipeMemory(in, sizeof in);
}

bool DeriveKey(const std::u16string& password, const uint8_t salt[kSaltSize],
               SecureArray<16>* digest, SecureArray<16>* key) {
  SecureArray<kSaltSize + kMaxPasswordBytes> input;
  std::memcpy(input.data(), salt, kSaltSize);
  size_t n = 0;
  bool fits = true;
  for (size_t i = 0; i < password.size() && password[i] != 0; ++i) {
    char16_t c = password[i];
    uint8_t b;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < password.size() && password[i + 1] >= 0xDC00 &&
        password[i + 1] <= 0xDFFF) {
      ++i;
      b = '?';
    } else {
      b = Cp1252FromUnicode(c);
    }
    if (n + 1 >= kMaxPasswordBytes) {  // no room left for this byte and the terminator
      fits = false;
      break;
    }
    input[kSaltSize + n++] = b;
  }
  if (!fits) {
    WipeMemory(digest->data(), 16);
    WipeMemory(key->data(), 16);
    return false;
  }
  input[kSaltSize + n++] = 0;  // the terminator counts
  Md5Digest(input.data(), kSaltSize + n, digest->data());
  for (int i = 0; i < 16; ++i) (*key)[i] = (*digest)[kKeyPermutation[i]];
  return true;
}

bool PasswordMatches(const std::u16string& password, const WalletHeader& header, SecureArray<16>* key) {
  SecureArray<16> digest, check;
  if (password.empty() || !DeriveKey(password, header.salt, &digest, key)) return false;
  std::memcpy(check.data(), header.verifier, 16);
  Rc4Crypt(key->data(), kKeySize, check.data(), 16);
  return EqualBytes(check.data(), digest.data(), 16);
}

bool MakeNewKey(const std::u16string& password, NewKey* out) {
  MakeSalt(out->salt);
  SecureArray<16> digest;
  if (!DeriveKey(password, out->salt, &digest, &out->key)) return false;
  std::memcpy(out->verifier, digest.data(), 16);
  Rc4Crypt(out->key.data(), kKeySize, out->verifier, 16);
  return true;
}

void WalletKey::Adopt(const uint8_t key[kKeySize]) {
  std::memcpy(key_.data(), key, kKeySize);
  has_ = true;
}

void WalletKey::Clear() {
  WipeMemory(key_.data(), kKeySize);
  has_ = false;
  keystream_.Clear();
}

WalletKey::Saved WalletKey::Save() const {
  Saved s;
  s.key = key_;
  s.has = has_;
  return s;
}

void WalletKey::Restore(const Saved& saved) {
  key_ = saved.key;
  has_ = saved.has;
}

}  // namespace sb
