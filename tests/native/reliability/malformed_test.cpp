// Damaged wallets: every single-bit flip of the header, bit flips in the
// first records, and a cut at every offset of a small wallet. Nothing may
// crash or trip a sanitizer; the wallet opens with its intact content, or
// Open fails with a result; the recovery copy keeps every intact card.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "store/bytes.h"
#include "store/field_buffer.h"
#include "store/records.h"
#include "store/recovery.h"
#include "tests/native/reliability/wallet_fixtures.h"

namespace sbtest {
namespace {

struct Span {
  uint64_t offset = 0;
  uint64_t size = 0;  // record and data
  bool card = false;
  uint32_t id = 0;
};

std::vector<Span> Walk(const std::vector<uint8_t>& w) {
  std::vector<Span> out;
  uint64_t pos = sb::kHeaderSize;
  while (pos + sb::kRecordSize <= w.size()) {
    const uint32_t tag = sb::GetU32(&w[pos]);
    Span s;
    s.offset = pos;
    s.id = sb::GetU32(&w[pos + 4]);
    s.card = tag == sb::CARD_TAG;
    s.size = sb::kRecordSize + (s.card ? sb::GetU32(&w[pos + sb::crd::kDataLength]) : 0);
    if (tag != sb::CARD_TAG && tag != sb::CATEGORY_TAG) break;
    out.push_back(s);
    pos += s.size;
  }
  return out;
}

// What a document could read of a wallet image: the open result and every
// card it could read, by id (data decrypted when the password fits).
struct Seen {
  sb::OpenResult open = sb::OpenResult::CannotOpenFile;
  bool keyed = false;
  std::vector<uint32_t> recordIds;
  std::map<uint32_t, std::vector<uint8_t>> cards;
};

// Reads everything through every lookup the screens use.
void ReadAll(sb::WalletDocument& doc, Seen* seen) {
  sb::RecordList records;
  doc.ListRecords(&records);
  uint32_t cats = 0, cards = 0;
  doc.CountRecords(&cats, &cards);
  sb::SecuritySettings sec;
  sb::CardDefaults def;
  sb::CustomFormsSettings forms;
  doc.GetSettings(&sec, &def, &forms);
  std::vector<sb::CategoryRecord> categories;
  doc.ListCategories(&categories);
  for (const sb::CategoryRecord& c : categories) {
    std::vector<sb::CardRecord> list;
    std::vector<uint32_t> ids;
    doc.ListCards(c.id, &list);
    doc.ListCardIds(c.id, &ids);
    doc.CountCards(c.id);
    doc.IsProtected(c.id);
  }
  for (const sb::ListedRecord& r : records) {
    const uint32_t id = r.id;
    seen->recordIds.push_back(id);
    if (!r.isCard) continue;
    sb::CardRecord rec;
    sb::SecureBytes data;
    uint32_t length = 0;
    if (!doc.ReadCard(id, &rec, &data, &length)) continue;
    sb::FieldBuffer fields;
    fields.AttachForReading(data.data(), length);
    fields.TextOf(sb::ITEM_NOTES);
    fields.IntegerOf(sb::ITEM_PICTURE_FORMAT);
    for (uint32_t key = 1; key < 60; ++key) fields.TextOf(key);
    seen->cards[id].assign(data.begin(), data.end());
  }
}

Seen Exercise(SimFileSystem& fs, const std::vector<uint8_t>& image) {
  fs.files.clear();
  fs.Put(kWalletPath, image);
  Seen seen;
  sb::WalletDocument doc(fs);
  seen.open = doc.Open(kWalletPath, std::u16string());
  if (seen.open != sb::OpenResult::Opened && seen.open != sb::OpenResult::PasswordRequired) return seen;
  seen.keyed = doc.CheckPassword(kOldPassword) != 0;
  ReadAll(doc, &seen);
  return seen;
}

// The original cards, decrypted.
std::map<uint32_t, std::vector<uint8_t>> OriginalCards(SimFileSystem& fs, const Fixture& f) {
  return Exercise(fs, f.bytes).cards;
}

// True when the copy holds the card's record (its dataLength aside, which the
// copy measures) followed at once by its data.
bool CopyKeeps(const std::vector<uint8_t>& copy, const std::vector<uint8_t>& orig, const Span& s) {
  const uint8_t* rec = &orig[s.offset];
  const uint64_t dataLen = s.size - sb::kRecordSize;
  auto it = copy.begin();
  while (true) {
    it = std::search(it, copy.end(), rec, rec + sb::crd::kDataLength);
    if (it == copy.end()) return false;
    const size_t at = static_cast<size_t>(it - copy.begin());
    if (at + s.size <= copy.size() &&
        std::equal(rec + sb::crd::kDataLength + 4, rec + sb::kRecordSize, &copy[at + sb::crd::kDataLength + 4]) &&
        std::equal(rec + sb::kRecordSize, rec + sb::kRecordSize + dataLen, &copy[at + sb::kRecordSize])) {
      return true;
    }
    ++it;
  }
}

// Every card of `orig` whose bytes lie outside [damageFrom, damageTo) and
// within `size` must be in the recovery copy of `image`.
void ExpectRecoveryKeepsIntactCards(SimFileSystem& fs, const Fixture& f, const std::vector<uint8_t>& image,
                                    uint64_t damageFrom, uint64_t damageTo, const std::string& what) {
  fs.files.clear();
  fs.Put(kWalletPath, image);
  const sb::RecoveryResult r = sb::RunRecovery(kWalletPath, fs);
  if (image.size() < sb::kHeaderSize) {
    EXPECT_NE(r.status, sb::RecoveryStatus::Done) << what;
    return;
  }
  ASSERT_EQ(r.status, sb::RecoveryStatus::Done) << what;
  const std::vector<uint8_t>* copy = fs.Bytes(r.destination);
  ASSERT_TRUE(copy) << what;
  for (const Span& s : Walk(f.bytes)) {
    if (!s.card) continue;
    const bool damaged = s.offset < damageTo && s.offset + s.size > damageFrom;
    // A card's span reaches the next tag; a cut within 4 bytes of that tag
    // hides it, so the card then takes those bytes as well.
    const bool nextCut = s.offset + s.size + 4 >= image.size() && s.offset + s.size < f.bytes.size();
    if (damaged || s.offset + s.size > image.size() || nextCut) continue;
    EXPECT_TRUE(CopyKeeps(*copy, f.bytes, s)) << what << ": card " << s.id << " lost";
  }
}

class Malformed : public ::testing::Test {
 protected:
  ClockScope clock_;
  Fixture f_ = MakeFixture("small");
  SimFileSystem fs_;
};

TEST_F(Malformed, EveryHeaderBitFlipOpensIntactOrFailsWithAResult) {
  const std::map<uint32_t, std::vector<uint8_t>> orig = OriginalCards(fs_, f_);
  ASSERT_EQ(orig.size(), 4u);
  const std::vector<Span> spans = Walk(f_.bytes);
  int opened = 0, refused = 0;
  for (size_t bit = 0; bit < sb::kHeaderSize * 8; ++bit) {
    std::vector<uint8_t> img = f_.bytes;
    img[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    const Seen s = Exercise(fs_, img);
    const std::string what = "header bit " + std::to_string(bit);
    if (s.open != sb::OpenResult::Opened && s.open != sb::OpenResult::PasswordRequired) {
      EXPECT_TRUE(s.open == sb::OpenResult::NotAWallet || s.open == sb::OpenResult::LockedOut) << what;
      ++refused;
      continue;
    }
    ++opened;
    ASSERT_EQ(s.recordIds.size(), spans.size()) << what;
    for (const auto& c : orig) {
      auto it = s.cards.find(c.first);
      // A flipped salt or verifier only keeps the key out: encrypted cards stay unread.
      if (!s.keyed && it == s.cards.end()) continue;
      ASSERT_NE(it, s.cards.end()) << what << ": card " << c.first;
      EXPECT_EQ(it->second, c.second) << what << ": card " << c.first;
    }
    if (bit % 61 == 0) ExpectRecoveryKeepsIntactCards(fs_, f_, img, 0, 0, what);
  }
  EXPECT_GT(opened, 0);
  EXPECT_GT(refused, 0);
}

TEST_F(Malformed, BitFlipsInTheFirstRecordsNeverCrashAndRecoveryKeepsTheOthers) {
  const std::vector<Span> spans = Walk(f_.bytes);
  ASSERT_GE(spans.size(), 4u);
  const uint64_t end = spans[3].offset;  // both categories and the first card with its data
  for (uint64_t byte = sb::kHeaderSize; byte < end; ++byte) {
    for (int b = 0; b < 8; ++b) {
      std::vector<uint8_t> img = f_.bytes;
      img[byte] ^= static_cast<uint8_t>(1u << b);
      const Seen s = Exercise(fs_, img);
      const std::string what = "byte " + std::to_string(byte) + " bit " + std::to_string(b);
      EXPECT_EQ(s.open, sb::OpenResult::Opened) << what;
      // The flipped record (and, when its tag or length went, what follows) may
      // be lost to the walk; the recovery copy keeps every other card.
      uint64_t from = 0, to = 0;
      for (const Span& sp : spans) {
        if (byte >= sp.offset && byte < sp.offset + sp.size) from = sp.offset, to = sp.offset + sp.size;
      }
      if (b % 3 == 0) ExpectRecoveryKeepsIntactCards(fs_, f_, img, from, to, what);
    }
  }
}

TEST_F(Malformed, ACutAtEveryOffsetKeepsEveryWholeRecordAndRefusesToAppendAfterAPartOne) {
  const std::map<uint32_t, std::vector<uint8_t>> orig = OriginalCards(fs_, f_);
  const std::vector<Span> spans = Walk(f_.bytes);
  for (size_t size = 0; size < f_.bytes.size(); ++size) {
    const std::vector<uint8_t> img(f_.bytes.begin(), f_.bytes.begin() + static_cast<ptrdiff_t>(size));
    const std::string what = "cut at " + std::to_string(size);
    const Seen s = Exercise(fs_, img);
    if (size == 0) {
      EXPECT_EQ(s.open, sb::OpenResult::NewNeedsPassword) << what;
      continue;
    }
    if (size < sb::kHeaderSize) {
      EXPECT_EQ(s.open, sb::OpenResult::NotAWallet) << what;
      EXPECT_TRUE(fs_.Bytes(kWalletPath)) << what << ": a damaged file is never deleted";
      continue;
    }
    ASSERT_EQ(s.open, sb::OpenResult::Opened) << what;
    size_t whole = 0;
    bool atBoundary = size == sb::kHeaderSize;
    for (const Span& sp : spans) {
      if (sp.offset + sb::kRecordSize <= size) ++whole;
      if (sp.offset + sp.size == size) atBoundary = true;
    }
    EXPECT_EQ(s.recordIds.size(), whole) << what;
    for (const Span& sp : spans) {
      if (!sp.card || sp.offset + sp.size > size) continue;
      ASSERT_TRUE(s.cards.count(sp.id)) << what << ": card " << sp.id;
      EXPECT_EQ(s.cards.at(sp.id), orig.at(sp.id)) << what;
    }
    // Writing into the damaged wallet: an append after a partial record would
    // be hidden behind it, so it is refused; the whole cards stay as they were.
    {
      sb::WalletDocument doc(fs_);
      ASSERT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
      doc.CheckPassword(kOldPassword);
      sb::CardRecord r = sb::NewCardRecord(doc.Header().cardDefaults);
      r.categoryId = f_.plainCategory;
      r.cardTypeKey = 1;
      const uint32_t added = doc.AddCategory(u"More", 1, 0, 1);
      const uint32_t saved = s.recordIds.empty() ? 0 : doc.SaveCard(r, nullptr);
      if (!atBoundary) {
        EXPECT_EQ(added, 0u) << what;
        EXPECT_EQ(saved, 0u) << what;
      }
    }
    const std::vector<uint8_t> now = *fs_.Bytes(kWalletPath);
    const Seen after = Exercise(fs_, now);
    for (const auto& c : s.cards) {
      ASSERT_TRUE(after.cards.count(c.first)) << what << ": card " << c.first << " lost";
      EXPECT_EQ(after.cards.at(c.first), c.second) << what;
    }
    if (size % 7 == 0) ExpectRecoveryKeepsIntactCards(fs_, f_, img, size, f_.bytes.size(), what);
  }
}

TEST_F(Malformed, ARemovalNeverTakesRecordsThatADamagedLengthSwallowed) {
  const std::vector<Span> spans = Walk(f_.bytes);
  const Span target = spans[2];  // the first card, three more records after it
  ASSERT_TRUE(target.card);
  struct Case {
    const char* what;
    uint32_t extra;  // added to the stored data length
  } cases[] = {{"into the next record", 100}, {"past the end of the file", 100000}};
  for (const Case& c : cases) {
    std::vector<uint8_t> img = f_.bytes;
    const size_t at = static_cast<size_t>(target.offset + sb::crd::kDataLength);
    sb::PutU32(&img[at], sb::GetU32(&img[at]) + c.extra);
    fs_.files.clear();
    fs_.Put(kWalletPath, img);
    {
      sb::WalletDocument doc(fs_);
      ASSERT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
      EXPECT_EQ(doc.DeleteRecord(target.id, sb::CARD_TAG), 0) << c.what;
      EXPECT_EQ(doc.DeleteCategory(f_.plainCategory), 0u) << c.what;
    }
    EXPECT_EQ(*fs_.Bytes(kWalletPath), img) << c.what << ": the file is as it was";
  }
  // A length that ends at the file's end is the last record's own.
  std::vector<uint8_t> img = f_.bytes;
  img.resize(static_cast<size_t>(spans.back().offset + sb::kRecordSize + 10));  // its data cut short
  fs_.files.clear();
  fs_.Put(kWalletPath, img);
  sb::WalletDocument doc(fs_);
  ASSERT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
  EXPECT_EQ(doc.DeleteRecord(spans.back().id, sb::CARD_TAG), 1);
  EXPECT_EQ(fs_.Bytes(kWalletPath)->size(), spans.back().offset);
}

}  // namespace
}  // namespace sbtest
