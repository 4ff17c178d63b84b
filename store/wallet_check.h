// The wallet check: a walk of a wallet file that describes what is wrong
// with it instead of refusing it, for the check command and the program's
// diagnostics. It needs no key: the data of encrypted cards is checked for
// its length only. The file is only read.
//
// Problems are reported in file order (the header first, the card whose
// category is missing last), each as a kind with the numbers that describe
// it; the caller words them.
//
// Failure: CheckWallet returns 0 when the file cannot be read (a read error
// anywhere); a file too short for a header is reported, not refused.
// Threads: any.
#pragma once

#include <cstdint>
#include <vector>

#include "store/file_io.h"

namespace sb {

enum class WalletProblemKind {
  HeaderDamaged,       // banner or signatures
  NoPassword,          // the header says no password was set
  IdZero,              // record (isCard) with id 0
  IdUsedTwice,         // id
  IdAboveCounter,      // record id above the counter (value)
  BadProtectionFlag,   // category id, value the flag
  UnknownTag,          // value the tag at offset, `size` bytes from there unreadable
  NoCardType,          // card id
  BadEncryptionFlag,   // card id, value the flag
  DataPastEnd,         // card id, value its data length
  DamagedItems,        // card id
  StrayBytes,          // `size` bytes at offset
  MissingCategory,     // card id, value the category id
};

struct WalletProblem {
  WalletProblemKind kind = WalletProblemKind::HeaderDamaged;
  bool isCard = false;
  uint32_t id = 0;
  uint64_t value = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
};

struct WalletCheckReport {
  uint64_t fileSize = 0;
  bool hasHeader = false;  // the file is long enough for a header
  uint32_t idCounter = 0;
  uint32_t categories = 0;
  uint32_t cards = 0;
  uint32_t lengthOnly = 0;  // encrypted data blocks checked for their length only
  std::vector<WalletProblem> problems;
};

// 1 when the whole file was read (the report says what was found), 0 on a
// read error.
int CheckWallet(File& file, WalletCheckReport* report);

// Whether a plain data block's items tile it exactly, each value a whole
// number of 4-byte units: what the check reports as damaged items otherwise
// (a received card is held to it before it is stored).
bool ItemsSound(const uint8_t* data, size_t size);

}  // namespace sb
