// The one-pass card walk gives what ReadCard gives; a list holds what the
// whole records say, also made over an earlier list; and the journal kept
// open across changes never lets an earlier change's records undo a later
// cut-short change wrongly.
#include <gtest/gtest.h>

#include <cstring>

#include "store/journal.h"
#include "tests/native/reliability/wallet_fixtures.h"

namespace sbtest {
namespace {

// A listed record as text, or the same fields of a whole record.
std::u16string Listed(const sb::RecordList& list, const sb::ListedRecord& r) {
  auto n = [](uint32_t v) {
    std::u16string t;
    for (char c : std::to_string(v)) t.push_back(static_cast<char16_t>(c));
    return t + u",";
  };
  return (r.isCard ? u"card," : u"category,") + n(r.id) + n(r.categoryId) + n(r.type) + n(r.icon) + n(r.flag) +
         list.Name(r);
}
std::u16string Whole(const sb::StreamRecord& r) {
  sb::RecordList one;
  sb::ListedRecord l;
  l.isCard = r.isCard;
  if (r.isCard) {
    l.id = r.card.id;
    l.categoryId = r.card.categoryId;
    l.type = r.card.cardTypeKey;
    l.icon = r.card.icon;
    l.flag = r.card.dataEncrypted;
  } else {
    l.id = r.category.id;
    l.type = r.category.defaultCardType;
    l.icon = r.category.icon;
    l.flag = r.category.protectedFlag;
  }
  return Listed(one, l) + (r.isCard ? sb::FixedText(r.card.name) : sb::FixedText(r.category.name));
}

class Walk : public ::testing::Test {
 protected:
  ClockScope clock_;
  SimFileSystem fs_;
};

TEST_F(Walk, ForEachCardGivesEachCardAsReadCardDoes) {
  for (const Fixture& f : AllFixtures()) {
    for (bool withKey : {false, true}) {
      fs_.files.clear();
      fs_.Put(kWalletPath, f.bytes);
      sb::WalletDocument doc(fs_);
      ASSERT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened) << f.name;
      if (withKey) {
        ASSERT_TRUE(doc.CheckPassword(kOldPassword)) << f.name;
      }
      uint32_t seen = 0, nulls = 0;
      const uint32_t visited = doc.ForEachCard([&](const sb::CardRecord& r, const sb::SecureBytes* data) {
        ++seen;
        sb::CardRecord stored;
        sb::SecureBytes expected;
        uint32_t length = 0;
        const int ok = doc.ReadCard(r.id, &stored, &expected, &length);
        EXPECT_EQ(ok != 0, data != nullptr) << f.name << " card " << r.id;
        if (!data) {
          ++nulls;
          return true;
        }
        EXPECT_EQ(stored.dataLength, r.dataLength);
        EXPECT_EQ(std::vector<uint8_t>(data->begin(), data->end()),
                  std::vector<uint8_t>(expected.begin(), expected.end()))
            << f.name << " card " << r.id;
        return true;
      });
      EXPECT_EQ(visited, seen);
      uint32_t categories = 0, cards = 0;
      doc.CountRecords(&categories, &cards);
      EXPECT_EQ(seen, cards) << f.name;
      if (!withKey && f.protectedCard != 0) {
        EXPECT_GT(nulls, 0u) << f.name << ": encrypted data without the key";
      }
      if (withKey) {
        EXPECT_EQ(nulls, 0u) << f.name;
      }
    }
  }
  // fn returning false stops the walk.
  fs_.files.clear();
  fs_.Put(kWalletPath, MakeFixture("long-tail").bytes);
  sb::WalletDocument doc(fs_);
  ASSERT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
  EXPECT_EQ(doc.ForEachCard([](const sb::CardRecord&, const sb::SecureBytes*) { return false; }), 1u);
}

// The lending pass gives the same bytes as the copying one, card by card,
// whether the data is lent from the read-ahead, copied or decrypted.
TEST_F(Walk, ForEachCardBytesGivesWhatForEachCardGives) {
  for (const Fixture& f : AllFixtures()) {
    for (bool withKey : {false, true}) {
      fs_.files.clear();
      fs_.Put(kWalletPath, f.bytes);
      sb::WalletDocument doc(fs_);
      ASSERT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened) << f.name;
      if (withKey) {
        ASSERT_TRUE(doc.CheckPassword(kOldPassword)) << f.name;
      }
      std::vector<std::vector<uint8_t>> copied, lent;
      std::vector<bool> copiedNull, lentNull;
      uint32_t categories = 0, lentCategories = 0;
      const uint32_t a = doc.ForEachCard(
          [&](const sb::CardRecord&, const sb::SecureBytes* data) {
            copiedNull.push_back(data == nullptr);
            copied.emplace_back(data ? std::vector<uint8_t>(data->begin(), data->end()) : std::vector<uint8_t>());
            return true;
          },
          [&](const sb::CategoryRecord&) { return ++categories, true; });
      const uint32_t b = doc.ForEachCardBytes(
          [&](const sb::CardRecord&, const uint8_t* data, size_t size) {
            lentNull.push_back(data == nullptr);
            lent.emplace_back(data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>());
            return true;
          },
          [&](const sb::CategoryRecord&) { return ++lentCategories, true; });
      EXPECT_EQ(a, b) << f.name;
      EXPECT_EQ(categories, lentCategories) << f.name;
      EXPECT_EQ(copiedNull, lentNull) << f.name << (withKey ? " with the key" : "");
      EXPECT_EQ(copied, lent) << f.name << (withKey ? " with the key" : "");
    }
  }
}

TEST_F(Walk, AListHoldsWhatTheWholeRecordsSay) {
  const std::vector<Fixture> all = AllFixtures();
  sb::RecordList reused;
  // Each wallet's list lands in the one of the wallet before.
  for (int round = 0; round < 2; ++round) {
    for (const Fixture& f : all) {
      fs_.files.clear();
      fs_.Put(kWalletPath, f.bytes);
      sb::WalletDocument doc(fs_);
      ASSERT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened) << f.name;
      std::vector<std::u16string> whole;
      doc.VisitRecords([&](const sb::StreamRecord& r) {
        whole.push_back(Whole(r));
        return true;
      });
      ASSERT_EQ(doc.ListRecords(&reused), whole.size()) << f.name;
      std::vector<std::u16string> listed;
      for (const sb::ListedRecord& r : reused) listed.push_back(Listed(reused, r));
      EXPECT_EQ(listed, whole) << f.name;
    }
  }
  // A name that fills its field has no 0 character to end it.
  sb::WalletDocument doc(fs_);
  fs_.files.clear();
  ASSERT_EQ(doc.Open(kWalletPath, kOldPassword), sb::OpenResult::Created);
  const std::u16string longName(63, u'\u00e9');  // as long as a category's name gets
  const uint32_t c = doc.AddCategory(longName, 502, 0, 1);
  ASSERT_NE(c, 0u);
  sb::CardRecord card;
  card.categoryId = c;
  card.cardTypeKey = 502;
  sb::SetFixedText(card.name, std::u16string(sb::kCardNameChars - 1, u'\u4e2d'));
  card.name[sb::kCardNameChars - 1] = u'z';
  ASSERT_NE(doc.SaveCard(card, nullptr), 0u);
  ASSERT_EQ(doc.ListRecords(&reused), 2u);
  EXPECT_EQ(reused.Name(reused[0]), longName);
  EXPECT_EQ(reused.Name(reused[1]), std::u16string(sb::kCardNameChars - 1, u'\u4e2d') + u"z");
}

TEST_F(Walk, AChangeCutShortAfterEarlierChangesPutsBackTheLastCommittedState) {
  const Fixture f = MakeFixture("long-tail");
  ClockScope clock;  // making a fixture ends the clock it ran under
  // Two committed changes through the same journal file, then a delete, cut
  // by a power cut at each of its points in turn (k = 0: not cut).
  auto run = [&](uint64_t k) {
    fs_.files.clear();
    fs_.Put(kWalletPath, f.bytes);
    sb::WalletDocument doc(fs_);
    EXPECT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
    EXPECT_TRUE(doc.CheckPassword(kOldPassword));
    sb::CardRecord r;
    sb::SecureBytes data;
    uint32_t length = 0;
    EXPECT_TRUE(doc.ReadCard(f.target, &r, &data, &length));
    const std::vector<uint8_t> changed = DataBytes(r.dataLength + 300, 7);
    r.dataLength = static_cast<uint32_t>(changed.size());
    EXPECT_EQ(doc.SaveCard(r, changed.data()), f.target);
    EXPECT_NE(doc.AddCategory(u"Later", 502, 0, 1), 0u);
    if (k == 0) return;
    fs_.Arm(FaultKind::PowerCut, k, static_cast<uint32_t>(k % 3));
    doc.DeleteRecord(f.target, sb::CARD_TAG);
  };
  run(0);
  const WalletState committed = Snapshot(fs_, kWalletPath, {kOldPassword});
  ASSERT_TRUE(committed.opened) << committed.problem;
  uint64_t k = 1;
  for (;; ++k) {
    run(k);
    if (!fs_.fired()) break;  // every point of the delete has been cut
    fs_.Reboot();
    const WalletState after = Snapshot(fs_, kWalletPath, {kOldPassword});
    ASSERT_TRUE(after.opened) << "point " << k << ": " << after.problem;
    // Cut before its commit point the delete is undone; after it, it stays.
    if (after.blob != committed.blob) {
      EXPECT_EQ(after.records + 1, committed.records) << "point " << k;
    }
    EXPECT_FALSE(fs_.Exists(sb::JournalPath(kWalletPath))) << "point " << k;
  }
  EXPECT_GT(k, 4u) << "the delete was cut at its journal, move and commit points";
}

}  // namespace
}  // namespace sbtest
