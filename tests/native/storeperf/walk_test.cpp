// The one-pass card walk gives what ReadCard gives; a list decoded over a
// vector that already holds entries equals a fresh one; and the journal kept
// open across changes never lets an earlier change's records undo a later
// cut-short change wrongly.
#include <gtest/gtest.h>

#include <cstring>

#include "store/journal.h"
#include "tests/native/reliability/wallet_fixtures.h"

namespace sbtest {
namespace {

std::vector<uint8_t> Encoded(const std::vector<sb::StreamRecord>& list) {
  std::vector<uint8_t> out;
  for (const sb::StreamRecord& r : list) {
    uint8_t bytes[sb::kRecordSize];
    if (r.isCard) {
      sb::EncodeCardRecord(r.card, bytes);
    } else {
      sb::EncodeCategoryRecord(r.category, bytes);
    }
    out.push_back(r.isCard ? 1 : 0);
    out.insert(out.end(), bytes, bytes + sizeof bytes);
  }
  return out;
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

TEST_F(Walk, AListDecodedOverAnEarlierOneEqualsAFreshOne) {
  const std::vector<Fixture> all = AllFixtures();
  std::vector<sb::StreamRecord> reused;
  // Each wallet's list lands on the entries of the one before (longer,
  // shorter, cards where categories were and back).
  for (int round = 0; round < 2; ++round) {
    for (const Fixture& f : all) {
      fs_.files.clear();
      fs_.Put(kWalletPath, f.bytes);
      sb::WalletDocument doc(fs_);
      ASSERT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened) << f.name;
      std::vector<sb::StreamRecord> fresh;
      const uint32_t n = doc.ListRecords(&fresh);
      EXPECT_EQ(doc.ListRecords(&reused), n) << f.name;
      EXPECT_EQ(reused.size(), fresh.size()) << f.name;
      EXPECT_EQ(Encoded(reused), Encoded(fresh)) << f.name;
    }
  }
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
