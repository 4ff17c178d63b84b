// The document's parts on their own: the file's changes (commit, rollback,
// nesting, refusal), the key's derivation and checks, the header's reasons
// for failing, and the record index's category lists against a walk.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "store/bytes.h"
#include "store/record_walk.h"
#include "store/wallet_document.h"
#include "store/wallet_file.h"
#include "store/wallet_key.h"
#include "tests/native/store/mem_fs.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Parts : public ::testing::Test {
 protected:
  void SetUp() override { sb::SetClockForTesting(&clock_); }
  void TearDown() override { sb::SetClockForTesting(nullptr); }

  // A wallet file of `size` bytes of a pattern, attached to `file`.
  void Attach(sb::WalletFile& file, size_t size, bool readOnly = false) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7);
    mem_.files[u"f.wal"] = std::make_shared<sbtest::MemNode>();
    mem_.Bytes(u"f.wal") = b;
    file.Attach(mem_.Open(u"f.wal", readOnly ? sb::OpenMode::kReadShared : sb::OpenMode::kReadWriteExisting),
                u"f.wal", readOnly);
  }

  sb::FixedClock clock_{sb::SystemTime{2026, 3, 0, 2, 10, 0, 0, 0}};
  sbtest::MemFileSystem mem_;
};

// ---- WalletFile ----------------------------------------------------------------

TEST_F(Parts, FileChangesCommitRollBackAndNest) {
  struct Case {
    const char* what;
    bool innerOk, outerOk;
    bool kept;
  } cases[] = {
      {"both good: committed", true, true, true},
      {"the outer fails: the inner's write goes too", true, false, false},
      // The inner's outcome counts only as the outer passes it on.
      {"the inner fails, the outer carries on: kept", false, true, true},
  };
  for (const Case& c : cases) {
    const uint8_t x[3] = {1, 2, 3};
    int rolledBack = 0;
    Bytes before;
    {
      sb::WalletFile file(mem_);
      file.set_on_rolled_back([&] { ++rolledBack; });
      Attach(file, 2000);
      before = mem_.Bytes(u"f.wal");
      sb::WalletFile::Change outer(file);
      ASSERT_TRUE(file.Write(1500, x, 3)) << c.what;
      {
        sb::WalletFile::Change inner(file);
        ASSERT_TRUE(file.Write(2000, x, 3)) << c.what;  // an append
        EXPECT_EQ(inner.End(c.innerOk), c.innerOk) << c.what;
      }
      EXPECT_EQ(outer.End(c.outerOk), c.kept) << c.what;
    }
    const Bytes& after = mem_.Bytes(u"f.wal");
    if (c.kept) {
      ASSERT_EQ(after.size(), 2003u) << c.what;
      EXPECT_EQ(0, std::memcmp(after.data() + 1500, x, 3)) << c.what;
      EXPECT_EQ(rolledBack, 0) << c.what;
    } else {
      EXPECT_EQ(after, before) << c.what;
      EXPECT_EQ(rolledBack, 1) << c.what;
    }
    EXPECT_FALSE(mem_.Exists(u"f.wal-journal")) << c.what;  // gone with the closed file
  }
}

TEST_F(Parts, FileRefusesWritesOutsideAChangeAndSaysWhyAChangeFailed) {
  {
    sb::WalletFile file(mem_);
    Attach(file, 1000);
    const uint8_t x = 9;
    EXPECT_FALSE(file.Write(10, &x, 1));  // no change running
    EXPECT_FALSE(file.Truncate(10));
    EXPECT_EQ(mem_.Bytes(u"f.wal").size(), 1000u);
    // A failed write: the change ends undone, saying why, and writes nothing more.
    sb::WalletFile::Change change(file);
    mem_.faults.failWritesAfter = mem_.faults.writes;
    EXPECT_FALSE(file.Write(10, &x, 1));
    mem_.faults.failWritesAfter = -1;
    EXPECT_FALSE(file.Write(40, &x, 1));  // the change has failed: nothing more is written
    EXPECT_FALSE(change.End(true));
    EXPECT_EQ(file.LastError(), sb::StoreError::WriteFailed);
    EXPECT_EQ(mem_.Bytes(u"f.wal")[10], static_cast<uint8_t>(10 * 7));
    EXPECT_EQ(mem_.Bytes(u"f.wal")[40], static_cast<uint8_t>(40 * 7));
  }
  sb::WalletFile readOnly(mem_);
  Attach(readOnly, 1000, true);
  sb::WalletFile::Change change(readOnly);
  const uint8_t x = 9;
  EXPECT_FALSE(readOnly.Write(10, &x, 1));
  EXPECT_FALSE(change.End(true));
  EXPECT_EQ(readOnly.LastError(), sb::StoreError::ReadOnly);
}

// ---- WalletKey -----------------------------------------------------------------

TEST_F(Parts, NewKeysMatchTheirPasswordOnly) {
  sb::NewKey a, b;
  ASSERT_TRUE(sb::MakeNewKey(u"open sesame", &a));
  ASSERT_TRUE(sb::MakeNewKey(u"open sesame", &b));
  EXPECT_NE(0, std::memcmp(a.salt, b.salt, sb::kSaltSize));  // same tick, same password: other salts
  sb::WalletHeader h;
  std::memcpy(h.salt, a.salt, sb::kSaltSize);
  std::memcpy(h.verifier, a.verifier, 16);
  sb::SecureArray<16> key;
  ASSERT_TRUE(sb::PasswordMatches(u"open sesame", h, &key));
  EXPECT_EQ(0, std::memcmp(key.data(), a.key.data(), 16));
  EXPECT_FALSE(sb::PasswordMatches(u"open sesamE", h, &key));
  EXPECT_FALSE(sb::PasswordMatches(u"", h, &key));
  // 63 bytes and the terminator fit; one more does not, for setting or matching.
  EXPECT_TRUE(sb::MakeNewKey(std::u16string(63, u'x'), &a));
  EXPECT_FALSE(sb::MakeNewKey(std::u16string(64, u'x'), &a));

  sb::WalletKey held;
  EXPECT_FALSE(held.Has());
  held.Adopt(a.key.data());
  const sb::WalletKey::Saved saved = held.Save();
  held.Clear();
  EXPECT_FALSE(held.Has());
  held.Restore(saved);
  ASSERT_TRUE(held.Has());
  EXPECT_EQ(0, std::memcmp(held.data(), a.key.data(), 16));
}

// ---- WalletSettings through the document: the reasons ------------------------

TEST_F(Parts, HeaderFailuresSayWhy) {
  sb::WalletDocument d(mem_);
  ASSERT_EQ(d.Open(u"m.wal", u"pw"), sb::OpenResult::Created);
  sb::SecuritySettings s;
  ASSERT_EQ(d.GetSettings(&s, nullptr, nullptr), 1);
  EXPECT_EQ(d.LastError(), sb::StoreError::None);

  Bytes& file = mem_.Bytes(u"m.wal");
  sb::PutU32(file.data() + sb::hdr::kIdCounter, 0x0FFFFFFEu);
  EXPECT_EQ(d.NextId(), 0x0FFFFFFFu);  // the last id below the 28-bit bound
  EXPECT_EQ(d.NextId(), 0u);
  EXPECT_EQ(d.LastError(), sb::StoreError::IdsUsedUp);
  EXPECT_EQ(d.AddCategory(u"One too many", 502, 0, 1), 0u);

  file[sb::hdr::kMagic2] ^= 0xFF;  // damaged under the open document
  EXPECT_EQ(d.GetSettings(&s, nullptr, nullptr), 0);
  EXPECT_EQ(d.LastError(), sb::StoreError::BadHeader);
  EXPECT_EQ(d.NextId(), 0u);
  EXPECT_EQ(d.LastError(), sb::StoreError::BadHeader);
  file[sb::hdr::kMagic2] ^= 0xFF;
  ASSERT_EQ(d.GetSettings(&s, nullptr, nullptr), 1);
  EXPECT_EQ(d.LastError(), sb::StoreError::None);

  mem_.faults.failWritesAfter = mem_.faults.writes;
  EXPECT_EQ(d.PutSettings(&s, nullptr, nullptr), 0);
  EXPECT_EQ(d.LastError(), sb::StoreError::WriteFailed);
  mem_.faults.failWritesAfter = -1;
  d.Close();

  sb::WalletDocument reader(mem_);
  ASSERT_EQ(reader.OpenReadOnly(u"m.wal", u""), sb::OpenResult::Opened);
  EXPECT_EQ(reader.PutSettings(&s, nullptr, nullptr), 0);
  EXPECT_EQ(reader.LastError(), sb::StoreError::ReadOnly);
  EXPECT_EQ(reader.AddCategory(u"New", 502, 0, 1), 0u);
  EXPECT_EQ(reader.LastError(), sb::StoreError::ReadOnly);
}

// ---- RecordIndex: each category's cards ------------------------------------------

// A category's cards as a walk of the stream finds them, in file order.
std::vector<uint32_t> WalkedCards(sb::WalletDocument& d, uint32_t categoryId) {
  std::vector<uint32_t> ids;
  d.VisitRecords([&](const sb::StreamRecord& r) {
    if (r.isCard && r.card.categoryId == categoryId) ids.push_back(r.card.id);
    return true;
  });
  return ids;
}

// The bytes from a category's first card record to the end of its last: all
// that listing it from its positions may read.
uint64_t SpanOf(sb::WalletDocument& d, uint32_t categoryId) {
  uint64_t first = 0, end = 0;
  d.VisitRecordBytes([&](uint64_t at, const uint8_t* b) {
    if (sb::GetU32(b) == sb::CARD_TAG && sb::GetU32(b + sb::crd::kCategoryId) == categoryId) {
      if (end == 0) first = at;
      end = at + sb::kRecordSize;
    }
    return true;
  });
  return end - first;
}

class CategoryIndex : public Parts {
 protected:
  void Make() {
    ASSERT_EQ(d_.Open(u"c.wal", u"pw"), sb::OpenResult::Created);
    for (const char16_t* name : {u"A", u"B", u"C"}) cats_.push_back(d_.AddCategory(name, 502, 0, 1));
    for (int i = 0; i < 9; ++i) cards_.push_back(Card(cats_[i % 3], 5000 + 10 * i));
  }
  uint32_t Card(uint32_t category, size_t size) {
    sb::CardRecord r;
    r.categoryId = category;
    r.cardTypeKey = 502;
    const Bytes data(size, static_cast<uint8_t>(size));
    r.dataLength = static_cast<uint32_t>(data.size());
    return d_.SaveCard(r, data.data());
  }
  // Every listing of every category (and of one that never was) as the walk
  // has it. `kept`: the change kept the index true, so the lists come from it
  // (their cards' records, and what lies between near ones) rather than from
  // a walk.
  void ExpectListsAsWalked(const std::string& what, bool kept = true) {
    std::vector<uint32_t> all = cats_;
    all.push_back(0xFFFF);
    uint64_t spans = 0;
    for (uint32_t cat : all) spans += SpanOf(d_, cat);
    mem_.faults.bytesRead = 0;
    std::vector<std::vector<uint32_t>> ids(all.size());
    for (size_t i = 0; i < all.size(); ++i) d_.ListCardIds(all[i], &ids[i]);
    uint64_t listed = 0;
    for (const auto& list : ids) listed += list.size();
    // Nothing outside each category's own cards; a walk would read the
    // whole file for each category.
    const uint64_t readByLists = mem_.faults.bytesRead;
    uint64_t size = 0;
    EXPECT_EQ(d_.StreamStop(&size), mem_.Bytes(u"c.wal").size()) << what;  // the stream ends the file
    EXPECT_EQ(size, mem_.Bytes(u"c.wal").size()) << what;
    if (kept) {
      EXPECT_LE(readByLists, spans) << what;
      EXPECT_LT(spans, all.size() * mem_.Bytes(u"c.wal").size()) << what;
    }
    for (size_t i = 0; i < all.size(); ++i) {
      const uint32_t cat = all[i];
      const std::vector<uint32_t> walked = WalkedCards(d_, cat);
      std::vector<sb::CardRecord> cards;
      d_.ListCards(cat, &cards);
      EXPECT_EQ(ids[i], walked) << what << ", category " << cat;
      ASSERT_EQ(cards.size(), walked.size()) << what << ", category " << cat;
      for (size_t k = 0; k < cards.size(); ++k) EXPECT_EQ(cards[k].id, walked[k]) << what;
      EXPECT_EQ(d_.CountCards(cat), walked.size()) << what << ", category " << cat;
    }
  }

  sb::WalletDocument d_{mem_};
  std::vector<uint32_t> cats_, cards_;
};

TEST_F(CategoryIndex, EveryChangeKeepsEachCategorysCardsAsAWalkFindsThem) {
  Make();
  ExpectListsAsWalked("made");
  struct Step {
    const char* what;
    bool kept;  // the index follows the change; else the next listing walks again
    std::function<void()> run;
  };
  const std::vector<Step> steps = {
      {"a card grown (moves to the end)", true, [&] {
         sb::CardRecord r;
         ASSERT_EQ(d_.GetCardRecord(cards_[0], &r), 1);
         const Bytes data(500, 1);
         r.dataLength = 500;
         EXPECT_EQ(d_.SaveCard(r, data.data()), cards_[0]);
       }},
      {"a card moved to another category", true, [&] { EXPECT_EQ(d_.MoveCard(cards_[1], cats_[0]), cards_[1]); }},
      {"a card deleted", true, [&] { EXPECT_EQ(d_.DeleteRecord(cards_[4], sb::CARD_TAG), 1); }},
      {"a card added", true, [&] { cards_.push_back(Card(cats_[2], 30)); }},
      {"a category protected (rewritten in place)", false, [&] { EXPECT_EQ(d_.SetProtection(cats_[1], 1), 1); }},
      {"a category deleted with its cards", true, [&] { EXPECT_EQ(d_.DeleteCategory(cats_[0]), 5u); }},
      {"a save cut by a failed write (last: its undo fails too and waits)", false, [&] {
         mem_.faults.failWritesAfter = mem_.faults.writes + 2;
         Card(cats_[1], 70);
         mem_.faults.failWritesAfter = -1;
       }},
  };
  for (const Step& step : steps) {
    step.run();
    ExpectListsAsWalked(step.what, step.kept);
  }
}

TEST_F(CategoryIndex, ListingACategoryReadsItsCardsNotTheFile) {
  Make();
  const uint32_t big = d_.AddCategory(u"Big", 502, 0, 1);
  for (int i = 0; i < 40; ++i) Card(big, 4000);
  d_.Close();
  ASSERT_EQ(d_.Open(u"c.wal", u"pw"), sb::OpenResult::Opened);
  sb::RecordList records;
  d_.ListRecords(&records);  // the open's walk, which the index learns from
  const uint64_t span = SpanOf(d_, cats_[1]);
  ASSERT_LT(span, mem_.Bytes(u"c.wal").size() / 4);
  mem_.faults.bytesRead = 0;
  std::vector<sb::CardRecord> cards;
  ASSERT_EQ(d_.ListCards(cats_[1], &cards), 3u);
  EXPECT_LE(mem_.faults.bytesRead, span);
  EXPECT_EQ(d_.CountCards(big), 40u);
  EXPECT_LE(mem_.faults.bytesRead, span);
}

// A category whose cards lie near one another over more than one piece, with
// a far gap in the middle: listed in a few bounded reads, never across the
// gap, the same cards as a walk finds; a record damaged behind the index in
// the middle of a piece, or at a piece's end, is noticed and the listing is
// what a walk finds. For a file whose reads are cheap (4 KiB read across, as
// natively) and dear (64 KiB, as under Wine).
TEST_F(CategoryIndex, ACategoryReadInPiecesIsWhatAWalkFinds) {
  constexpr size_t kDearRead = 64 * 1024;
  ASSERT_EQ(d_.Open(u"c.wal", u"pw"), sb::OpenResult::Created);
  const uint32_t a = d_.AddCategory(u"A", 502, 0, 1), b = d_.AddCategory(u"B", 502, 0, 1);
  std::vector<uint32_t> aCards;
  for (int i = 0; i < 700; ++i) {
    aCards.push_back(Card(a, 100 + i % 50));  // near: 3.3 KiB to the next, a B card between
    Card(b, 3000);
  }
  const uint32_t far = Card(b, kDearRead + 1000);
  for (int i = 0; i < 20; ++i) aCards.push_back(Card(a, 100));
  d_.Close();
  const Bytes made = mem_.Bytes(u"c.wal");
  ASSERT_EQ(d_.Open(u"c.wal", u"pw"), sb::OpenResult::Opened);
  ASSERT_GT(SpanOf(d_, a), 2 * sb::kListingPiece);  // several pieces before the gap

  auto offsetOf = [&](uint32_t id) {
    uint64_t found = 0;
    d_.VisitRecordBytes([&](uint64_t at, const uint8_t* r) {
      if (sb::GetU32(r + 4) == id) found = at;
      return found == 0;
    });
    return found;
  };
  const uint64_t gap = offsetOf(aCards[700]) - offsetOf(far), span = SpanOf(d_, a);
  // The last card of the first piece.
  size_t lastOfFirst = 0;
  while (offsetOf(aCards[lastOfFirst + 1]) + sb::kRecordSize - offsetOf(aCards[0]) <= sb::kListingPiece) ++lastOfFirst;
  d_.Close();

  const struct {
    const char* what;
    size_t card;  // of aCards, damaged behind the index
    std::function<void(uint8_t* record)> damage;
  } cases[] = {
      {"sound", 0, nullptr},
      {"one moved to B", 350, [&](uint8_t* r) { sb::PutU32(r + sb::crd::kCategoryId, b); }},
      {"an unknown tag", 351, [&](uint8_t* r) { sb::PutU32(r, 0x7777); }},
      {"the first piece's last record moved", lastOfFirst, [&](uint8_t* r) { sb::PutU32(r + sb::crd::kCategoryId, b); }},
  };
  for (size_t across : {size_t{4096}, kDearRead}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", reading across " + std::to_string(across));
      mem_.Bytes(u"c.wal") = made;
      ASSERT_EQ(d_.Open(u"c.wal", u"pw"), sb::OpenResult::Opened);
      sb::RecordList records;
      d_.ListRecords(&records);  // the open's walk, which the index learns from
      if (c.damage) c.damage(mem_.Bytes(u"c.wal").data() + offsetOf(aCards[c.card]));
      mem_.faults = sbtest::MemFaults();
      mem_.faults.readAcross = across;
      std::vector<uint32_t> ids;
      if (!c.damage) {
        ASSERT_EQ(d_.ListCardIds(a, &ids), aCards.size());
        EXPECT_EQ(ids, aCards);
        EXPECT_LE(mem_.faults.largestRead, sb::kListingPiece);
        EXPECT_LE(mem_.faults.bytesRead, span - gap + sb::kRecordSize);
        // Each piece but a run's last holds nearly kListingPiece bytes.
        EXPECT_LE(mem_.faults.reads, static_cast<long>(span / (sb::kListingPiece - 8192) + 2));
        EXPECT_GE(mem_.faults.reads, 3);
      } else {
        ASSERT_EQ(d_.ListCardIds(a, &ids), WalkedCards(d_, a).size());
        EXPECT_EQ(ids, WalkedCards(d_, a));
        EXPECT_LT(ids.size(), aCards.size());
      }
      std::vector<sb::CardRecord> cards;
      ASSERT_EQ(d_.ListCards(a, &cards), ids.size());
      for (size_t k = 0; k < cards.size(); ++k) EXPECT_EQ(cards[k].id, ids[k]);
      d_.Close();
    }
  }
}

TEST_F(CategoryIndex, ALookupWalksNoFurtherThanItsRecordAndAnAddReadsTheFileOnce) {
  Make();
  const uint32_t big = d_.AddCategory(u"Big", 502, 0, 1);
  std::vector<uint32_t> bigCards;
  for (int i = 0; i < 150; ++i) bigCards.push_back(Card(big, 8000));
  d_.Close();
  const uint64_t size = mem_.Bytes(u"c.wal").size();
  ASSERT_GT(size, 4 * 300 * 1024u);
  struct Case {
    const char* what;
    std::function<void()> run;
    uint64_t most;  // bytes it may read
  } cases[] = {
      // The walk reads ahead a quarter MiB: the first card lies in that.
      {"the first card", [&] { EXPECT_EQ(d_.GetCardRecord(cards_[0], nullptr), 1); }, 300 * 1024},
      {"the first card, then the last", [&] {
         EXPECT_EQ(d_.GetCardRecord(cards_[0], nullptr), 1);
         EXPECT_EQ(d_.GetCardRecord(bigCards.back(), nullptr), 1);
       }, size + 300 * 1024},
      {"a missing card, twice", [&] {
         EXPECT_EQ(d_.GetCardRecord(0xFFFF, nullptr), 0);
         EXPECT_EQ(d_.GetCardRecord(0xFFFE, nullptr), 0);
       }, size},
      {"a card added to a category looked up by id", [&] {
         ASSERT_EQ(d_.GetCategory(cats_[2], nullptr), 1);
         EXPECT_NE(Card(cats_[2], 100), 0u);
       }, size + 300 * 1024},
      {"a card added to a category found by name in the list", [&] {
         std::vector<sb::CategoryRecord> categories;
         ASSERT_EQ(d_.ListCategories(&categories), 4u);
         EXPECT_NE(Card(cats_[2], 100), 0u);
       }, size + 300 * 1024},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(d_.Open(u"c.wal", u"pw"), sb::OpenResult::Opened) << c.what;
    mem_.faults.bytesRead = 0;
    c.run();
    EXPECT_LE(mem_.faults.bytesRead, c.most) << c.what;
    d_.Close();
  }
  ASSERT_EQ(d_.Open(u"c.wal", u"pw"), sb::OpenResult::Opened);
  ExpectListsAsWalked("after the added card", false);
}

// Where the stream stops, from whichever walk knows it, and never from a
// walk of another file the document had open before.
TEST_F(CategoryIndex, TheStreamsStopComesFromTheLastWalkOfThisFile) {
  Make();
  d_.Close();
  Bytes cut = mem_.Bytes(u"c.wal");
  cut.resize(cut.size() - 10);  // into the last card's data
  mem_.files[u"cut.wal"] = std::make_shared<sbtest::MemNode>();
  mem_.Bytes(u"cut.wal") = cut;
  for (bool readOnly : {false, true}) {
    auto open = [&](const std::u16string& path) {
      return readOnly ? d_.OpenReadOnly(path, u"") : d_.Open(path, u"");
    };
    // The sound file listed (the listing's walk knows its stop), then the
    // cut one asked at once.
    ASSERT_EQ(open(u"c.wal"), sb::OpenResult::Opened);
    sb::RecordList all;
    d_.ListRecords(&all);
    uint64_t size = 0;
    EXPECT_EQ(d_.StreamStop(&size), mem_.Bytes(u"c.wal").size());
    EXPECT_EQ(size, mem_.Bytes(u"c.wal").size());
    d_.Close();
    ASSERT_EQ(open(u"cut.wal"), sb::OpenResult::Opened);
    EXPECT_EQ(d_.StreamStop(&size), cut.size() + 10) << readOnly;  // the last card's data runs past the end
    EXPECT_EQ(size, cut.size());
    d_.Close();
  }
}

TEST_F(CategoryIndex, ARecordChangedBehindTheIndexIsNoticed) {
  Make();
  std::vector<sb::CardRecord> cards;
  ASSERT_EQ(d_.ListCards(cats_[0], &cards), 3u);
  // Another program puts card 0 into category B where it lies.
  sb::CardRecord r;
  ASSERT_EQ(d_.GetCardRecord(cards_[0], &r), 1);
  Bytes& file = mem_.Bytes(u"c.wal");
  for (size_t at = sb::kHeaderSize; at + sb::kRecordSize <= file.size(); ++at) {
    if (sb::GetU32(file.data() + at) == sb::CARD_TAG && sb::GetU32(file.data() + at + 4) == cards_[0]) {
      sb::PutU32(file.data() + at + sb::crd::kCategoryId, cats_[1]);
      break;
    }
  }
  EXPECT_EQ(d_.ListCards(cats_[0], &cards), 2u);
  EXPECT_EQ(d_.ListCards(cats_[1], &cards), 4u);
  ExpectListsAsWalked("changed behind the index");
}

}  // namespace
