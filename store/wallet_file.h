// WalletFile: the open wallet's file and its changes. It owns the file, the
// path the journal is named after and the rollback journal, and is the only
// way anything writes the wallet: every write, cut and flush goes through
// it, inside a change.
//
// A change is Begin .. End(ok). Before the first byte of a range is written
// the range is protected (its bytes go to the journal); End(true) commits,
// End(false) (or any failed step in between) rolls the file back to where
// Begin found it. Changes begun inside a running one join it: only the
// outermost End commits or rolls back. A rollback that itself fails is kept
// and tried again before the next change and when the file closes (the
// journal on file also lets the next Open do it). After a rollback the
// owner's `onRolledBack` hook runs, so images of the file (the header) can
// follow it again.
//
// Two counters let readers see writes: writes() bumps at every write (walks
// drop stale read-ahead by it) and streamWrites() at every write that reaches
// past the header (the record index is current only while it stays put).
//
// Failure: each step returns false once the change has failed, and writes
// nothing after that. Nothing throws out of here. Threads: the document's;
// reads through file() may run on other threads where the file allows it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/clock.h"
#include "store/file_io.h"
#include "store/journal.h"
#include "store/store_error.h"

namespace sb {

class WalletFile {
 public:
  explicit WalletFile(FileSystem& fs) : fs_(fs) {}
  ~WalletFile() { Close(); }
  WalletFile(const WalletFile&) = delete;
  WalletFile& operator=(const WalletFile&) = delete;

  // Takes the opened file; `resolvedPath` names the file itself (the
  // journal lies beside it).
  void Attach(std::unique_ptr<File> file, const std::u16string& resolvedPath, bool readOnly);
  // Makes a last try at an undo that failed, then drops journal and file.
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  bool IsReadOnly() const { return readOnly_; }
  File* file() const { return file_.get(); }
  FileSystem& fs() const { return fs_; }
  const std::u16string& path() const { return path_; }

  int64_t Size() const { return file_ ? file_->Size() : -1; }
  // Where a walk of the stream ends: the file size, 0 when unknown.
  uint64_t WalkableSize() const;
  bool ReadExact(uint64_t offset, void* buf, size_t size) const;

  void set_on_rolled_back(std::function<void()> hook) { onRolledBack_ = std::move(hook); }

  // ---- Changes -------------------------------------------------------------
  void Begin();
  // The change's outcome: true when it is on the storage (or wrote nothing
  // and `ok` held). Nested: the running change's outcome so far.
  bool End(bool ok);
  bool InChange() const { return depth_ > 0; }
  bool Failed() const { return failed_; }
  // The last-change time the running change writes into the header.
  const SystemTime& Stamp() const { return stamp_; }
  // Why the last change failed (None while it has not).
  StoreError LastError() const { return error_; }

  // A change as a scope: End gives its outcome; leaving without End fails it.
  class Change {
   public:
    explicit Change(WalletFile& file) : file_(file) { file_.Begin(); }
    ~Change() {
      if (!ended_) file_.End(false);
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;
    bool End(bool ok) {
      ended_ = true;
      return file_.End(ok);
    }

   private:
    WalletFile& file_;
    bool ended_ = false;
  };

  // ---- Steps of a change (each false once the change has failed) -----------
  bool Write(uint64_t offset, const void* buf, size_t size);
  bool Truncate(uint64_t size);
  // Journals [offset, offset + size) ahead of several writes into it; with
  // `flush` false the journal's flush waits for the next protection.
  bool Protect(uint64_t offset, uint64_t size, bool flush = true);
  // Journals several ranges ahead of writes into them, with one flush.
  bool ProtectRanges(const std::vector<Journal::Range>& ranges);
  // Inside a change the commit flushes: the outcome so far. Outside, a flush.
  bool Flush();
  // A password change's new salt, told to the journal before the header
  // carrying it is written. False when the journal could not record it:
  // the salt must not be written then.
  bool AllowSalt(const uint8_t salt[8]);

  // ---- What readers watch ----------------------------------------------------
  const uint64_t* writes() const { return &writes_; }
  uint64_t streamWrites() const { return streamWrites_; }

 private:
  void Fail(StoreError why);
  void RolledBack();

  FileSystem& fs_;
  std::unique_ptr<File> file_;
  std::u16string path_;
  bool readOnly_ = false;
  std::unique_ptr<Journal> journal_;
  // A change whose rollback failed, tried again before the next change.
  std::unique_ptr<Journal> undo_;
  int depth_ = 0;
  bool failed_ = false;  // an I/O error in the running change
  bool wrote_ = false;   // the running change has tried to write
  StoreError error_ = StoreError::None;
  SystemTime stamp_;
  uint64_t writes_ = 0;
  uint64_t streamWrites_ = 0;
  std::function<void()> onRolledBack_;
};

}  // namespace sb
