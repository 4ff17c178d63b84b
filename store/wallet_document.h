// WalletDocument: the one open wallet. It owns the file (opened without
// sharing), the path, the image of the header, the key and the lock state,
// and offers every operation on the file: opening and creating, settings,
// ids, passwords and the record stream (categories, cards, card data).
//
// The file is the only store: nothing is cached across operations, the header
// is re-read before use, and every mutating operation has flushed its writes
// to the storage before it returns. Each mutating operation is one change
// through the rollback journal (store/journal.h): it is on the storage whole
// when the operation succeeds, and a failed write (or a power cut, at the
// next Open) puts the file back as it was, with the operation's failure
// result. Operations called from inside another join its change. Lookups by
// id go through an index of record offsets made by one walk of the stream
// (from offset 844) and kept true by every change; listings walk the stream.
//
// Results follow the wallet's convention: 1 (or an id, or a count) for
// success, 0 for failure; Open returns an OpenResult. Nothing throws out of
// here; missing memory is a failure. A damaged file never makes the document
// read, allocate or write outside what the file holds.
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
#include "store/records.h"
#include "store/secure.h"

namespace sb {

class Journal;
class RecordWalk;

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

constexpr size_t kKeySize = 16;
constexpr size_t kSaltSize = 8;
constexpr size_t kMaxPasswordBytes = 64;  // 8-bit password with its terminator

// Digest and key of a password with a salt. False (and both wiped) when the
// password does not fit 64 bytes with its terminator in the device's code
// page: such a password can neither be set nor match.
bool DeriveKey(const std::u16string& password, const uint8_t salt[kSaltSize],
               SecureArray<16>* digest, SecureArray<16>* key);

// MD5 of a whole file, and optionally its 32 lowercase hex digits. 0 for a
// missing, unreadable or empty file.
int FileDigest(FileSystem& fs, const std::u16string& path, uint8_t digest[16],
               std::u16string* hex = nullptr);
int FileDigest(const std::u16string& path, uint8_t digest[16], std::u16string* hex = nullptr);

// One record of the stream, as VisitRecords gives it: one of the two kinds.
struct StreamRecord {
  StreamRecord() : category() {}
  bool isCard = false;
  union {
    CategoryRecord category;  // valid when !isCard
    CardRecord card;          // valid when isCard
  };
};

// One record of the stream as a list keeps it: what listings and names use
// of it, in 28 bytes, with its name in the list's text. The whole record is
// GetCategory's, GetCardRecord's or VisitRecords'.
struct ListedRecord {
  uint32_t id = 0;
  uint32_t categoryId = 0;  // a card's category; 0 for a category
  uint32_t type = 0;        // a card's type key, a category's default card type
  uint32_t icon = 0;
  uint32_t flag = 0;        // a card's dataEncrypted, a category's protectedFlag
  uint32_t nameAt = 0;      // in RecordList's text
  uint16_t nameLength = 0;
  bool isCard = false;
};

// The records of the stream in file order, as ListRecords makes them: a
// large wallet's list takes a few dozen bytes a record, not a record's room.
class RecordList {
 public:
  using const_iterator = std::vector<ListedRecord>::const_iterator;
  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  const ListedRecord& operator[](size_t i) const { return records_[i]; }
  const_iterator begin() const { return records_.begin(); }
  const_iterator end() const { return records_.end(); }
  // The record's name as FixedText reads it from the record (up to its first
  // 0 character).
  std::u16string Name(const ListedRecord& r) const { return names_.substr(r.nameAt, r.nameLength); }
  void clear() {
    records_.clear();
    names_.clear();
  }

 private:
  friend class WalletDocument;
  std::vector<ListedRecord> records_;
  std::u16string names_;
};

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
  bool IsReadOnly() const { return readOnly_; }
  int Close();
  bool IsOpen() const { return file_ != nullptr; }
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

  // ---- Header ------------------------------------------------------------
  bool ReadHeader();
  bool WriteHeader();
  void TouchHeader();
  // The next id (from 0xA001 on), written back at once; 0 when the header
  // cannot be re-read or written.
  uint32_t NextId();
  // Null pointers are skipped. 0 when the header on file fails the check.
  int GetSettings(SecuritySettings* security, CardDefaults* defaults, CustomFormsSettings* forms);
  int PutSettings(const SecuritySettings* security, const CardDefaults* defaults,
                  const CustomFormsSettings* forms);
  // The header image as last read or written.
  const WalletHeader& Header() const { return header_; }

  // ---- Passwords -----------------------------------------------------------
  // 1 when right: the document takes the key and unlocks (notifies).
  int CheckPassword(const std::u16string& password);
  // New salt, verifier and key; re-encrypts the cards of protected categories.
  // `previous` must be the current password (checked here too) unless the
  // wallet holds no encrypted data yet.
  int SetPassword(const std::u16string& newPassword, const std::u16string& previous);

  // ---- Record stream -------------------------------------------------------
  int CountRecords(uint32_t* categories, uint32_t* cards);
  uint32_t ListRecords(RecordList* out);
  uint32_t ListCategories(std::vector<CategoryRecord>* out);
  uint32_t ListCardIds(uint32_t categoryId, std::vector<uint32_t>* out);
  uint32_t ListCards(uint32_t categoryId, std::vector<CardRecord>* out);
  uint32_t CountCards(uint32_t categoryId);
  int GetCategory(uint32_t id, CategoryRecord* out);
  int GetCardRecord(uint32_t id, CardRecord* out);
  uint32_t IsProtected(uint32_t categoryId);
  // `name` is cut to 63 characters.
  uint32_t AddCategory(const std::u16string& name, uint32_t defaultCardType,
                       uint32_t protectedFlag, uint32_t icon);
  int UpdateCategory(const CategoryRecord& record);
  int DeleteRecord(uint32_t id, uint32_t tag);
  uint32_t DeleteCategory(uint32_t categoryId);
  // Data is decrypted when the card is stored encrypted (the key must have
  // been adopted). A data block cut short by the end of the file gives what
  // the file holds (length tells how much).
  int ReadCard(uint32_t id, CardRecord* record, SecureBytes* data, uint32_t* length);
  // One pass over the stream: fn(record, data) for each card in file order,
  // with the data as ReadCard gives it (null where ReadCard would fail: no
  // key for encrypted data, a read error, no memory). fn returns false to
  // stop. Returns the cards visited.
  uint32_t ForEachCard(const std::function<bool(const CardRecord&, const SecureBytes*)>& fn);
  // The same pass, also telling each category record where it lies in the
  // stream (onCategory returns false to stop, as fn does).
  uint32_t ForEachCard(const std::function<bool(const CardRecord&, const SecureBytes*)>& fn,
                       const std::function<bool(const CategoryRecord&)>& onCategory);
  // The same pass with each card's data lent for the call only: `size`
  // bytes at `data`, as ForEachCard gives them (null where it gives null).
  // Unprotected data lying whole in the walk's read-ahead is not copied.
  uint32_t ForEachCardBytes(const std::function<bool(const CardRecord&, const uint8_t* data, size_t size)>& fn,
                            const std::function<bool(const CategoryRecord&)>& onCategory);
  // One pass over the records alone (no data read): fn(record) in file
  // order, the entry valid for the call only; fn returns false to stop.
  // Returns the records visited.
  uint32_t VisitRecords(const std::function<bool(const StreamRecord&)>& fn);
  // The same pass over the records' bytes as they lie in the file, with each
  // one's offset: fn(offset, bytes) with the bytes valid for the call only.
  // `walked` receives the file size the walk went by. Returns the records visited.
  uint32_t VisitRecordBytes(const std::function<bool(uint64_t offset, const uint8_t* bytes)>& fn,
                            uint64_t* walked = nullptr);
  // ReadCard for the card record a walk of a `walked`-byte file found at
  // `offset` with `dataLength` bytes of data, without the lookup: record and
  // data in one read into `out` (the record's 252 bytes, then the data as
  // ReadCard gives it; `length` tells how much data). False where ReadCard
  // fails, and when the record there is no longer that card's. May run on
  // several threads at once when ReadsFromAnyThread(), each with a
  // `keystream` of its own for the key's keystream.
  bool ReadCardAt(uint64_t offset, uint32_t id, uint32_t dataLength, uint64_t walked, SecureBytes* out,
                  uint32_t* length, Rc4Stream* keystream) const;
  bool ReadsFromAnyThread() const { return file_ && file_->ReadsFromAnyThread(); }
  // `data` holds record.dataLength bytes (null or dataLength 0: no data). The
  // caller's bytes are not changed. Returns the card's id or 0.
  uint32_t SaveCard(const CardRecord& record, const uint8_t* data);
  // Moves a card to another category as one change: the card keeps its id
  // and data, and is stored encrypted exactly when its new category is
  // protected (the key is needed when either side is). A card already in the
  // category is left alone. Returns the card's id or 0 (no such card or
  // category, no key, a data block cut short by the end of the file).
  uint32_t MoveCard(uint32_t cardId, uint32_t categoryId);
  int SetProtection(uint32_t categoryId, uint32_t flag);

  // Runs `steps` (operations of this document) as one change: when steps
  // returns true and every write succeeded, all of it is on the storage;
  // otherwise all of it is undone. Returns whether it was kept.
  bool RunAsOneChange(const std::function<bool()>& steps);

  // True once a password check or change has given the document its key.
  bool HasKey() const { return hasKey_; }

  // Internal: a record found by a walk.
  struct Found;

 private:
  // Every listing and lookup steps through the stream with one RecordWalk.
  template <class Fn>
  void ForEachRecord(Fn fn);
  template <class T, class Add>
  uint32_t ListWhere(std::vector<T>* out, Add add);
  // The cards' pass of ForEachCard: fn(walk, record) for each card.
  template <class Fn>
  uint32_t WalkCards(Fn fn, const std::function<bool(const CategoryRecord&)>& onCategory);
  // A card's data as ReadCard gives it, into `data`; false where it would fail.
  bool CardData(RecordWalk& w, const CardRecord& r, SecureBytes* data);
  // One change to the file (see store/journal.h); nested ones join the outer.
  class Change;
  void BeginChange();
  bool EndChange(bool ok);

  OpenResult OpenTail(const std::u16string& path, const std::u16string& password, SecuritySettings* security);
  void SetLocked(bool locked);
  void ClearKey();
  void AdoptKey(const uint8_t key[kKeySize]);
  int64_t FileSize();
  uint64_t WalkableSize();  // where a walk of the stream ends: the file size, 0 when unknown

  // Reading.
  bool ReadExact(uint64_t offset, void* buf, size_t size);
  bool FindRecord(uint32_t id, uint32_t tag, Found* found);

  // Mutating steps: each one writes through these few functions only.
  bool WriteBytes(uint64_t offset, const void* buf, size_t size);
  bool TruncateFile(uint64_t size);
  // Journals [offset, offset + size) ahead of several writes into it.
  bool ProtectRange(uint64_t offset, uint64_t size, bool flush = true);
  // Journals several ranges ahead of writes into them, with one flush.
  bool ProtectRanges(const std::vector<Journal::Range>& ranges);
  bool FlushFile();
  bool WriteHeaderImage();
  bool WriteHeaderStep();   // WriteHeader without the flush
  void TouchHeaderStep();   // TouchHeader without the flush
  bool WriteInitialHeader();
  bool RemoveRange(uint64_t offset, uint64_t size);
  bool AppendCard(CardRecord record, const uint8_t* data);
  // Rewrites in place the cards `pick` converts, as one step of the running
  // change: each card's data from key `from` to key `to` (null: as it is),
  // its encrypted flag set to `flag`. pick(walk, &how) answers per card;
  // Refuse fails the rewrite before anything is written. `also` is a range
  // the caller writes after, journaled with the cards. `unreadable`: a card
  // with a `from` key could not be read whole.
  enum class Rewrite { Skip, Convert, Refuse };
  struct CardConversion {
    const uint8_t* from = nullptr;
    const uint8_t* to = nullptr;
    uint32_t flag = 0;
  };
  template <class Pick>
  bool RewriteCards(Pick pick, const Journal::Range* also, bool* unreadable);
  // Every card from `oldKey` to `newKey`: encrypted with it in the given
  // categories, plain elsewhere.
  bool RekeyStream(const uint8_t* oldKey, const uint8_t* newKey, const std::vector<uint32_t>& protectedCategories,
                   bool* undecryptable);
  bool SetProtectionSteps(uint32_t categoryId, uint32_t flag, const Journal::Range* also = nullptr);
  int SetPasswordSteps(const std::u16string& newPassword, const std::u16string& previous,
                       bool* undecryptable);
  uint32_t AddCategorySteps(const std::u16string& name, uint32_t defaultCardType,
                            uint32_t protectedFlag, uint32_t icon);
  bool HasEncryptedData();

  FileSystem& fs_;
  std::unique_ptr<File> file_;
  std::u16string filePath_;  // the open file's path, also while Open runs
  std::unique_ptr<Journal> journal_;
  bool readOnly_ = false;
  int changeDepth_ = 0;
  bool changeFailed_ = false;  // an I/O error in the running change
  bool changeWrote_ = false;   // the running change has tried to write
  // A change whose rollback failed; tried again before the next change and
  // when the file closes (its journal on file also lets the next Open do it).
  std::unique_ptr<Journal> undo_;
  SystemTime changeStamp_;  // the running change's last-change time
  // What the last Open found beside the wallet.
  JournalOutcome journalOutcome_ = JournalOutcome::None;
  std::u16string keptJournal_;
  std::u16string path_;
  WalletHeader header_;
  SecureArray<kKeySize> key_;
  bool hasKey_ = false;
  Rc4Stream keystream_;  // key_'s keystream, for reading many cards
  std::atomic<int32_t> locked_{1};
  std::atomic<LockStateListener*> listener_{nullptr};
  uint64_t writes_ = 0;  // bumps at every write, so walks drop stale read-ahead
  // Where each record lies, made by one walk at the first lookup and kept true
  // by appends and removals; any other write to the stream (or a rollback)
  // bumps streamWrites_, and the next lookup walks again.
  struct RecordIndex;
  std::unique_ptr<RecordIndex> index_;
  uint64_t streamWrites_ = 0;
  // Where this document's last append left the end of the stream, and the
  // streamWrites_ it left: while both still hold, the stream is known to end
  // at the file's end without a walk.
  uint64_t appendEnd_ = 0;
  uint64_t appendEndStamp_ = UINT64_MAX;
  bool IndexCurrent() const;
  bool BuildIndex();
  void IndexAppended(uint32_t tag, uint32_t id, uint64_t offset);
  // At or above every id in the stream (from the index when it can be had).
  uint32_t HighestId();
  void IndexRemoved(uint64_t offset, uint64_t size);
  bool RemoveRanges(const std::vector<std::pair<uint64_t, uint64_t>>& ranges);
};

}  // namespace sb
