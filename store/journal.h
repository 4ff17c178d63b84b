// The rollback journal of a wallet: every change to a wallet file is one
// transaction that can be undone until it commits, so a change cut short by
// a failed write or a power cut leaves the wallet as it was before.
//
// The journal is a file beside the wallet ("<wallet path>-journal"), opened
// without sharing. Before the first byte of a 4096-byte page of the wallet
// (as it was when the transaction began) is overwritten or cut off, that
// page's bytes go to the journal, which is flushed before the wallet is
// touched; the wallet's original size goes first, so an append needs nothing
// more. The journal holds wallet bytes only as they are on the storage.
//
// Commit flushes the wallet, then blanks the journal's header and flushes
// it: once the blank header is on the storage the change is done; then the
// file is emptied. The journal file stays open for the next transaction
// (Begin), which writes a new header with a new nonce; it is emptied and removed when the
// Journal goes without a transaction open. RollBack (while the document runs)
// puts the header back if a failed commit blanked it, writes the saved pages
// back from the journal, cuts the wallet to its original size, flushes it and
// ends the journal the same way. RecoverJournal, called when a wallet is
// opened, rolls back a journal left by a change that never finished; a
// journal whose header is incomplete or blank records nothing that reached
// the wallet and is simply removed. Memory stays bounded: records are at most
// 64 KiB; they are written a batch of at most about 2 MiB at a time and read
// back one at a time.
//
// Format (little-endian): a 96-byte header ("WALJRNL1", original size u64,
// nonce u64, version u32 (2), reserved u32, MD5 of the wallet's first 512
// bytes before the change, the last-change time the change writes (16
// bytes), the salt before the change and the salt a password change writes
// (8 bytes each), MD5 of the 80 bytes before), then records: tag u32
// 0x4A524543, length u32, offset u64, MD5 of the nonce, the 16 bytes before
// and the data, then `length` data bytes. Reading stops at the first record
// that is incomplete or fails its digest: it was never flushed, so the
// wallet bytes it covers were never changed (unless whole records follow
// whose pages the wallet no longer holds: then it was damaged, and nothing
// is applied).
//
// A journal binds itself to its wallet: it is applied at Open only to a
// wallet that carries one of its salts and whose first sector is as it was
// before the change, or that carries the change's last-change time.
// Anything else (another wallet, a copy put back, a later state, an original
// size no change can have started from: between none and a whole header, or
// beyond both the wallet and the pages the records saved) keeps the journal
// aside, unapplied.
// A commit empties the journal file, so no pre-change bytes stay in it.
//
// Threads: the document's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/clock.h"
#include "store/file_io.h"

namespace sb {

std::u16string JournalPath(const std::u16string& walletPath);
// Whether the journal's name (the wallet's file name and "-journal") fits
// the 255 bytes a folder allows a name; a wallet whose journal cannot be
// made can be read but never changed.
bool JournalNameFits(const std::u16string& walletPath);

class Journal {
 public:
  // A transaction on `wallet` (size `originalSize` now). Nothing is written
  // until the first BeforeWrite or BeforeTruncate.
  Journal(FileSystem& fs, const std::u16string& walletPath, File& wallet, uint64_t originalSize);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Call before writing [offset, offset + size) of the wallet, and before
  // cutting it to `newSize`. False when the journal cannot be written: the
  // wallet must not be touched then.
  // With `flush` false the journal's flush waits for the next call; the
  // wallet must not be touched before one with `flush` true.
  bool BeforeWrite(uint64_t offset, uint64_t size, bool flush = true);
  // The same for several ranges at once (in any order, overlaps allowed):
  // their pages go to the journal in a few large writes.
  struct Range {
    uint64_t offset;
    uint64_t size;
  };
  bool BeforeWrites(const Range* ranges, size_t count, bool flush = true);
  bool BeforeTruncate(uint64_t newSize);

  // Starts the next transaction on the same journal file; the previous one
  // must have committed or rolled back.
  // `stamp` is the last-change time every header written by the
  // transaction carries: it binds the journal to the states it may leave.
  void Begin(uint64_t originalSize, const SystemTime& stamp);

  // A password change's new salt, told before the wallet's salt is written:
  // a header with it (and the transaction's time) is one the change may
  // leave. False when the journal's header could not be rewritten with it:
  // the salt must not be written then.
  bool AllowSalt(const uint8_t salt[8]);

  // True once this transaction has written to the journal (the wallet may
  // have been touched).
  bool started() const { return active_; }

  // Flushes the wallet and ends the journal. False: the change is not known
  // to be on the storage; roll back.
  bool Commit();
  // Puts the wallet back as it was. False when that failed (the journal is
  // kept, so the next open tries again).
  bool RollBack();

 private:
  bool Start();
  void Close();

  FileSystem& fs_;
  std::u16string path_;
  File& wallet_;
  uint64_t originalSize_;
  SystemTime stamp_;
  uint64_t nonce_ = 0;
  uint8_t header_[96] = {};
  uint8_t newSalt_[8] = {};
  std::unique_ptr<File> file_;
  uint64_t journalSize_ = 0;
  bool flushed_ = false;
  bool active_ = false;  // a transaction has written its header and not ended
  std::vector<bool> saved_;  // per page of the original wallet
};

enum class JournalOutcome {
  None,        // no journal beside the wallet
  RolledBack,  // an unfinished change was undone
  Discarded,   // an incomplete journal: the wallet was never touched
  Failed,      // the journal could not be read or applied; it stays
  KeptAside,   // not this wallet's (or not in a state its change could have left): not applied
  Damaged,     // a record damaged after it reached the storage: not applied; it stays
};

// Puts back on `wallet` what the journal file records (RolledBack), or tells
// that it records nothing valid (Discarded); the journal is not changed.
// With `checkWallet`, a wallet the journal's change cannot have left gives
// KeptAside and is not touched.
JournalOutcome ApplyJournal(File& journal, File& wallet, bool checkWallet = false);

// Undoes what a journal left beside `walletPath` records, on the open wallet,
// and removes the journal. A journal that does not belong to the wallet (or
// is not a plain file) is renamed aside (its new name in `keptAs`) and the
// wallet left as it is; a damaged one stays and the open must fail.
JournalOutcome RecoverJournal(FileSystem& fs, const std::u16string& walletPath, File& wallet,
                              std::u16string* keptAs = nullptr);

// The free name a journal that is kept aside gets: "<journal>-kept", then
// "-kept-2" and so on; empty when none is free.
std::u16string KeptJournalPath(FileSystem& fs, const std::u16string& walletPath);

// The wallet at `walletPath` as the next Open will see it, with no file
// changed: opened shared (no one may write it meanwhile), and a journal
// beside it that belongs to it applied in memory only. `outcome` tells what
// the journal did: None, RolledBack (undone in the view), Discarded or
// KeptAside (not applied; the file left as it is for the next Open), or,
// with a null result, Damaged or Failed. Null as well when the wallet
// cannot be opened (outcome None).
std::unique_ptr<File> OpenWalletView(FileSystem& fs, const std::u16string& walletPath, JournalOutcome* outcome);

// Tests only: with the journal off, changes go straight to the wallet and
// nothing can be undone (so the crash tests can show they would fail).
void SetJournalEnabledForTesting(bool enabled);
bool JournalEnabled();

}  // namespace sb
