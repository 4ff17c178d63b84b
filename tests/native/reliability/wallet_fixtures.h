// Small wallets for the reliability tests, built through the store on a
// simulated file system under a fixed clock, and a canonical picture of a
// wallet's contents (settings, id counter, every record with its decrypted
// data) to compare before and after an operation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/clock.h"
#include "store/wallet_document.h"
#include "tests/native/reliability/sim_fs.h"

namespace sbtest {

extern const std::u16string kWalletPath;    // u"/w/test.wal"
extern const std::u16string kOldPassword;
extern const std::u16string kNewPassword;

// The fixed time every test runs at.
sb::SystemTime FixedNow();
// Installs a fixed clock for its lifetime.
class ClockScope {
 public:
  ClockScope();
  ~ClockScope();
  sb::FixedClock& clock() { return clock_; }

 private:
  sb::FixedClock clock_;
};

// A wallet image and the ids the operations work on.
struct Fixture {
  std::string name;
  std::vector<uint8_t> bytes;
  uint32_t plainCategory = 0;      // unprotected, holds `target` (0: none)
  uint32_t protectedCategory = 0;  // protected (0: none)
  uint32_t target = 0;             // a card of plainCategory (0: none)
  uint32_t protectedCard = 0;      // a card of protectedCategory (0: none)
};

// "empty" (no records), "one-record" (one category), "chunk-edges" (the
// target card's record straddles 4096 and its data 8192), "long-tail" (the
// target near the start, more than 192 KiB of cards after it); MakeFixture
// also knows "small" (two categories, four short cards, one encrypted).
std::vector<Fixture> AllFixtures();
Fixture MakeFixture(const std::string& name);

// Deterministic bytes standing in for card data.
std::vector<uint8_t> DataBytes(uint32_t length, uint32_t seed);

struct WalletState {
  bool opened = false;
  int password = -1;          // index of the password that opened it
  std::string problem;        // why the wallet is not sound, empty when it is
  std::vector<uint8_t> blob;  // canonical contents
  uint32_t records = 0;
};

// Opens `path` with the real Open, checks the passwords in order, reads
// every record and card, and checks the ids. The document is closed again.
WalletState Snapshot(sb::FileSystem& fs, const std::u16string& path,
                     const std::vector<std::u16string>& passwords);

}  // namespace sbtest
