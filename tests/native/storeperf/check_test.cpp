// The wallet check's id rules where its id table matters: more records than
// the table first has room for, and a category whose id is 0.
#include <gtest/gtest.h>

#include "store/wallet_check.h"
#include "tests/native/reliability/wallet_fixtures.h"

namespace sbtest {
namespace {

class Check : public ::testing::Test {
 protected:
  // A new wallet's header followed by these records (cards without data).
  struct Rec {
    bool isCard;
    uint32_t id;
    uint32_t category;  // cards only
  };
  std::vector<sb::WalletProblem> Problems(const std::vector<Rec>& records) {
    fs_.files.clear();
    {
      sb::WalletDocument doc(fs_);
      EXPECT_EQ(doc.Open(kWalletPath, kOldPassword), sb::OpenResult::Created);
    }
    std::vector<uint8_t> bytes = *fs_.Bytes(kWalletPath);
    bytes.resize(sb::kHeaderSize);
    sb::PutU32(bytes.data() + sb::hdr::kIdCounter, 0xFFFFFFF0u);
    for (const Rec& r : records) {
      uint8_t b[sb::kRecordSize];
      if (r.isCard) {
        sb::CardRecord k;
        k.id = r.id;
        k.categoryId = r.category;
        k.cardTypeKey = 502;
        sb::EncodeCardRecord(k, b);
      } else {
        sb::CategoryRecord c;
        c.id = r.id;
        sb::EncodeCategoryRecord(c, b);
      }
      bytes.insert(bytes.end(), b, b + sizeof b);
    }
    fs_.Put(kWalletPath, bytes);
    std::unique_ptr<sb::File> f = fs_.Open(kWalletPath, sb::OpenMode::kReadShared);
    sb::WalletCheckReport report;
    EXPECT_EQ(sb::CheckWallet(*f, &report), 1);
    EXPECT_EQ(report.categories + report.cards, records.size());
    return report.problems;
  }

  ClockScope clock_;
  SimFileSystem fs_;
};

TEST_F(Check, IdsUsedTwiceAreFoundAmongManyAndEachReportedOnce) {
  std::vector<Rec> records = {{false, 7, 0}};
  for (uint32_t id = 100; id < 100 + 40000; ++id) records.push_back({true, id, 7});
  records.push_back({true, 100, 7});    // the first card's id, after the table grew
  records.push_back({false, 39999, 0});  // a card's id on a category
  records.push_back({true, 40099, 7});  // the last card's id
  const std::vector<sb::WalletProblem> p = Problems(records);
  ASSERT_EQ(p.size(), 3u);
  for (const sb::WalletProblem& x : p) EXPECT_EQ(x.kind, sb::WalletProblemKind::IdUsedTwice);
  EXPECT_EQ(p[0].id, 100u);
  EXPECT_FALSE(p[1].isCard);
  EXPECT_EQ(p[1].id, 39999u);
  EXPECT_EQ(p[2].id, 40099u);
}

TEST_F(Check, ACardOfCategoryZeroHasItsCategoryOnlyWhenOneHasIdZero) {
  std::vector<sb::WalletProblem> p = Problems({{false, 0, 0}, {true, 5, 0}});
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].kind, sb::WalletProblemKind::IdZero);
  p = Problems({{false, 3, 0}, {true, 5, 0}, {true, 6, 3}});
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].kind, sb::WalletProblemKind::MissingCategory);
  EXPECT_EQ(p[0].id, 5u);
}

}  // namespace
}  // namespace sbtest
