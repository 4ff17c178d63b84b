// WalletSettings: the open wallet's header. It keeps the header's image as
// last read or written, re-reads it before use, writes it as a step of the
// running change (stamped with the change's time), hands out ids and reads
// and writes the settings the header carries.
//
// Failure: 0 / false, with LastError() saying why (a header on file that is
// short or fails its check, a failed write, ids used up). Nothing throws out
// of here. Threads: the document's.
#pragma once

#include <cstdint>

#include "store/record_index.h"
#include "store/records.h"
#include "store/store_error.h"
#include "store/wallet_file.h"

namespace sb {

class WalletSettings {
 public:
  WalletSettings(WalletFile& file, RecordIndex& index) : file_(file), index_(index) {}
  WalletSettings(const WalletSettings&) = delete;
  WalletSettings& operator=(const WalletSettings&) = delete;

  void Reset() { header_ = WalletHeader(); }
  // The header image as last read or written.
  const WalletHeader& Header() const { return header_; }
  WalletHeader& MutableHeader() { return header_; }

  // Re-reads the image (replaced even when the check fails); false when
  // the header on file is short, unreadable or fails the check.
  bool ReadHeader();
  // The image, stamped with the change's time, as one step of the running
  // change (no flush of its own).
  bool WriteHeaderStep();
  // Re-read and written again: the last-change time moves on.
  void TouchHeaderStep();
  // The new wallet's header, flushed.
  bool WriteInitialHeader();
  // The same as changes of their own.
  bool WriteHeader();
  void TouchHeader();

  // The next id (from 0xA001 on), above every id in the stream and below the
  // 28-bit bound the tree keeps for ids, written back at once (or with the
  // caller's change); 0 when none can be had.
  uint32_t NextId();

  // Null pointers are skipped.
  int GetSettings(SecuritySettings* security, CardDefaults* defaults, CustomFormsSettings* forms);
  int PutSettings(const SecuritySettings* security, const CardDefaults* defaults,
                  const CustomFormsSettings* forms);

  StoreError LastError() const { return error_; }

 private:
  bool Failed(StoreError why) {
    error_ = why;
    return false;
  }
  // Why the file refused a write: the change's own reason where it has one.
  StoreError FileError() const {
    return file_.LastError() != StoreError::None ? file_.LastError() : StoreError::WriteFailed;
  }
  // At or above every id in the stream (from the index when it can be had).
  uint32_t HighestId();

  WalletFile& file_;
  RecordIndex& index_;
  WalletHeader header_;
  StoreError error_ = StoreError::None;
};

}  // namespace sb
