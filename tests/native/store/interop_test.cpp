// Wallets written by the other build open here with the same password:
// native_made.wal comes from the Linux build of safebinder-cli, win_made.wal
// from its Windows build under Wine. Both builds run this test, so each reads
// its own wallets and the other's.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "store/field_buffer.h"
#include "store/wallet_document.h"

namespace {

namespace fs = std::filesystem;

std::string FixturePath(const std::string& name) {
#ifdef _WIN32
  return std::string("Z:") + SB_WALLET_FIXTURES + "/" + name;
#else
  return std::string(SB_WALLET_FIXTURES) + "/" + name;
#endif
}

std::u16string U16(const fs::path& p) {
  std::u16string out;
  for (char16_t c : p.u16string()) out.push_back(c);
  return out;
}

class StoreInterop : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Work on a copy: opening takes the file without sharing and may write.
    std::random_device rd;
    copy_ = fs::temp_directory_path() / (std::string("sbinterop_") + std::to_string(rd()) + "_" + GetParam());
    fs::remove(copy_);
    fs::copy_file(FixturePath(GetParam()), copy_);
  }
  void TearDown() override {
    doc_.Close();
    fs::remove(copy_);
  }
  sb::WalletDocument doc_;
  fs::path copy_;
};

std::u16string FieldText(sb::WalletDocument& doc, uint32_t card, uint32_t key) {
  sb::CardRecord record{};
  sb::SecureBytes data;
  uint32_t length = 0;
  if (!doc.ReadCard(card, &record, &data, &length)) return u"<unreadable>";
  sb::FieldBuffer fb;
  fb.AttachForReading(data.data(), length);
  return fb.TextOf(key);
}

TEST_P(StoreInterop, OpensWithItsPasswordAndReadsEveryCard) {
  ASSERT_EQ(doc_.Open(U16(copy_), u""), sb::OpenResult::Opened);
  EXPECT_TRUE(doc_.IsLocked());
  EXPECT_EQ(doc_.CheckPassword(u"interop-1"), 0) << "passwords are case-sensitive";
  ASSERT_EQ(doc_.CheckPassword(u"Interop-1"), 1);

  uint32_t categories = 0, cards = 0;
  doc_.CountRecords(&categories, &cards);
  EXPECT_EQ(categories, 2u);
  EXPECT_EQ(cards, 2u);
  EXPECT_EQ(doc_.IsProtected(40962), 1u);

  // Bank account (type 502): account number and notes, stored plain.
  EXPECT_EQ(FieldText(doc_, 40963, 503), u"12345678");
  EXPECT_EQ(FieldText(doc_, 40963, sb::ITEM_NOTES), u"Branch: Main Street");
  // Web site (type 515) in the protected category: encrypted on file; the
  // password's non-ASCII letter went through the Windows-1252 conversion.
  sb::CardRecord record{};
  ASSERT_EQ(doc_.GetCardRecord(40964, &record), 1);
  EXPECT_EQ(record.dataEncrypted, 1u);
  EXPECT_EQ(FieldText(doc_, 40964, 517), u"https://mail.example");
  EXPECT_EQ(FieldText(doc_, 40964, 520), u"s3cr3t-\u00DC");
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, StoreInterop, ::testing::Values("native_made.wal", "win_made.wal"),
                         [](const auto& info) { return std::string(info.param).substr(0, info.param[0] == 'n' ? 6 : 3); });

}  // namespace
