// The open wallet's records: listings, lookups and the changes to the
// record stream. See wallet_records.h for the contract.
//
// Every write goes through the file (store/wallet_file.h), and every
// mutating step (RemoveRange, RewriteCards, AppendCard) is its own function,
// so the way they reach the storage can change in one place.
#include "store/wallet_records.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "store/bytes.h"
#include "store/record_walk.h"

namespace sb {
namespace {
// Chunk in which RemoveRange moves the tail of the file.
constexpr size_t kMoveChunk = 64 * 1024;
}  // namespace

struct WalletRecords::Found {
  uint64_t offset = 0;
  uint8_t bytes[kRecordSize] = {};
  uint32_t dataLength = 0;
};

void WalletRecords::WalkedWhole(const RecordWalk& w) {
  if (w.end() == WalkEnd::ReadError) return;  // a later walk may read further
  stop_.known = true;
  stop_.stamp = file_.streamWrites();
  stop_.at = w.position();
  stop_.fileSize = w.fileSize();
}

bool WalletRecords::Learns() const { return !file_.IsReadOnly(); }

uint64_t WalletRecords::StreamStop(uint64_t* fileSize) {
  *fileSize = 0;
  if (!file_.IsOpen()) return kHeaderSize;
  // A whole walk since the last write to the stream knows it.
  if (stop_.known && stop_.stamp == file_.streamWrites()) {
    *fileSize = stop_.fileSize;
    return stop_.at;
  }
  // An index that a lookup began walks on from where it stopped; one that
  // would have to be made from nothing is made only where the document learns.
  if (index_.Current() || index_.Partial() || Learns()) {
    if (index_.Ensure()) {
      *fileSize = file_.WalkableSize();
      return index_.WalkStop();
    }
  }
  RecordWalk w(*file_.file(), file_.WalkableSize(), file_.writes());
  while (w.Next()) {
  }
  WalkedWhole(w);
  *fileSize = w.fileSize();
  return w.position();
}

bool WalletRecords::HasEncryptedData() {
  RecordWalk w(*file_.file(), file_.WalkableSize(), file_.writes());
  while (w.Next()) {
    if (w.isCard() && w.dataLength() > 0 && GetU32(w.bytes() + crd::kDataEncrypted) != 0) return true;
  }
  return false;
}

bool WalletRecords::FindRecord(uint32_t id, uint32_t tag, Found* found) {
  if (!file_.IsOpen()) return false;
  uint64_t at = 0;
  if (index_.Lookup(tag, id, &at)) {
    if (file_.ReadExact(at, found->bytes, kRecordSize) && GetU32(found->bytes) == tag &&
        GetU32(found->bytes + 4) == id) {
      found->offset = at;
      found->dataLength = tag == CARD_TAG ? GetU32(found->bytes + crd::kDataLength) : 0;
      return true;
    }
    index_.Drop();  // the file says otherwise: walk
  } else if (index_.Current()) {
    return false;  // the whole stream is known: there is none
  }
  RecordWalk w(*file_.file(), file_.WalkableSize(), file_.writes());
  while (w.Next()) {
    if (w.tag() == tag && w.id() == id) {
      found->offset = w.offset();
      std::memcpy(found->bytes, w.bytes(), kRecordSize);
      found->dataLength = w.dataLength();
      return true;
    }
  }
  return false;
}

// Calls fn(walk) for each record of the stream; fn returns false to stop.
// Records are decoded where they lie in the read-ahead. With `learn`, a walk
// of the whole stream is also the one the index needs (listings, where a
// lookup often follows; not the card passes of export and search, which
// would only hold the list the longer).
template <class Fn>
void WalletRecords::ForEachRecord(Fn fn, bool learn) {
  if (!file_.IsOpen()) return;
  RecordWalk w(*file_.file(), file_.WalkableSize(), file_.writes());
  struct Learning {
    RecordIndex& index;
    bool whole = false;
    ~Learning() {
      if (!whole) index.Abandon();  // stopped short, or fn threw
    }
  } learning{index_};
  learn = learn && Learns();
  if (learn) index_.Start();
  while (w.Next()) {
    if (learn) index_.Learn(w);
    if (!fn(w)) return;
  }
  if (learn) index_.Finish(w);
  WalkedWhole(w);
  learning.whole = true;
}

// A list of what `add` takes from each record; empty (0) when memory runs out.
template <class T, class Add>
uint32_t WalletRecords::ListWhere(std::vector<T>* out, Add add) {
  out->clear();
  if (!file_.IsOpen()) return 0;
  try {
    ForEachRecord(
        [&](const RecordWalk& w) {
          add(w, out);
          return true;
        },
        true);
  } catch (const std::bad_alloc&) {
    out->clear();
    return 0;
  }
  return static_cast<uint32_t>(out->size());
}

int WalletRecords::CountRecords(uint32_t* categories, uint32_t* cards) {
  uint32_t cats = 0, crds = 0;
  ForEachRecord([&](const RecordWalk& w) {
    (w.isCard() ? crds : cats)++;
    return true;
  });
  if (categories) *categories = cats;
  if (cards) *cards = crds;
  return file_.IsOpen() ? 1 : 0;
}

namespace {
// A record's name up to its first 0 character (as FixedText reads it),
// appended to `names`.
void AppendRecordName(const uint8_t* at, size_t chars, std::u16string* names, ListedRecord* r) {
  size_t n = 0;
  while (n < chars && (at[2 * n] | at[2 * n + 1]) != 0) ++n;
  r->nameAt = static_cast<uint32_t>(names->size());
  r->nameLength = static_cast<uint16_t>(n);
  char16_t text[kCategoryNameChars > kCardNameChars ? kCategoryNameChars : kCardNameChars];
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char16_t>(at[2 * i] | at[2 * i + 1] << 8);
  names->append(text, n);
}

// Where a list reserves its room: after this much of the stream, from what
// it held (the list then seldom grows, and never holds room for records
// that are not there).
constexpr uint64_t kListSample = 256 * 1024;
}  // namespace

uint32_t WalletRecords::ListRecords(RecordList* out) {
  out->clear();
  if (!file_.IsOpen()) return 0;
  std::vector<ListedRecord>& records = out->records_;
  std::u16string& names = out->names_;
  try {
    const uint64_t size = file_.WalkableSize();
    bool reserved = false;
    // The open's listing is the walk the index needs too: it learns from it.
    RecordWalk w(*file_.file(), size, file_.writes());
    const bool learn = Learns();
    if (learn) index_.Start();
    while (w.Next()) {
      if (learn) index_.Learn(w);
      if (!reserved && w.offset() >= kHeaderSize + kListSample) {
        // Scaled from the sample, with an eighth to spare.
        const double scale = static_cast<double>(size - kHeaderSize) / (w.offset() - kHeaderSize) * 1.125;
        records.reserve(static_cast<size_t>(records.size() * scale) + 16);
        names.reserve(static_cast<size_t>(names.size() * scale) + 256);
        index_.Reserve(records.capacity());
        reserved = true;
      }
      records.emplace_back();
      ListedRecord& r = records.back();
      const uint8_t* b = w.bytes();
      r.isCard = w.isCard();
      r.id = w.id();
      if (r.isCard) {
        r.categoryId = GetU32(b + crd::kCategoryId);
        r.type = GetU32(b + crd::kCardTypeKey);
        r.icon = GetU32(b + crd::kIcon);
        r.flag = GetU32(b + crd::kDataEncrypted);
        AppendRecordName(b + crd::kName, kCardNameChars, &names, &r);
      } else {
        r.type = GetU32(b + cat::kDefaultCardType);
        r.icon = GetU32(b + cat::kIcon);
        r.flag = GetU32(b + cat::kProtected);
        AppendRecordName(b + cat::kName, kCategoryNameChars, &names, &r);
      }
    }
    if (learn) index_.Finish(w);
    WalkedWhole(w);
  } catch (const std::bad_alloc&) {
    index_.Abandon();
    out->clear();
    return 0;
  }
  return static_cast<uint32_t>(records.size());
}

uint32_t WalletRecords::VisitRecords(const std::function<bool(const StreamRecord&)>& fn) {
  uint32_t n = 0;
  StreamRecord r;
  ForEachRecord([&](const RecordWalk& w) {
    ++n;
    r.isCard = w.isCard();
    if (r.isCard) {
      DecodeCardRecord(w.bytes(), &r.card);
    } else {
      DecodeCategoryRecord(w.bytes(), &r.category);
    }
    return fn(r);
  });
  return n;
}

uint32_t WalletRecords::VisitRecordBytes(const std::function<bool(uint64_t, const uint8_t*)>& fn,
                                          uint64_t* walked) {
  uint32_t n = 0;
  if (walked) *walked = 0;
  if (!file_.IsOpen()) return 0;
  RecordWalk w(*file_.file(), file_.WalkableSize(), file_.writes());
  if (walked) *walked = w.fileSize();
  while (w.Next()) {
    ++n;
    if (!fn(w.offset(), w.bytes())) break;
  }
  return n;
}

bool WalletRecords::ReadCardAt(uint64_t offset, uint32_t id, uint32_t dataLength, uint64_t walked,
                                SecureBytes* out, uint32_t* length, Rc4Stream* keystream) const {
  *length = 0;
  if (!file_.IsOpen() || offset >= walked || walked - offset < kRecordSize) return false;
  // As ReadCard: what the file holds of the block.
  const uint64_t start = offset + kRecordSize;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(dataLength, walked - start));
  try {
    if (out->size() < kRecordSize + want) out->resize(kRecordSize + want);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const int64_t n = file_.file()->ReadAt(offset, out->data(), kRecordSize + want);
  if (n < static_cast<int64_t>(kRecordSize)) return false;
  const uint8_t* rec = out->data();
  if (GetU32(rec) != CARD_TAG || GetU32(rec + 4) != id || GetU32(rec + crd::kDataLength) != dataLength) return false;
  const bool encrypted = GetU32(rec + crd::kDataEncrypted) == 1;
  if (dataLength > 0 && encrypted && !key_.Has()) return false;  // would give noise
  *length = static_cast<uint32_t>(n - static_cast<int64_t>(kRecordSize));
  if (encrypted) keystream->Crypt(key_.data(), kKeySize, out->data() + kRecordSize, *length);
  return true;
}

uint32_t WalletRecords::ListCategories(std::vector<CategoryRecord>* out) {
  return ListWhere(out, [](const RecordWalk& w, std::vector<CategoryRecord>* list) {
    if (w.isCard()) return;
    list->emplace_back();
    DecodeCategoryRecord(w.bytes(), &list->back());
  });
}

// A category's cards from the index's positions: their records read, the
// rest of the file untouched where they lie far apart. Records lying nearer
// one another than the file's ReadAcrossBytes() come in one read of up to
// kListingPiece bytes, each far one alone: where a read costs what copying
// tens of KiB does (under Wine), reading across a gap is the cheaper way to
// the next record. A piece always ends after a whole record. False when the
// index cannot be had or the file no longer holds a card of the category at
// a position (the caller walks instead).
template <class Add>
bool WalletRecords::FromCategoryIndex(uint32_t categoryId, Add add) {
  if (!index_.Ensure()) return false;
  const std::vector<uint64_t>* at = index_.CardsOf(categoryId);
  if (at == nullptr) return true;
  const std::vector<uint64_t>& pos = *at;
  const uint64_t nearGap = file_.file()->ReadAcrossBytes();
  std::vector<uint8_t> span;
  for (size_t i = 0; i < pos.size();) {
    const uint64_t start = pos[i];
    uint64_t end = start + kRecordSize;
    size_t j = i + 1;
    while (j < pos.size() && pos[j] >= end && pos[j] - end <= nearGap &&
           pos[j] + kRecordSize - start <= kListingPiece) {
      end = pos[j++] + kRecordSize;
    }
    span.resize(static_cast<size_t>(end - start));
    if (!file_.ReadExact(start, span.data(), span.size())) {
      index_.Drop();
      return false;
    }
    for (; i < j; ++i) {
      const uint8_t* bytes = span.data() + (pos[i] - start);
      if (GetU32(bytes) != CARD_TAG || GetU32(bytes + crd::kCategoryId) != categoryId) {
        index_.Drop();
        return false;
      }
      add(bytes);
    }
  }
  return true;
}

template <class T, class Add>
uint32_t WalletRecords::ListCategoryCards(uint32_t categoryId, std::vector<T>* out, Add add) {
  out->clear();
  if (!file_.IsOpen()) return 0;
  try {
    if (index_.Ensure()) {
      if (const std::vector<uint64_t>* at = index_.CardsOf(categoryId)) out->reserve(at->size());
    }
    if (FromCategoryIndex(categoryId, [&](const uint8_t* bytes) { add(bytes, out); })) {
      return static_cast<uint32_t>(out->size());
    }
  } catch (const std::bad_alloc&) {
    out->clear();
    return 0;
  }
  out->clear();
  return ListWhere(out, [&](const RecordWalk& w, std::vector<T>* list) {
    if (w.isCard() && GetU32(w.bytes() + crd::kCategoryId) == categoryId) add(w.bytes(), list);
  });
}

uint32_t WalletRecords::ListCardIds(uint32_t categoryId, std::vector<uint32_t>* out) {
  return ListCategoryCards(categoryId, out,
                           [](const uint8_t* b, std::vector<uint32_t>* list) { list->push_back(GetU32(b + 4)); });
}

uint32_t WalletRecords::ListCards(uint32_t categoryId, std::vector<CardRecord>* out) {
  return ListCategoryCards(categoryId, out, [](const uint8_t* b, std::vector<CardRecord>* list) {
    list->emplace_back();
    DecodeCardRecord(b, &list->back());
  });
}

uint32_t WalletRecords::ForEachCard(const std::function<bool(const CardRecord&, const SecureBytes*)>& fn) {
  return ForEachCard(fn, nullptr);
}

uint32_t WalletRecords::ForEachCard(const std::function<bool(const CardRecord&, const SecureBytes*)>& fn,
                                     const std::function<bool(const CategoryRecord&)>& onCategory) {
  SecureBytes data;
  return WalkCards(
      [&](RecordWalk& w, const CardRecord& r) { return fn(r, CardData(w, r, &data) ? &data : nullptr); }, onCategory);
}

uint32_t WalletRecords::ForEachCardBytes(const std::function<bool(const CardRecord&, const uint8_t*, size_t)>& fn,
                                          const std::function<bool(const CategoryRecord&)>& onCategory) {
  SecureBytes data;
  return WalkCards(
      [&](RecordWalk& w, const CardRecord& r) {
        if (r.dataEncrypted != 1 && w.dataLength() > 0) {
          const uint64_t start = w.offset() + kRecordSize;
          const uint64_t available = w.fileSize() > start ? w.fileSize() - start : 0;
          const size_t want = static_cast<size_t>(std::min<uint64_t>(w.dataLength(), available));
          if (const uint8_t* lent = w.BytesAt(start, want)) return fn(r, lent, want);
        }
        if (!CardData(w, r, &data)) return fn(r, nullptr, 0);
        static const uint8_t kNone = 0;  // no data is still readable data
        return fn(r, data.empty() ? &kNone : data.data(), data.size());
      },
      onCategory);
}

template <class Fn>
uint32_t WalletRecords::WalkCards(Fn fn, const std::function<bool(const CategoryRecord&)>& onCategory) {
  if (!file_.IsOpen()) return 0;
  uint32_t n = 0;
  ForEachRecord([&](RecordWalk& w) {
    if (!w.isCard()) return onCategory && w.tag() == CATEGORY_TAG ? onCategory(DecodeCategoryRecord(w.bytes())) : true;
    ++n;
    return fn(w, DecodeCardRecord(w.bytes()));
  });
  return n;
}

bool WalletRecords::CardData(RecordWalk& w, const CardRecord& r, SecureBytes* data) {
  const uint32_t len = w.dataLength();
  if (len == 0) {
    data->clear();
    return true;
  }
  // As ReadCard: what the file holds of the block, decrypted.
  const uint64_t start = w.offset() + kRecordSize;
  const uint64_t available = w.fileSize() > start ? w.fileSize() - start : 0;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(len, available));
  if (r.dataEncrypted == 1 && !key_.Has()) return false;
  try {
    // Not cleared first: the read overwrites what the last card left, so
    // only growth is zero-filled.
    data->resize(want);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (want == 0) return true;
  if (r.dataEncrypted == 1) {
    // Decrypted straight out of the walk's read-ahead where it lies there.
    if (const uint8_t* lent = w.BytesAt(start, want)) {
      key_.Crypt(lent, data->data(), want);
      return true;
    }
  }
  // Mostly inside the walk's read-ahead; else one read.
  const int64_t got = w.ReadAt(start, data->data(), want);
  if (got < 0) return false;
  data->resize(static_cast<size_t>(got));
  if (r.dataEncrypted == 1) key_.Crypt(data->data(), data->size());
  return true;
}

uint32_t WalletRecords::CountCards(uint32_t categoryId) {
  if (!file_.IsOpen()) return 0;
  if (index_.Ensure()) {
    const std::vector<uint64_t>* at = index_.CardsOf(categoryId);
    return at ? static_cast<uint32_t>(at->size()) : 0;
  }
  uint32_t n = 0;
  ForEachRecord([&](const RecordWalk& w) {
    if (w.isCard() && GetU32(w.bytes() + crd::kCategoryId) == categoryId) ++n;
    return true;
  });
  return n;
}

int WalletRecords::GetCategory(uint32_t id, CategoryRecord* out) {
  Found f;
  if (!FindRecord(id, CATEGORY_TAG, &f)) return 0;
  if (out) *out = DecodeCategoryRecord(f.bytes);
  return 1;
}

int WalletRecords::GetCardRecord(uint32_t id, CardRecord* out) {
  Found f;
  if (!FindRecord(id, CARD_TAG, &f)) return 0;
  if (out) *out = DecodeCardRecord(f.bytes);
  return 1;
}

uint32_t WalletRecords::IsProtected(uint32_t categoryId) {
  CategoryRecord c;
  if (!GetCategory(categoryId, &c)) return 0;
  return c.protectedFlag != 0 ? 1 : 0;
}

// The index knows where the stream ends from its own walk when it can be
// had; else one walk finds it.
bool WalletRecords::StreamEnd(uint64_t* end) {
  const int64_t size = file_.Size();
  if (size < 0) return false;
  if (index_.Ensure()) {
    *end = static_cast<uint64_t>(size);
    return index_.EndsAtFileEnd(size);
  }
  RecordWalk w(*file_.file(), static_cast<uint64_t>(size), file_.writes());
  while (w.Next()) {
  }
  *end = w.fileSize();
  return w.end() == WalkEnd::FileEnd;
}

uint32_t WalletRecords::AddCategory(const std::u16string& name, uint32_t defaultCardType,
                                     uint32_t protectedFlag, uint32_t icon) {
  if (!file_.IsOpen()) return 0;
  WalletFile::Change change(file_);
  const uint32_t id = AddCategorySteps(name, defaultCardType, protectedFlag, icon);
  return change.End(id != 0) ? id : 0;
}

uint32_t WalletRecords::AddCategorySteps(const std::u16string& name, uint32_t defaultCardType,
                                          uint32_t protectedFlag, uint32_t icon) {
  uint64_t end = 0;
  if (!StreamEnd(&end)) return 0;
  CategoryRecord r;
  r.tag = CATEGORY_TAG;
  r.id = settings_.NextId();
  if (r.id == 0) return 0;
  r.changed = NowUtc();
  r.protectedFlag = protectedFlag;
  r.defaultCardType = defaultCardType;
  r.icon = icon;
  SetFixedText(r.name, name.substr(0, 63));
  uint8_t bytes[kRecordSize];
  EncodeCategoryRecord(r, bytes);
  const bool indexed = index_.Current();
  if (!file_.Write(end, bytes, kRecordSize)) return 0;  // the rollback cuts what was written
  index_.Appended(CATEGORY_TAG, r.id, 0, end, kRecordSize, indexed);
  settings_.TouchHeaderStep();
  if (!file_.Flush()) return 0;
  return r.id;
}

int WalletRecords::UpdateCategory(const CategoryRecord& record) {
  Found f;
  if (!FindRecord(record.id, CATEGORY_TAG, &f)) return 0;
  const uint32_t oldFlag = GetU32(f.bytes + cat::kProtected);
  const bool convert = (oldFlag != 0) != (record.protectedFlag != 0);
  // Converting card data needs the key; without it nothing is written.
  if (convert && !key_.Has()) return 0;
  CategoryRecord r = record;
  r.tag = CATEGORY_TAG;
  r.changed = NowUtc();
  uint8_t bytes[kRecordSize];
  EncodeCategoryRecord(r, bytes);
  // The record and the conversion of its cards are one change; the record
  // is journaled with the cards and written after them.
  WalletFile::Change change(file_);
  const Journal::Range stored{f.offset, kRecordSize};
  bool ok = !convert || SetProtectionSteps(r.id, r.protectedFlag != 0 ? 1 : 0, &stored);
  if (ok) ok = file_.Write(f.offset, bytes, kRecordSize);
  return change.End(ok) ? 1 : 0;
}

namespace {


// A record's length comes from the file. Removing [offset, offset + size) is
// sound when the range ends where the next record starts or at the file's
// end; a length that runs past the end must not swallow records that a
// recovery copy could still find after it.
bool RemovalIsSound(File& f, uint64_t offset, uint64_t size, uint64_t fileSize) {
  const uint64_t end = offset + size;
  if (end == fileSize) return true;
  uint8_t b[4];
  if (end < fileSize) {
    return end + 4 <= fileSize && ReadExactly(f, end, b, 4) &&
           (GetU32(b) == CATEGORY_TAG || GetU32(b) == CARD_TAG);
  }
  std::vector<uint8_t> chunk;
  try {
    chunk.resize(static_cast<size_t>(std::min<uint64_t>(fileSize - offset, kMoveChunk)));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint64_t pos = offset + kRecordSize; pos + 4 <= fileSize;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(fileSize - pos, chunk.size()));
    if (!ReadExactly(f, pos, chunk.data(), n)) return false;
    for (size_t i = 0; i + 4 <= n; ++i) {
      const uint32_t t = GetU32(chunk.data() + i);
      if (t == CATEGORY_TAG || t == CARD_TAG) return false;
    }
    if (n < 4) break;
    pos += n - 3;  // a tag may straddle two chunks
  }
  return true;
}

}  // namespace

bool WalletRecords::RemoveRange(uint64_t offset, uint64_t size) {
  const int64_t fs = file_.Size();
  if (fs < 0) return false;
  const uint64_t fileSize = static_cast<uint64_t>(fs);
  if (offset > fileSize) return false;
  if (!RemovalIsSound(*file_.file(), offset, size, fileSize)) return false;
  if (size > fileSize - offset) size = fileSize - offset;  // a range cut by the end of the file
  const bool indexed = index_.Current();
  const uint64_t tail = fileSize - offset - size;
  // Everything from the range on is rewritten or cut: journal it in one go,
  // so the moves below need no flush of their own.
  if (!file_.Protect(offset, fileSize - offset)) return false;
  try {
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(tail, kMoveChunk)));
    uint64_t moved = 0;
    while (moved < tail) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(tail - moved, kMoveChunk));
      const int64_t n = file_.file()->ReadAt(offset + size + moved, chunk.data(), want);
      // A short read is fine (the next round goes on from there); nothing read
      // before the end of the tail is a failure.
      if (n <= 0) return false;
      if (!file_.Write(offset + moved, chunk.data(), static_cast<size_t>(n))) return false;
      moved += static_cast<uint64_t>(n);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!file_.Truncate(offset + tail)) return false;
  index_.Removed(offset, size, indexed);
  settings_.TouchHeaderStep();
  return true;
}

// Cuts several ranges (in file order, not overlapping, each ending where a
// record starts or at the end of the file) out of the file in one forward
// pass: every byte after the first range moves at most once.
bool WalletRecords::RemoveRanges(const std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
  if (ranges.empty()) return true;
  const int64_t fs = file_.Size();
  if (fs < 0) return false;
  const uint64_t fileSize = static_cast<uint64_t>(fs);
  const uint64_t start = ranges.front().first;
  if (start > fileSize) return false;
  const bool indexed = index_.Current();
  if (!file_.Protect(start, fileSize - start)) return false;
  std::vector<RecordIndex::Range> cut;
  try {
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(fileSize - start, kMoveChunk)));
    uint64_t to = start;
    for (size_t i = 0; i < ranges.size(); ++i) {
      const uint64_t from = std::min(fileSize, ranges[i].first + ranges[i].second);
      cut.emplace_back(ranges[i].first, from - ranges[i].first);
      const uint64_t until = i + 1 < ranges.size() ? std::min(fileSize, ranges[i + 1].first) : fileSize;
      for (uint64_t at = from; at < until;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(until - at, chunk.size()));
        const int64_t n = file_.file()->ReadAt(at, chunk.data(), want);
        if (n <= 0) return false;
        if (!file_.Write(to, chunk.data(), static_cast<size_t>(n))) return false;
        at += static_cast<uint64_t>(n);
        to += static_cast<uint64_t>(n);
      }
    }
    if (!file_.Truncate(to)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  index_.Removed(cut, indexed);
  settings_.TouchHeaderStep();
  return true;
}

int WalletRecords::DeleteRecord(uint32_t id, uint32_t tag) {
  if (!file_.IsOpen()) return 0;
  WalletFile::Change change(file_);
  Found f;
  const bool found = FindRecord(id, tag, &f);
  // The header and everything from the record on, journaled with one flush.
  const int64_t fileSize = file_.Size();
  if (found && fileSize >= 0 && f.offset <= static_cast<uint64_t>(fileSize)) {
    file_.Protect(0, kHeaderSize, false);
    file_.Protect(f.offset, static_cast<uint64_t>(fileSize) - f.offset, true);
  }
  settings_.TouchHeaderStep();
  // Not found: the header touch stays, as the record was looked for.
  if (!found) {
    change.End(true);
    return 0;
  }
  const uint64_t size = kRecordSize + (tag == CARD_TAG ? static_cast<uint64_t>(f.dataLength) : 0);
  return change.End(RemoveRange(f.offset, size)) ? 1 : 0;
}

uint32_t WalletRecords::DeleteCategory(uint32_t categoryId) {
  if (!file_.IsOpen() || !GetCategory(categoryId, nullptr)) return 0;
  // One walk finds the category's cards and the category itself; one forward
  // pass then closes all the gaps. The category and its cards go together or
  // not at all.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  bool categoryFound = false;
  uint64_t fileSize = 0;
  try {
    RecordWalk w(*file_.file(), file_.WalkableSize(), file_.writes());
    fileSize = w.fileSize();
    while (w.Next()) {
      if (w.isCard() ? GetU32(w.bytes() + crd::kCategoryId) == categoryId
                     : !categoryFound && w.id() == categoryId) {
        if (!w.isCard()) categoryFound = true;
        ranges.emplace_back(w.offset(), kRecordSize + static_cast<uint64_t>(w.dataLength()));
      }
    }
    if (w.end() == WalkEnd::ReadError) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!categoryFound) return 0;
  // Every range but the last ends where the walk found the next record; the
  // last one must end at a record or at the end of the file too.
  const auto& last = ranges.back();
  if (!RemovalIsSound(*file_.file(), last.first, last.second, fileSize)) return 0;
  WalletFile::Change change(file_);
  file_.Protect(0, kHeaderSize, false);
  const bool ok = RemoveRanges(ranges);
  return change.End(ok) ? static_cast<uint32_t>(ranges.size()) : 0;
}

int WalletRecords::ReadCard(uint32_t id, CardRecord* record, SecureBytes* data, uint32_t* length) {
  if (length) *length = 0;
  if (data) data->clear();
  Found f;
  if (!FindRecord(id, CARD_TAG, &f)) return 0;
  const CardRecord r = DecodeCardRecord(f.bytes);
  if (record) *record = r;
  if (r.dataLength == 0 || data == nullptr) return 1;
  if (r.dataEncrypted == 1 && !key_.Has()) return 0;  // would give noise
  const int64_t fs = file_.Size();
  const uint64_t start = f.offset + kRecordSize;
  if (fs < 0) return 0;
  const uint64_t available = static_cast<uint64_t>(fs) > start ? static_cast<uint64_t>(fs) - start : 0;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(r.dataLength, available));
  try {
    data->assign(want, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const int64_t n = want > 0 ? file_.file()->ReadAt(start, data->data(), want) : 0;
  if (n < 0) {
    data->clear();
    return 0;
  }
  data->resize(static_cast<size_t>(n));
  if (r.dataEncrypted == 1) key_.Crypt(data->data(), data->size());
  if (length) *length = static_cast<uint32_t>(n);
  return 1;
}

bool WalletRecords::AppendCard(CardRecord record, const uint8_t* data) {
  const bool isProtected = IsProtected(record.categoryId) != 0;
  settings_.TouchHeaderStep();
  uint64_t end = 0;
  if (!StreamEnd(&end)) return false;
  record.dataEncrypted = 0;
  if (data == nullptr) record.dataLength = 0;
  if (isProtected && record.dataLength > 0 && !key_.Has()) return false;
  SecureBytes block;
  try {
    block.resize(kRecordSize + static_cast<size_t>(record.dataLength));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (record.dataLength > 0) {
    std::memcpy(block.data() + kRecordSize, data, record.dataLength);
    if (isProtected) Rc4Crypt(key_.data(), kKeySize, block.data() + kRecordSize, record.dataLength);
  }
  if (isProtected) record.dataEncrypted = 1;
  record.modified = NowUtc();
  EncodeCardRecord(record, block.data());
  const bool indexed = index_.Current();
  // Record and data in one write, so the record never stands without its data.
  if (!file_.Write(end, block.data(), block.size())) return false;  // the rollback cuts a partial card
  index_.Appended(CARD_TAG, record.id, record.categoryId, end, block.size(), indexed);
  return true;
}

uint32_t WalletRecords::SaveCard(const CardRecord& record, const uint8_t* data) {
  if (!file_.IsOpen() || record.categoryId == 0 || record.cardTypeKey == 0) return 0;
  CardRecord r = record;
  r.tag = CARD_TAG;
  if (data == nullptr || r.dataLength == 0) {
    data = nullptr;
    r.dataLength = 0;
  }
  bool existing = false;
  bool changed = true;
  // The new id, the new version and the removal of the old one are one change.
  WalletFile::Change change(file_);
  if (r.id == 0) {
    r.id = settings_.NextId();
    if (r.id == 0) return 0;
    r.modified = NowUtc();
  } else {
    CardRecord stored;
    SecureBytes storedData;
    uint32_t storedLength = 0;
    if (ReadCard(r.id, &stored, &storedData, &storedLength)) {
      existing = true;
      if (IsProtected(r.categoryId)) r.dataEncrypted = 1;
      // The modified time is no part of the comparison, on either side.
      CardRecord a = stored, b = r;
      a.modified = SystemTime();
      b.modified = SystemTime();
      uint8_t ea[kRecordSize], eb[kRecordSize];
      EncodeCardRecord(a, ea);
      EncodeCardRecord(b, eb);
      const bool sameRecord = std::memcmp(ea, eb, kRecordSize) == 0;
      const bool sameData =
          (data == nullptr && stored.dataLength == 0) ||
          (data != nullptr && storedLength == r.dataLength &&
           std::memcmp(storedData.data(), data, r.dataLength) == 0);
      changed = !(sameRecord && sameData);
    } else if (GetCardRecord(r.id, nullptr)) {
      return 0;  // stored but unreadable: it cannot be compared or replaced safely
    }
  }
  if (!GetCategory(r.categoryId, nullptr)) return 0;
  if (!changed) return r.id;
  if (existing) {
    // The header and everything from the old version on, journaled with one
    // flush before the first write (the new version is an append).
    Found old;
    const int64_t fileSize = file_.Size();
    if (fileSize >= 0 && FindRecord(r.id, CARD_TAG, &old)) {
      file_.Protect(0, kHeaderSize, false);
      file_.Protect(old.offset, static_cast<uint64_t>(fileSize) - old.offset, true);
    }
  }
  bool ok = AppendCard(r, data);
  if (ok && existing) ok = DeleteRecord(r.id, CARD_TAG) != 0;  // the older version comes first
  return change.End(ok) ? r.id : 0;
}

namespace {
// Cards rewritten where they lie go back in writes of up to this many bytes
// (neighbours together; a larger card alone).
constexpr size_t kRewriteRun = 256 * 1024;
}  // namespace

// Two walks: the first finds the cards to convert and journals them (with
// the header and `also`, neighbours merged) under one flush; the second
// converts each in memory and writes runs of neighbouring cards back in one
// write each. Nothing ahead of the second walk changes, so it keeps its
// read-ahead; plain data reaches the file only where plain is asked for.
template <class Pick>
bool WalletRecords::RewriteCards(Pick pick, const Journal::Range* also, bool* unreadable) {
  *unreadable = false;
  CardConversion how;
  std::vector<Journal::Range> ranges;
  try {
    ranges.push_back({0, kHeaderSize});
    if (also) ranges.push_back(*also);
    const size_t fixed = ranges.size();
    RecordWalk w(*file_.file(), file_.WalkableSize());
    while (w.Next()) {
      if (!w.isCard()) continue;
      const Rewrite what = pick(w, &how);
      if (what == Rewrite::Skip) continue;
      if (what == Rewrite::Refuse) return false;
      // A data block cut by the end of the file cannot be converted whole.
      if (w.recordEnd() > w.fileSize()) {
        *unreadable = how.from != nullptr;
        return false;
      }
      Journal::Range& last = ranges.back();
      if (ranges.size() > fixed && last.offset + last.size == w.offset()) {
        last.size += w.recordEnd() - w.offset();
      } else {
        ranges.push_back({w.offset(), w.recordEnd() - w.offset()});
      }
    }
    if (w.end() == WalkEnd::ReadError) return false;
    if (ranges.size() == fixed) return true;  // no card to convert
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!file_.ProtectRanges(ranges)) return false;

  RecordWalk w(*file_.file(), file_.WalkableSize());
  // Each key's keystream is made once: every block starts it afresh.
  Rc4Stream decrypt, encrypt;
  SecureBytes run;
  uint64_t runAt = 0;
  size_t runLength = 0;
  auto writeRun = [&] {
    const bool ok = runLength == 0 || file_.Write(runAt, run.data(), runLength);
    runLength = 0;
    return ok;
  };
  while (w.Next()) {
    if (!w.isCard() || pick(w, &how) != Rewrite::Convert) continue;
    if (w.recordEnd() > w.fileSize()) return false;  // the first walk saw the same file
    const uint32_t dataLength = w.dataLength();
    const size_t size = kRecordSize + static_cast<size_t>(dataLength);
    if (runLength > 0 && (runAt + runLength != w.offset() || runLength + size > kRewriteRun) && !writeRun()) {
      return false;
    }
    if (runLength == 0) runAt = w.offset();
    try {
      if (run.size() < runLength + size) run.resize(runLength + size);
    } catch (const std::bad_alloc&) {
      return false;
    }
    uint8_t* block = run.data() + runLength;
    if (dataLength > 0) {
      // From one key to the other in memory, the data taken from the walk's
      // read-ahead where it lies there.
      const uint64_t at = w.offset() + kRecordSize;
      if (w.ReadAt(at, block + kRecordSize, dataLength) != static_cast<int64_t>(dataLength) &&
          !file_.ReadExact(at, block + kRecordSize, dataLength)) {
        *unreadable = how.from != nullptr;
        return false;
      }
      if (how.from) decrypt.Crypt(how.from, kKeySize, block + kRecordSize, dataLength);
      if (how.to) encrypt.Crypt(how.to, kKeySize, block + kRecordSize, dataLength);
    }
    CardRecord r = DecodeCardRecord(w.bytes());
    r.dataEncrypted = how.flag;
    EncodeCardRecord(r, block);
    runLength += size;
  }
  if (!writeRun()) return false;
  return w.end() != WalkEnd::ReadError;  // a walk cut by a read error converted only part
}

bool WalletRecords::RekeyStream(const uint8_t* oldKey, const uint8_t* newKey,
                                 const std::vector<uint32_t>& protectedCategories, bool* undecryptable) {
  // Every encrypted card is decrypted with the previous key (without one
  // there is no encrypted data: the caller checked), and every card of a
  // protected category encrypted with the new one.
  auto pick = [&](const RecordWalk& w, CardConversion* how) {
    const uint8_t* b = w.bytes();
    const bool encrypted = GetU32(b + crd::kDataEncrypted) != 0 && oldKey != nullptr;
    const uint32_t category = GetU32(b + crd::kCategoryId);
    const bool protect =
        std::find(protectedCategories.begin(), protectedCategories.end(), category) != protectedCategories.end();
    how->from = encrypted ? oldKey : nullptr;
    how->to = protect ? newKey : nullptr;
    how->flag = protect ? 1 : 0;
    return encrypted || protect ? Rewrite::Convert : Rewrite::Skip;
  };
  bool unreadable = false;
  const bool ok = RewriteCards(pick, nullptr, &unreadable);
  // Encrypted data that could not be read whole (not a failed write).
  *undecryptable = !ok && unreadable && !file_.Failed();
  return ok;
}

bool WalletRecords::SetProtectionSteps(uint32_t categoryId, uint32_t flag, const Journal::Range* also) {
  if (!file_.IsOpen()) return false;
  flag = flag != 0 ? 1 : 0;
  auto pick = [&](const RecordWalk& w, CardConversion* how) {
    const uint8_t* b = w.bytes();
    if ((categoryId != 0 && GetU32(b + crd::kCategoryId) != categoryId) || GetU32(b + crd::kDataEncrypted) == flag) {
      return Rewrite::Skip;
    }
    if (w.dataLength() > 0 && !key_.Has()) return Rewrite::Refuse;
    // Both ways are the same cipher; the flag says which way the data goes.
    how->from = flag ? nullptr : key_.data();
    how->to = flag ? key_.data() : nullptr;
    how->flag = flag;
    return Rewrite::Convert;
  };
  bool unreadable = false;
  if (!RewriteCards(pick, also, &unreadable)) return false;
  settings_.TouchHeaderStep();
  return !file_.Failed();
}

uint32_t WalletRecords::MoveCard(uint32_t cardId, uint32_t categoryId) {
  if (!file_.IsOpen() || categoryId == 0) return 0;
  CategoryRecord target;
  if (!GetCategory(categoryId, &target)) return 0;
  CardRecord r;
  SecureBytes data;
  uint32_t length = 0;
  if (!ReadCard(cardId, &r, &data, &length)) return 0;
  // A block cut short would be stored shorter than the card says it is.
  if (length != r.dataLength) return 0;
  if (r.categoryId == categoryId) return cardId;
  if (target.protectedFlag != 0 && r.dataLength > 0 && !key_.Has()) return 0;
  r.categoryId = categoryId;
  r.dataEncrypted = 0;  // the append encrypts for a protected category
  WalletFile::Change change(file_);
  const bool ok = SaveCard(r, length > 0 ? data.data() : nullptr) == cardId;
  return change.End(ok) ? cardId : 0;
}

int WalletRecords::SetProtection(uint32_t categoryId, uint32_t flag) {
  if (!file_.IsOpen()) return 0;
  WalletFile::Change change(file_);
  return change.End(SetProtectionSteps(categoryId, flag)) ? 1 : 0;
}


}  // namespace sb
