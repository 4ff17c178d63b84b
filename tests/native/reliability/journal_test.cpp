// The journal beside a wallet, as Open meets it: a blank or incomplete one
// is removed untouched, one that cannot be read keeps the wallet closed, a
// wallet whose creation was cut short opens as a new one, and a journal
// beside a wallet it was not written for (or a state its change cannot have
// left) is kept aside unapplied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "store/bytes.h"
#include "store/journal.h"
#include "store/md5.h"
#include "store/records.h"
#include "tests/native/reliability/wallet_fixtures.h"

namespace sbtest {
namespace {

std::u16string JournalFile() { return sb::JournalPath(kWalletPath); }

// A file's bytes; a missing file fails the test here instead of crashing
// the binary and hiding the tests after it.
std::vector<uint8_t> Contents(const SimFileSystem& fs, const std::u16string& path) {
  const std::vector<uint8_t>* b = fs.Bytes(path);
  EXPECT_NE(b, nullptr) << std::string(path.begin(), path.end()) << " is missing";
  return b ? *b : std::vector<uint8_t>();
}

// A hot journal: a removal on `wallet` cut by a power cut.
struct Hot {
  std::vector<uint8_t> torn;
  std::vector<uint8_t> journal;
};
Hot CutRemoval(SimFileSystem& fs, const Fixture& f) {
  fs.files.clear();
  fs.Put(kWalletPath, f.bytes);
  {
    sb::WalletDocument doc(fs);
    EXPECT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
    fs.Arm(FaultKind::PowerCut, 6, 0);  // within the removal's moves
    EXPECT_EQ(doc.DeleteRecord(f.target, sb::CARD_TAG), 0);
  }
  fs.Reboot();
  Hot h;
  h.torn = Contents(fs, kWalletPath);
  h.journal = Contents(fs, JournalFile());
  return h;
}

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
    EXPECT_EQ(Contents(fs_, kWalletPath), f_.bytes) << j.size();
  }
}

TEST_F(Journal, AJournalThatCannotBeReadKeepsTheWalletClosed) {
  // A change cut short by a power cut leaves a journal that must be applied.
  const std::vector<uint8_t> cut = CutRemoval(fs_, f_).torn;
  ASSERT_TRUE(fs_.Exists(JournalFile()));
  {
    auto held = fs_.Open(JournalFile(), sb::OpenMode::kReadWriteExisting);  // another program holds it
    sb::WalletDocument doc(fs_);
    EXPECT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::CannotOpenFile);
    EXPECT_EQ(Contents(fs_, kWalletPath), cut) << "nothing is read or written past an unapplied journal";
  }
  sb::WalletDocument doc(fs_);
  EXPECT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
  doc.Close();
  EXPECT_EQ(Contents(fs_, kWalletPath), f_.bytes);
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

// A wallet of its own, made with the same fixed clock.
std::vector<uint8_t> OtherWallet(const std::u16string& password) {
  SimFileSystem fs;
  sb::WalletDocument doc(fs);
  EXPECT_EQ(doc.Open(kWalletPath, password), sb::OpenResult::Created);
  const uint32_t cat = doc.AddCategory(u"Other", 1, 0, 1);
  sb::CardRecord card = sb::NewCardRecord(sb::CardDefaults());
  card.categoryId = cat;
  card.cardTypeKey = 1;
  EXPECT_NE(doc.SaveCard(card, nullptr), 0u);
  doc.Close();
  return Contents(fs, kWalletPath);
}

// The wallet as a backup made before its last change holds it.
std::vector<uint8_t> OlderCopy(const Fixture& f) {
  std::vector<uint8_t> b = f.bytes;
  b[sb::hdr::kLastChange + 2] ^= 1;  // another month: an earlier state
  return b;
}

TEST_F(Journal, AJournalIsAppliedOnlyToTheWalletAndStateItWasWrittenFor) {
  const Hot hot = CutRemoval(fs_, f_);
  ASSERT_NE(hot.torn, f_.bytes);
  // A later state of the same wallet: the removal done again, whole, and one more change.
  std::vector<uint8_t> later;
  {
    SimFileSystem fs;
    fs.Put(kWalletPath, f_.bytes);
    sb::WalletDocument doc(fs);
    ASSERT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
    ASSERT_EQ(doc.DeleteRecord(f_.target, sb::CARD_TAG), 1);
    ASSERT_NE(doc.AddCategory(u"Later", 1, 0, 1), 0u);
    doc.Close();
    later = Contents(fs, kWalletPath);
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> wallet;
  } cases[] = {
      {"another wallet", OtherWallet(kOldPassword)},
      {"a new wallet made at the name", OtherWallet(kNewPassword)},
      {"a later state of the wallet", later},
      {"an older copy of the wallet", OlderCopy(f_)},
  };
  for (const Case& c : cases) {
    fs_.files.clear();
    fs_.Put(kWalletPath, c.wallet);
    fs_.Put(JournalFile(), hot.journal);
    sb::WalletDocument doc(fs_);
    EXPECT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened) << c.what;
    EXPECT_EQ(doc.LastJournalOutcome(), sb::JournalOutcome::KeptAside) << c.what;
    EXPECT_EQ(doc.KeptJournal(), JournalFile() + u"-kept") << c.what;
    doc.Close();
    EXPECT_EQ(Contents(fs_, kWalletPath), c.wallet) << c.what;
    EXPECT_FALSE(fs_.Exists(JournalFile())) << c.what;
    ASSERT_TRUE(fs_.Exists(JournalFile() + u"-kept")) << c.what;
    EXPECT_EQ(Contents(fs_, JournalFile() + u"-kept"), hot.journal) << c.what;
  }
  // A second foreign journal does not replace the first one kept aside.
  fs_.Put(JournalFile(), hot.journal);
  sb::WalletDocument doc(fs_);
  EXPECT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
  EXPECT_EQ(doc.KeptJournal(), JournalFile() + u"-kept-2");
  doc.Close();
  // Its own torn state takes it: rolled back.
  fs_.files.clear();
  fs_.Put(kWalletPath, hot.torn);
  fs_.Put(JournalFile(), hot.journal);
  EXPECT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
  EXPECT_EQ(doc.LastJournalOutcome(), sb::JournalOutcome::RolledBack);
  doc.Close();
  EXPECT_EQ(Contents(fs_, kWalletPath), f_.bytes);
}

TEST_F(Journal, AGoodWalletPutWhereACreationWasCutShortIsNeverCut) {
  // Cut part-way through the creation's header: a short file and its journal.
  std::vector<uint8_t> journal;
  for (uint64_t k = 1; k < 12 && journal.empty(); ++k) {
    fs_.files.clear();
    {
      sb::WalletDocument doc(fs_);
      fs_.Arm(FaultKind::PowerCut, k, 0);
      doc.Open(kWalletPath, kOldPassword);
    }
    if (!fs_.fired()) break;
    fs_.Reboot();
    if (fs_.Exists(JournalFile()) && fs_.Bytes(JournalFile())->size() >= 96) journal = Contents(fs_, JournalFile());
  }
  ASSERT_FALSE(journal.empty());
  fs_.files.clear();
  fs_.Put(kWalletPath, f_.bytes);
  fs_.Put(JournalFile(), journal);
  sb::WalletDocument doc(fs_);
  EXPECT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
  EXPECT_EQ(doc.LastJournalOutcome(), sb::JournalOutcome::KeptAside);
  doc.Close();
  EXPECT_EQ(Contents(fs_, kWalletPath), f_.bytes);
}

// A journal header as anyone who can read `wallet` can build it: its first
// sector's digest and last-change time, and its salt when `withSalt`.
std::vector<uint8_t> ForgedJournal(const std::vector<uint8_t>& wallet, uint64_t originalSize, bool withSalt) {
  std::vector<uint8_t> j(96, 0);
  std::memcpy(j.data(), "WALJRNL1", 8);
  sb::PutU64(j.data() + 8, originalSize);
  sb::PutU64(j.data() + 16, 0x1234);
  sb::PutU32(j.data() + 24, 2);
  sb::Md5Digest(wallet.data(), static_cast<size_t>(std::min<uint64_t>(originalSize, 512)), j.data() + 32);
  std::memcpy(j.data() + 48, wallet.data() + sb::hdr::kLastChange, 16);
  if (withSalt) std::memcpy(j.data() + 64, wallet.data() + sb::hdr::kSalt, 8);
  sb::Md5Digest(j.data(), 80, j.data() + 80);
  return j;
}

TEST_F(Journal, AForgedJournalNeverChangesTheWallet) {
  const uint64_t size = f_.bytes.size();
  const struct {
    const char* what;
    uint64_t original;
    bool withSalt;
  } cases[] = {
      {"only the banner's bytes", 40, false},
      {"one byte short of a header", 843, true},
      {"a creation's, without the salt", 0, false},
      {"larger than the wallet and its records", uint64_t{1} << 40, true},
      {"one byte past the wallet, no record", size + 1, true},
  };
  for (const auto& c : cases) {
    const uint64_t original = c.original;
    fs_.files.clear();
    fs_.Put(kWalletPath, f_.bytes);
    const std::vector<uint8_t> journal = ForgedJournal(f_.bytes, original, c.withSalt);
    fs_.Put(JournalFile(), journal);
    sb::WalletDocument doc(fs_);
    EXPECT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened) << c.what;
    EXPECT_EQ(doc.LastJournalOutcome(), sb::JournalOutcome::KeptAside) << c.what;
    doc.Close();
    EXPECT_EQ(Contents(fs_, kWalletPath), f_.bytes) << c.what;
    ASSERT_NE(fs_.Bytes(JournalFile() + u"-kept"), nullptr) << c.what;
    EXPECT_EQ(Contents(fs_, JournalFile() + u"-kept"), journal) << c.what;
  }
  // The same header of the wallet's own size is one a change can leave.
  fs_.files.clear();
  fs_.Put(kWalletPath, f_.bytes);
  fs_.Put(JournalFile(), ForgedJournal(f_.bytes, f_.bytes.size(), true));
  sb::WalletDocument doc(fs_);
  EXPECT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
  EXPECT_EQ(doc.LastJournalOutcome(), sb::JournalOutcome::RolledBack);
  doc.Close();
  EXPECT_EQ(Contents(fs_, kWalletPath), f_.bytes);
}

TEST_F(Journal, ADamagedRecordIsNeverAppliedInPart) {
  // A change that journals two runs of pages: the header's, then the stream's.
  const Fixture f = MakeFixture("long-tail");
  fs_.Put(kWalletPath, f.bytes);
  {
    sb::WalletDocument doc(fs_);
    ASSERT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
    fs_.Arm(FaultKind::PowerCut, 12, 0);
    EXPECT_EQ(doc.DeleteRecord(f.target, sb::CARD_TAG), 0);
  }
  fs_.Reboot();
  std::vector<uint8_t> journal = Contents(fs_, JournalFile());
  const std::vector<uint8_t> torn = Contents(fs_, kWalletPath);
  ASSERT_NE(torn, f.bytes);
  ASSERT_GT(journal.size(), 96u + 32u + 4096u);
  journal[96 + 32 + 100] ^= 0x01;  // in the first record's data
  fs_.Put(JournalFile(), journal);
  sb::WalletDocument doc(fs_);
  EXPECT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::CannotOpenFile);
  EXPECT_EQ(doc.LastJournalOutcome(), sb::JournalOutcome::Damaged);
  EXPECT_EQ(Contents(fs_, kWalletPath), torn);
  EXPECT_EQ(Contents(fs_, JournalFile()), journal);
}

TEST_F(Journal, ACommittedChangeLeavesNoPreChangeBytesInTheJournal) {
  fs_.Put(kWalletPath, f_.bytes);
  sb::WalletDocument doc(fs_);
  ASSERT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
  ASSERT_TRUE(doc.CheckPassword(kOldPassword));
  sb::CardRecord r;
  sb::SecureBytes plain;
  uint32_t length = 0;
  ASSERT_TRUE(doc.ReadCard(f_.target, &r, &plain, &length));
  ASSERT_GE(length, 16u);
  ASSERT_EQ(doc.SetProtection(f_.plainCategory, 1), 1);
  // Still open: the journal file stays for the next change, empty.
  ASSERT_TRUE(fs_.Exists(JournalFile()));
  const std::vector<uint8_t>& j = Contents(fs_, JournalFile());
  EXPECT_EQ(std::search(j.begin(), j.end(), plain.data(), plain.data() + 16), j.end());
  EXPECT_TRUE(j.empty());
}

}  // namespace
}  // namespace sbtest
