// WalletRecords: the open wallet's record stream (categories, cards and
// card data from offset 844). It lists, looks up, reads and changes records
// over the file (store/wallet_file.h), the record index
// (store/record_index.h), the key (store/wallet_key.h) and the header
// (store/wallet_settings.h), which it borrows from the document.
//
// Each mutating operation is one change of the file: on the storage whole
// when it succeeds, undone when it fails; operations called from inside
// another join its change. Lookups by id and a category's cards come from
// the index (one walk, kept true by every change); other listings walk the
// stream. Results follow the wallet's convention: 1 (or an id, or a count)
// for success, 0 for failure. Nothing throws out of here; missing memory is
// a failure. A damaged file never makes it read, allocate or write outside
// what the file holds.
//
// Threads: the document's; ReadCardAt also on others (see there).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/journal.h"
#include "store/rc4.h"
#include "store/record_index.h"
#include "store/records.h"
#include "store/secure.h"
#include "store/wallet_file.h"
#include "store/wallet_key.h"
#include "store/wallet_settings.h"

namespace sb {

class RecordWalk;

// A category's cards are read from the index's positions in pieces: records
// at most the file's ReadAcrossBytes() apart come in one read of at most
// kListingPiece bytes.
constexpr uint64_t kListingPiece = 1024 * 1024;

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
  // The same without a copy, valid while the list is.
  std::u16string_view NameView(const ListedRecord& r) const {
    return std::u16string_view(names_).substr(r.nameAt, r.nameLength);
  }
  void clear() {
    records_.clear();
    names_.clear();
  }

 private:
  friend class WalletRecords;
  std::vector<ListedRecord> records_;
  std::u16string names_;
};

class WalletRecords {
 public:
  WalletRecords(WalletFile& file, RecordIndex& index, WalletKey& key, WalletSettings& settings)
      : file_(file), index_(index), key_(key), settings_(settings) {}
  WalletRecords(const WalletRecords&) = delete;
  WalletRecords& operator=(const WalletRecords&) = delete;
  // Forgets what walks of the last file found (the file closed).
  void Reset() { stop_ = Stop(); }

  // Whether the stream runs whole to the end of the file: false when a
  // damaged place (an unknown tag, a partial record, a data block cut by the
  // end of the file) stops every walk before it. From the last whole walk
  // or the index when one has made it, else by one walk (see StreamStop).
  bool StreamReachesFileEnd() {
    uint64_t size = 0;
    return StreamStop(&size) == size;
  }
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


  // Whether any card holds encrypted data (a wallet without a password
  // must not: no key could re-encrypt it).
  bool HasEncryptedData();
  // Where a walk of the stream stops (after its last whole record; the
  // file's size when the stream is whole), with the file's size in
  // `fileSize`: from the index's walk, walking once when it has none.
  uint64_t StreamStop(uint64_t* fileSize);
  // Every card from `oldKey` to `newKey` as one step of the running change:
  // encrypted with it in the given categories, plain elsewhere.
  // `undecryptable`: encrypted data could not be read whole.
  bool RekeyStream(const uint8_t* oldKey, const uint8_t* newKey, const std::vector<uint32_t>& protectedCategories,
                   bool* undecryptable);

  // Internal: a record found by a lookup.
  struct Found;

 private:
  // Every listing and lookup steps through the stream with one RecordWalk.
  template <class Fn>
  void ForEachRecord(Fn fn, bool learn = false);
  template <class T, class Add>
  uint32_t ListWhere(std::vector<T>* out, Add add);
  // The cards' pass of ForEachCard: fn(walk, record) for each card.
  template <class Fn>
  uint32_t WalkCards(Fn fn, const std::function<bool(const CategoryRecord&)>& onCategory);
  // A card's data as ReadCard gives it, into `data`; false where it would fail.
  bool CardData(RecordWalk& w, const CardRecord& r, SecureBytes* data);

  bool FindRecord(uint32_t id, uint32_t tag, Found* found);
  template <class Add>
  bool FromCategoryIndex(uint32_t categoryId, Add add);
  template <class T, class Add>
  uint32_t ListCategoryCards(uint32_t categoryId, std::vector<T>* out, Add add);
  bool RemoveRange(uint64_t offset, uint64_t size);
  bool AppendCard(CardRecord record, const uint8_t* data);
  // Where the next record may go: the end of the walkable stream, which must
  // be the end of the file. A stream that stops early (an unknown tag, a
  // partial record, a data block cut by the end of the file) would hide
  // whatever is appended after it, so nothing is appended then (false).
  bool StreamEnd(uint64_t* end);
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
  bool SetProtectionSteps(uint32_t categoryId, uint32_t flag, const Journal::Range* also = nullptr);
  uint32_t AddCategorySteps(const std::u16string& name, uint32_t defaultCardType,
                            uint32_t protectedFlag, uint32_t icon);
  bool RemoveRanges(const std::vector<std::pair<uint64_t, uint64_t>>& ranges);

  // Whether whole walks teach the index: not on a read-only document, which
  // serves one command's read and keeps no index beyond its lookups' walks.
  bool Learns() const;
  // Where the last whole walk stopped, while no write has changed the stream.
  void WalkedWhole(const RecordWalk& w);
  struct Stop {
    bool known = false;
    uint64_t stamp = 0, at = 0, fileSize = 0;
  };

  WalletFile& file_;
  RecordIndex& index_;
  WalletKey& key_;
  WalletSettings& settings_;
  Stop stop_;
};

}  // namespace sb
