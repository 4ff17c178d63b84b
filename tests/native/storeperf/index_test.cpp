// Lookups by id go through an index kept across changes: after every kind of
// change, and after a change that fails and is rolled back, each lookup of
// the changed document answers as a document opened afresh on the same bytes
// (which has to walk the stream to answer). DeleteCategory closes all its gaps
// in one pass and leaves the other records as they were.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "tests/native/reliability/wallet_fixtures.h"

namespace sbtest {
namespace {

const std::u16string kFreshPath = u"/w/fresh.wal";

class Index : public ::testing::Test {
 protected:
  // Every id seen so far, with the lookups of `doc` against a fresh document.
  void ExpectSameLookups(sb::WalletDocument& doc, const std::string& what) {
    fs_.Put(kFreshPath, *fs_.Bytes(kWalletPath));
    sb::WalletDocument fresh(fs_);
    ASSERT_EQ(fresh.Open(kFreshPath, std::u16string()), sb::OpenResult::Opened) << what;
    ASSERT_TRUE(fresh.CheckPassword(kOldPassword)) << what;
    sb::RecordList all;
    fresh.ListRecords(&all);
    for (const sb::ListedRecord& r : all) ids_.insert(r.id);
    for (uint32_t id : ids_) {
      sb::CardRecord a, b;
      sb::SecureBytes da, db;
      uint32_t la = 0, lb = 0;
      const int ra = doc.ReadCard(id, &a, &da, &la), rb = fresh.ReadCard(id, &b, &db, &lb);
      ASSERT_EQ(ra, rb) << what << ": card " << id;
      if (ra) {
        uint8_t ea[sb::kRecordSize], eb[sb::kRecordSize];
        sb::EncodeCardRecord(a, ea);
        sb::EncodeCardRecord(b, eb);
        EXPECT_EQ(0, memcmp(ea, eb, sb::kRecordSize)) << what << ": card " << id;
        EXPECT_EQ(std::vector<uint8_t>(da.begin(), da.end()), std::vector<uint8_t>(db.begin(), db.end()))
            << what << ": card " << id;
      }
      sb::CategoryRecord ca, cb;
      const int ga = doc.GetCategory(id, &ca), gb = fresh.GetCategory(id, &cb);
      ASSERT_EQ(ga, gb) << what << ": category " << id;
      if (ga) {
        EXPECT_EQ(sb::FixedText(ca.name), sb::FixedText(cb.name)) << what;
        EXPECT_EQ(ca.protectedFlag, cb.protectedFlag) << what;
      }
    }
  }

  ClockScope clock_;
  SimFileSystem fs_;
  std::set<uint32_t> ids_;
};

TEST_F(Index, EveryChangeLeavesLookupsAsAFreshWalkFindsThem) {
  for (const char* name : {"small", "chunk-edges", "long-tail"}) {
    const Fixture f = MakeFixture(name);
    ClockScope clock;
    ids_.clear();
    fs_.files.clear();
    fs_.Put(kWalletPath, f.bytes);
    sb::WalletDocument doc(fs_);
    ASSERT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened) << name;
    ASSERT_TRUE(doc.CheckPassword(kOldPassword));
    ExpectSameLookups(doc, std::string(name) + ", opened");
    uint32_t extra = 0;
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"changed card saved", [&] {
           sb::CardRecord r;
           sb::SecureBytes data;
           uint32_t length = 0;
           ASSERT_TRUE(doc.ReadCard(f.target, &r, &data, &length));
           const std::vector<uint8_t> changed = DataBytes(r.dataLength + 40, 3);
           r.dataLength = static_cast<uint32_t>(changed.size());
           EXPECT_EQ(doc.SaveCard(r, changed.data()), f.target);
         }},
        {"category added", [&] { extra = doc.AddCategory(u"Extra", 502, 0, 1); }},
        {"new card saved", [&] {
           sb::CardRecord r;
           r.categoryId = extra;
           r.cardTypeKey = 502;
           EXPECT_NE(doc.SaveCard(r, nullptr), 0u);
         }},
        {"card moved", [&] { EXPECT_EQ(doc.MoveCard(f.target, extra), f.target); }},
        {"save cut by a failed write", [&] {
           sb::CardRecord r;
           sb::SecureBytes data;
           uint32_t length = 0;
           ASSERT_TRUE(doc.ReadCard(f.target, &r, &data, &length));
           r.name[0] = u'Z';
           fs_.Arm(FaultKind::FailOnce, 3);
           doc.SaveCard(r, length ? data.data() : nullptr);
           fs_.Disarm();
         }},
        {"protection changed", [&] { EXPECT_EQ(doc.SetProtection(extra, 1), 1); }},
        {"card deleted", [&] { EXPECT_EQ(doc.DeleteRecord(f.target, sb::CARD_TAG), 1); }},
        {"category deleted", [&] {
           if (f.protectedCategory) EXPECT_GT(doc.DeleteCategory(f.protectedCategory), 0u);
         }},
    };
    for (const auto& step : steps) {
      step.second();
      ExpectSameLookups(doc, std::string(name) + ", " + step.first);
    }
  }
}

TEST_F(Index, DeleteCategoryClosesEveryGapInOnePass) {
  const Fixture f = MakeFixture("small");
  ClockScope clock;
  fs_.Put(kWalletPath, f.bytes);
  sb::WalletDocument doc(fs_);
  ASSERT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
  ASSERT_TRUE(doc.CheckPassword(kOldPassword));
  // The category's cards interleaved with another's: a, b, a, b, a at the end.
  const uint32_t a = doc.AddCategory(u"A", 502, 0, 1), b = doc.AddCategory(u"B", 502, 0, 1);
  std::vector<uint32_t> kept;
  for (int i = 0; i < 5; ++i) {
    sb::CardRecord r;
    r.categoryId = i % 2 ? b : a;
    r.cardTypeKey = 502;
    const std::vector<uint8_t> data = DataBytes(static_cast<uint32_t>(100 + 36 * i), static_cast<uint32_t>(i));
    r.dataLength = static_cast<uint32_t>(data.size());
    const uint32_t id = doc.SaveCard(r, data.data());
    ASSERT_NE(id, 0u);
    if (i % 2) kept.push_back(id);
  }
  sb::RecordList before;
  doc.ListRecords(&before);
  EXPECT_EQ(doc.DeleteCategory(a), 4u);  // three cards and the category
  sb::RecordList after;
  doc.ListRecords(&after);
  ASSERT_EQ(after.size(), before.size() - 4);
  size_t j = 0;
  for (const sb::ListedRecord& r : before) {
    if (r.isCard ? r.categoryId == a : r.id == a) continue;
    ASSERT_EQ(after[j].isCard, r.isCard);
    EXPECT_EQ(after[j].id, r.id);
    ++j;
  }
  uint32_t cats = 0, cards = 0;
  doc.CountRecords(&cats, &cards);
  for (uint32_t id : kept) EXPECT_EQ(doc.GetCardRecord(id, nullptr), 1);
  // The stream still ends exactly at the end of the file.
  EXPECT_NE(doc.AddCategory(u"After", 502, 0, 1), 0u);
  EXPECT_EQ(doc.DeleteCategory(a), 0u);  // gone
}

}  // namespace
}  // namespace sbtest
