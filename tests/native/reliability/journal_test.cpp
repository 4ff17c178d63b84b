// The journal beside a wallet, as Open meets it: a blank or incomplete one
// is removed untouched, one that cannot be read keeps the wallet closed, and
// a wallet whose creation was cut short opens as a new one.
#include <gtest/gtest.h>

#include "store/journal.h"
#include "tests/native/reliability/wallet_fixtures.h"

namespace sbtest {
namespace {

std::u16string JournalFile() { return sb::JournalPath(kWalletPath); }

class Journal : public ::testing::Test {
 protected:
  ClockScope clock_;
  Fixture f_ = MakeFixture("small");
  SimFileSystem fs_;
};

TEST_F(Journal, ABlankOrIncompleteJournalIsRemovedAndTheWalletIsUntouched) {
  const std::vector<std::vector<uint8_t>> journals{
      {},                                    // emptied by a commit
      std::vector<uint8_t>(48, 0),           // blanked by a commit
      {'W', 'A', 'L', 'J', 'R', 'N', 'L'},   // a header cut short
      std::vector<uint8_t>(4096 + 80, 0x5A)  // no header at all
  };
  for (const auto& j : journals) {
    fs_.files.clear();
    fs_.Put(kWalletPath, f_.bytes);
    fs_.Put(JournalFile(), j);
    sb::WalletDocument doc(fs_);
    EXPECT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened) << j.size();
    doc.Close();
    EXPECT_FALSE(fs_.Exists(JournalFile())) << j.size();
    EXPECT_EQ(*fs_.Bytes(kWalletPath), f_.bytes) << j.size();
  }
}

TEST_F(Journal, AJournalThatCannotBeReadKeepsTheWalletClosed) {
  // A change cut short by a power cut leaves a journal that must be applied.
  fs_.Put(kWalletPath, f_.bytes);
  {
    sb::WalletDocument doc(fs_);
    ASSERT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
    ASSERT_TRUE(doc.CheckPassword(kOldPassword));
    fs_.Arm(FaultKind::PowerCut, 6, 0);  // within the removal's moves
    EXPECT_EQ(doc.DeleteRecord(f_.target, sb::CARD_TAG), 0);
  }
  fs_.Reboot();
  ASSERT_TRUE(fs_.Exists(JournalFile()));
  const std::vector<uint8_t> cut = *fs_.Bytes(kWalletPath);
  {
    auto held = fs_.Open(JournalFile(), sb::OpenMode::kReadWriteExisting);  // another program holds it
    sb::WalletDocument doc(fs_);
    EXPECT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::CannotOpenFile);
    EXPECT_EQ(*fs_.Bytes(kWalletPath), cut) << "nothing is read or written past an unapplied journal";
  }
  sb::WalletDocument doc(fs_);
  EXPECT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
  doc.Close();
  EXPECT_EQ(*fs_.Bytes(kWalletPath), f_.bytes);
  EXPECT_FALSE(fs_.Exists(JournalFile()));
}

TEST_F(Journal, AWalletWhoseCreationWasCutShortOpensAsANewOne) {
  for (uint64_t k = 1; k < 12; ++k) {
    fs_.files.clear();
    {
      sb::WalletDocument doc(fs_);
      fs_.Arm(FaultKind::PowerCut, k, 0);
      doc.Open(kWalletPath, kOldPassword);
    }
    if (fs_.fired()) fs_.Reboot();
    fs_.Disarm();
    if (!fs_.Exists(kWalletPath)) continue;
    sb::WalletDocument doc(fs_);
    const sb::OpenResult r = doc.Open(kWalletPath, kNewPassword);
    // Either the new wallet was whole (its own password), or it is made anew.
    if (r == sb::OpenResult::Opened) {
      EXPECT_TRUE(doc.CheckPassword(kOldPassword)) << k;
    } else {
      EXPECT_EQ(r, sb::OpenResult::Created) << k;
    }
  }
}

}  // namespace
}  // namespace sbtest
