// WalletDocument: the one open wallet, as the shell and the command line
// see it. It opens and creates the wallet, checks and sets its password,
// keeps the path and the lock state, and hands every other operation to the
// store's parts, which it owns:
//   WalletFile      (store/wallet_file.h)      the file, its journal and the running change
//   RecordIndex     (store/record_index.h)     where each record and each category's cards lie
//   WalletKey       (store/wallet_key.h)       deriving, checking and holding the key
//   WalletSettings  (store/wallet_settings.h)  the header, ids and settings
//   WalletRecords   (store/wallet_records.h)   categories, cards and card data
//
// The file is the only store: nothing is cached across operations but the
// record index (kept true by every change), the header is re-read before
// use, and every mutating operation has flushed its writes to the storage
// before it returns. Each mutating operation is one change through the
// rollback journal (store/journal.h): it is on the storage whole when the
// operation succeeds, and a failed write (or a power cut, at the next Open)
// puts the file back as it was, with the operation's failure result.
// Operations called from inside another join its change.
//
// Results follow the wallet's convention: 1 (or an id, or a count) for
// success, 0 for failure; Open returns an OpenResult. LastError() says why
// the last header, settings or id operation, or the last change, failed.
// Nothing throws out of here; missing memory is a failure. A damaged file
// never makes the document read, allocate or write outside what the file
// holds.
//
// Ownership: ReadCard fills a SecureBytes that the caller owns; every other
// buffer belongs to the caller. The lock-state listener is not owned.
//
// Threads: the main window's thread, except Lock (and IsLocked), which the
// idle-lock thread may call.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "store/file_io.h"
#include "store/journal.h"
#include "store/rc4.h"
#include "store/record_index.h"
#include "store/records.h"
#include "store/secure.h"
#include "store/store_error.h"
#include "store/wallet_file.h"
#include "store/wallet_key.h"
#include "store/wallet_records.h"
#include "store/wallet_settings.h"

namespace sb {

enum class OpenResult : int {
  Opened = 0,
  Created = 1,
  NewNeedsPassword = 2,
  CannotOpenFile = 3,
  CannotWriteHeader = 4,
  CannotSetPassword = 5,
  NewFileInvalid = 6,
  NotAWallet = 7,
  PasswordRequired = 8,
  WrongPassword = 9,
  LockedOut = 10,
};

// Told at every change of the locked field, also when the value stays the
// same. Called on the thread that changed it (the idle-lock thread for Lock).
// The Win32 shell posts MSG_LOCK_STATE (6034) from here.
class LockStateListener {
 public:
  virtual ~LockStateListener() = default;
  virtual void OnLockState(bool locked) = 0;
};

// MD5 of a whole file, and optionally its 32 lowercase hex digits. 0 for a
// missing, unreadable or empty file.
int FileDigest(FileSystem& fs, const std::u16string& path, uint8_t digest[16],
               std::u16string* hex = nullptr);
// On the host's file system (the caller's program links it).
inline int FileDigest(const std::u16string& path, uint8_t digest[16], std::u16string* hex = nullptr) {
  return FileDigest(HostFileSystem(), path, digest, hex);
}

class WalletDocument {
 public:
  explicit WalletDocument(FileSystem& fs = HostFileSystem());
  ~WalletDocument();
  WalletDocument(const WalletDocument&) = delete;
  WalletDocument& operator=(const WalletDocument&) = delete;

  // ---- Document ----------------------------------------------------------
  // Closes any open file; path empty, header and key zero, locked (notifies).
  void Reset();
  void SetNotifyWindow(LockStateListener* listener);
  // Opens or creates the wallet at `path`. `security`, when given, receives
  // the wallet's SecuritySettings as found at open (existing wallets only).
  OpenResult Open(const std::u16string& path, const std::u16string& password,
                  SecuritySettings* security = nullptr);
  // The same without writing anything: the file is opened shared (no one
  // may write it while it is open here) and seen as the next Open would
  // leave it (an interrupted change undone in memory only); never created.
  // Every change fails.
  OpenResult OpenReadOnly(const std::u16string& path, const std::u16string& password,
                          SecuritySettings* security = nullptr);
  bool IsReadOnly() const { return file_.IsReadOnly(); }
  int Close();
  bool IsOpen() const { return file_.IsOpen(); }
  bool IsLocked() const { return locked_.load() != 0; }
  int Lock();  // any thread; returns 0
  std::u16string GetPath() const { return path_; }
  // What the last Open did with a journal beside the wallet: RolledBack (an
  // interrupted change was undone), KeptAside (a journal not of this wallet,
  // or of a state it is no longer in, was renamed to KeptJournal() and the
  // wallet opened as it is), Damaged (the open failed: the journal stays).
  JournalOutcome LastJournalOutcome() const { return journalOutcome_; }
  std::u16string KeptJournal() const { return keptJournal_; }
  // Whether `path` names the open wallet's file or its journal, whatever
  // the path (links, another spelling): such a path must never be written.
  bool IsWalletOrJournal(const std::u16string& path);

  // ---- Header (WalletSettings has the contract of each) -----------------------
  bool ReadHeader();
  bool WriteHeader();
  void TouchHeader();
  uint32_t NextId();
  int GetSettings(SecuritySettings* security, CardDefaults* defaults, CustomFormsSettings* forms);
  int PutSettings(const SecuritySettings* security, const CardDefaults* defaults, const CustomFormsSettings* forms);
  const WalletHeader& Header() const { return settings_.Header(); }

  // Why the last header, settings or id operation, or the last change,
  // failed (None after one that succeeded).
  StoreError LastError() const { return lastError_; }

  // ---- Passwords -----------------------------------------------------------
  // 1 when right: the document takes the key and unlocks (notifies).
  int CheckPassword(const std::u16string& password);
  // New salt, verifier and key; re-encrypts the cards of protected categories.
  // `previous` must be the current password (checked here too) unless the
  // wallet holds no encrypted data yet.
  int SetPassword(const std::u16string& newPassword, const std::u16string& previous);

  // ---- Record stream (WalletRecords has the contract of each) ----------------
  int CountRecords(uint32_t* categories, uint32_t* cards) { return records_.CountRecords(categories, cards); }
  uint64_t StreamStop(uint64_t* fileSize) { return records_.StreamStop(fileSize); }
  uint32_t ListRecords(RecordList* out) { return records_.ListRecords(out); }
  uint32_t ListCategories(std::vector<CategoryRecord>* out) { return records_.ListCategories(out); }
  uint32_t ListCardIds(uint32_t categoryId, std::vector<uint32_t>* out) {
    return records_.ListCardIds(categoryId, out);
  }
  uint32_t ListCards(uint32_t categoryId, std::vector<CardRecord>* out) { return records_.ListCards(categoryId, out); }
  uint32_t CountCards(uint32_t categoryId) { return records_.CountCards(categoryId); }
  int GetCategory(uint32_t id, CategoryRecord* out) { return records_.GetCategory(id, out); }
  int GetCardRecord(uint32_t id, CardRecord* out) { return records_.GetCardRecord(id, out); }
  uint32_t IsProtected(uint32_t categoryId) { return records_.IsProtected(categoryId); }
  uint32_t AddCategory(const std::u16string& name, uint32_t defaultCardType,
                       uint32_t protectedFlag, uint32_t icon);
  int UpdateCategory(const CategoryRecord& record);
  int DeleteRecord(uint32_t id, uint32_t tag);
  uint32_t DeleteCategory(uint32_t categoryId);
  int ReadCard(uint32_t id, CardRecord* record, SecureBytes* data, uint32_t* length) {
    return records_.ReadCard(id, record, data, length);
  }
  uint32_t ForEachCard(const std::function<bool(const CardRecord&, const SecureBytes*)>& fn) {
    return records_.ForEachCard(fn);
  }
  uint32_t ForEachCard(const std::function<bool(const CardRecord&, const SecureBytes*)>& fn,
                       const std::function<bool(const CategoryRecord&)>& onCategory) {
    return records_.ForEachCard(fn, onCategory);
  }
  uint32_t ForEachCardBytes(const std::function<bool(const CardRecord&, const uint8_t* data, size_t size)>& fn,
                            const std::function<bool(const CategoryRecord&)>& onCategory) {
    return records_.ForEachCardBytes(fn, onCategory);
  }
  uint32_t VisitRecords(const std::function<bool(const StreamRecord&)>& fn) { return records_.VisitRecords(fn); }
  // Whether the record stream runs whole to the file's end: false when a
  // damaged place stops every walk before it (see WalletRecords).
  bool StreamReachesFileEnd() { return records_.StreamReachesFileEnd(); }
  uint32_t VisitRecordBytes(const std::function<bool(uint64_t offset, const uint8_t* bytes)>& fn,
                            uint64_t* walked = nullptr) {
    return records_.VisitRecordBytes(fn, walked);
  }
  bool ReadCardAt(uint64_t offset, uint32_t id, uint32_t dataLength, uint64_t walked, SecureBytes* out,
                  uint32_t* length, Rc4Stream* keystream) const {
    return records_.ReadCardAt(offset, id, dataLength, walked, out, length, keystream);
  }
  bool ReadsFromAnyThread() const { return file_.IsOpen() && file_.file()->ReadsFromAnyThread(); }
  uint32_t SaveCard(const CardRecord& record, const uint8_t* data);
  uint32_t MoveCard(uint32_t cardId, uint32_t categoryId);
  int SetProtection(uint32_t categoryId, uint32_t flag);

  // Runs `steps` (operations of this document) as one change: when steps
  // returns true and every write succeeded, all of it is on the storage;
  // otherwise all of it is undone. Returns whether it was kept.
  bool RunAsOneChange(const std::function<bool()>& steps);

  // True once a password check or change has given the document its key.
  bool HasKey() const { return key_.Has(); }

  // The parts, for code that works on one of them alone.
  WalletRecords& Records() { return records_; }
  WalletSettings& Settings() { return settings_; }

 private:
  template <class T>
  T TrackHeader(T result) {
    lastError_ = result ? StoreError::None : settings_.LastError();
    return result;
  }
  template <class T>
  T TrackChange(T result) {
    lastError_ = result ? StoreError::None : ChangeError();
    return result;
  }
  StoreError ChangeError() const;
  OpenResult OpenTail(const std::u16string& path, const std::u16string& password, SecuritySettings* security);
  void SetLocked(bool locked);
  bool SetPasswordSteps(const std::u16string& newPassword, const std::u16string& previous, bool* undecryptable);

  FileSystem& fs_;
  WalletFile file_;  // the file, its journal and the running change
  RecordIndex index_;
  WalletKey key_;
  WalletSettings settings_;
  WalletRecords records_;
  StoreError lastError_ = StoreError::None;
  // What the last Open found beside the wallet.
  JournalOutcome journalOutcome_ = JournalOutcome::None;
  std::u16string keptJournal_;
  std::u16string path_;
  std::atomic<int32_t> locked_{1};
  std::atomic<LockStateListener*> listener_{nullptr};
};

}  // namespace sb
