// The wallet's file and its changes through the rollback journal. See
// wallet_file.h for the contract.
#include "store/wallet_file.h"

#include <algorithm>
#include <new>

#include "store/bytes.h"
#include "store/records.h"

namespace sb {

void WalletFile::Attach(std::unique_ptr<File> file, const std::u16string& resolvedPath, bool readOnly) {
  Close();
  file_ = std::move(file);
  path_ = resolvedPath;
  readOnly_ = readOnly;
}

void WalletFile::Close() {
  depth_ = 0;
  if (undo_ && file_) undo_->RollBack();  // a last try; else the next Open rolls back
  undo_.reset();
  journal_.reset();  // it refers to the file
  file_.reset();
  path_.clear();
  readOnly_ = false;
  error_ = StoreError::None;
}

uint64_t WalletFile::WalkableSize() const { return static_cast<uint64_t>(std::max<int64_t>(Size(), 0)); }

bool WalletFile::ReadExact(uint64_t offset, void* buf, size_t size) const {
  return file_ && ReadExactly(*file_, offset, buf, size);
}

void WalletFile::Fail(StoreError why) {
  if (!failed_) error_ = why;
  failed_ = true;
}

namespace {

// The last-change time a change writes: now, or a millisecond past the
// time on file when the clock has not passed it, so each change of a wallet
// carries a time of its own (its journal is bound to it).
SystemTime ChangeStamp(File& file, uint64_t size) {
  const SystemTime now = NowUtc();
  uint8_t b[16];
  int64_t before = 0, at = 0;
  if (size < kHeaderSize || !ReadExactly(file, hdr::kLastChange, b, sizeof b) ||
      !SystemTimeToFileTime(DecodeSystemTime(b), &before) || !SystemTimeToFileTime(now, &at) || at > before) {
    return now;
  }
  SystemTime next;
  return FileTimeToSystemTime(before + 10000, &next) ? next : now;
}

}  // namespace

void WalletFile::Begin() {
  if (depth_++ > 0) return;
  failed_ = false;
  wrote_ = false;
  error_ = StoreError::None;
  if (!file_) return Fail(StoreError::NotOpen);
  if (readOnly_) return Fail(StoreError::ReadOnly);
  if (undo_) {
    // An earlier change could not be undone at once: undo it before anything else.
    ++writes_;
    ++streamWrites_;
    if (!undo_->RollBack()) return Fail(StoreError::WriteFailed);
    journal_ = std::move(undo_);
  }
  const int64_t size = Size();
  if (size < 0) return Fail(StoreError::ReadFailed);
  stamp_ = ChangeStamp(*file_, static_cast<uint64_t>(size));
  // One journal serves every change of the open file (created at its first write).
  if (!journal_) {
    try {
      journal_.reset(new Journal(fs_, path_, *file_, static_cast<uint64_t>(size)));
    } catch (const std::bad_alloc&) {
      return Fail(StoreError::NoMemory);
    }
  }
  journal_->Begin(static_cast<uint64_t>(size), stamp_);
}

bool WalletFile::End(bool ok) {
  if (--depth_ > 0) return ok && !failed_;
  const bool good = ok && !failed_;
  if (!wrote_) return good;  // nothing was written: nothing to keep or undo
  if (good && journal_ && journal_->Commit()) return true;
  if (good) error_ = StoreError::WriteFailed;  // the commit itself failed
  if (journal_ && !journal_->RollBack()) undo_ = std::move(journal_);  // tried again later
  RolledBack();
  return false;
}

void WalletFile::RolledBack() {
  ++writes_;
  ++streamWrites_;
  if (onRolledBack_) onRolledBack_();
}

bool WalletFile::Write(uint64_t offset, const void* buf, size_t size) {
  // Writes happen only inside a change, so each one can be undone.
  if (!file_ || depth_ == 0 || failed_ || !journal_) return false;
  ++writes_;
  if (offset + size > kHeaderSize) ++streamWrites_;
  wrote_ = true;
  if (!journal_->BeforeWrite(offset, size) ||
      file_->WriteAt(offset, buf, size) != static_cast<int64_t>(size)) {
    Fail(StoreError::WriteFailed);
    return false;
  }
  return true;
}

bool WalletFile::Protect(uint64_t offset, uint64_t size, bool flush) {
  if (!file_ || depth_ == 0 || failed_ || !journal_) return false;
  wrote_ = true;
  if (!journal_->BeforeWrite(offset, size, flush)) {
    Fail(StoreError::WriteFailed);
    return false;
  }
  return true;
}

bool WalletFile::ProtectRanges(const std::vector<Journal::Range>& ranges) {
  if (!file_ || depth_ == 0 || failed_ || !journal_) return false;
  wrote_ = true;
  if (!journal_->BeforeWrites(ranges.data(), ranges.size())) {
    Fail(StoreError::WriteFailed);
    return false;
  }
  return true;
}

bool WalletFile::Truncate(uint64_t size) {
  if (!file_ || depth_ == 0 || failed_ || !journal_) return false;
  ++writes_;
  ++streamWrites_;
  wrote_ = true;
  if (!journal_->BeforeTruncate(size) || !file_->Truncate(size)) {
    Fail(StoreError::WriteFailed);
    return false;
  }
  return true;
}

bool WalletFile::Flush() {
  if (depth_ > 0) return !failed_;
  return file_ && file_->Flush();
}

bool WalletFile::AllowSalt(const uint8_t salt[8]) { return !journal_ || journal_->AllowSalt(salt); }

}  // namespace sb
