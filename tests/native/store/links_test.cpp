// The host file layer against links, second names and special files: a
// journal is never reached through a link or a second name, the journal
// belongs to the file a link leads to, and FIFOs are refused at once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/custom_forms.h"
#include "store/journal.h"
#include "store/wallet_document.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sblinks_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    wallet_ = dir_ / "a.wal";
    victim_ = dir_ / "victim.txt";
    std::ofstream(victim_) << "keep me";
    sb::WalletDocument d;
    ASSERT_EQ(d.Open(wallet_.u16string(), u"secret"), sb::OpenResult::Created);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path Journal() const { return fs::path(wallet_.string() + "-journal"); }

  fs::path dir_, wallet_, victim_;
};

TEST_F(Links, AJournalThatIsALinkOrASecondNameIsNeverWrittenThrough) {
  for (bool hard : {false, true}) {
    if (hard) {
      fs::create_hard_link(victim_, Journal());
    } else {
      fs::create_symlink(victim_, Journal());
    }
    sb::WalletDocument d;
    ASSERT_EQ(d.Open(wallet_.u16string(), u""), sb::OpenResult::Opened) << hard;
    EXPECT_EQ(d.LastJournalOutcome(), sb::JournalOutcome::KeptAside) << hard;
    EXPECT_NE(d.AddCategory(u"Travel", 1, 0, 1), 0u) << hard;
    d.Close();
    EXPECT_EQ(Read(victim_), "keep me") << hard;
    fs::remove(fs::path(d.KeptJournal()));
  }
  // Planted while the wallet is open, before its first change: the change
  // fails rather than write through it.
  sb::WalletDocument d;
  ASSERT_EQ(d.Open(wallet_.u16string(), u""), sb::OpenResult::Opened);
  fs::create_symlink(victim_, Journal());
  EXPECT_EQ(d.AddCategory(u"Travel", 1, 0, 1), 0u);
  d.Close();
  EXPECT_EQ(Read(victim_), "keep me");
  EXPECT_TRUE(fs::is_symlink(Journal()));
}

TEST_F(Links, AWalletOpenedThroughALinkHasTheJournalOfTheFileItself) {
  const fs::path link = dir_ / "link.wal";
  fs::create_symlink(wallet_, link);
  sb::WalletDocument d;
  ASSERT_EQ(d.Open(link.u16string(), u""), sb::OpenResult::Opened);
  EXPECT_NE(d.AddCategory(u"Travel", 1, 0, 1), 0u);
  EXPECT_TRUE(fs::exists(Journal()));
  EXPECT_FALSE(fs::exists(fs::path(link.string() + "-journal")));
  d.Close();
}

TEST_F(Links, FifosAreRefusedAsWalletsAndFormsFiles) {
  const fs::path fifo = dir_ / "pipe.wal";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  sb::WalletDocument d;
  EXPECT_EQ(d.Open(fifo.u16string(), u"secret"), sb::OpenResult::CannotOpenFile);
  sb::FormsLoadStatus status;
  EXPECT_EQ(sb::LoadCustomForms(fifo.u16string(), &status), 0);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace
