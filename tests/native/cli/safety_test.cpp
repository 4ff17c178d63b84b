// The command line against the ways a wallet was destroyed or exposed: an
// output that is the wallet, a journal left by a killed change, check and
// recover seeing the wallet as the next open will.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "cli_harness.h"
#include "store/file_io.h"
#include "store/journal.h"
#include "tests/native/reliability/wallet_fixtures.h"

namespace sbtest {
namespace {

class Safety : public CliTest {
 protected:
  // A removal on the "small" fixture cut by a power cut: the torn wallet
  // and its journal put at wallet_, and the wallet as it was before.
  std::string PutTornWallet() {
    ClockScope clock;
    const Fixture f = MakeFixture("small");
    SimFileSystem fs;
    fs.Put(kWalletPath, f.bytes);
    {
      sb::WalletDocument doc(fs);
      EXPECT_EQ(doc.Open(kWalletPath, std::u16string()), sb::OpenResult::Opened);
      fs.Arm(FaultKind::PowerCut, 6, 0);
      EXPECT_EQ(doc.DeleteRecord(f.target, sb::CARD_TAG), 0);
    }
    fs.Reboot();
    const std::vector<uint8_t>& torn = *fs.Bytes(kWalletPath);
    const std::vector<uint8_t>& journal = *fs.Bytes(sb::JournalPath(kWalletPath));
    WriteFile(wallet_, std::string(torn.begin(), torn.end()));
    WriteFile(wallet_ + "-journal", std::string(journal.begin(), journal.end()));
    return std::string(f.bytes.begin(), f.bytes.end());
  }
};

TEST_F(Safety, AnOutputThatIsTheWalletOrItsJournalIsRefused) {
  CreateWallet();
  const uint32_t cat = AddCategory("Vault");
  const uint32_t card = AddCard(cat, "Gold", {"--set", "502=4111"});
  const std::string link = Path("link.wal");
  ASSERT_EQ(::symlink(wallet_.c_str(), link.c_str()), 0);
  const std::string before = ReadFile(wallet_);
  for (const std::string& out : {wallet_, link, wallet_ + "-journal", Path("./w.wal")}) {
    ExpectOneLineError(Run({"export", wallet_, out}), "the wallet or its journal");
    ExpectOneLineError(Run({"copy-card", wallet_, std::to_string(card), out}), "the wallet or its journal");
    EXPECT_EQ(ReadFile(wallet_), before) << out;
  }
  EXPECT_FALSE(std::filesystem::exists(wallet_ + "-journal"));
}

// export and copy-card share the output rules: "-" is standard output, an
// existing file needs --force, a FIFO (or a link to one, as /dev/stdout is)
// is written in place, any other link is refused.
TEST_F(Safety, OutputsReplaceNothingTheyShouldNot) {
  CreateWallet();
  const uint32_t cat = AddCategory("Vault", true);
  const uint32_t card = AddCard(cat, "Gold", {"--set", "502=4111"}, "secret\n");
  struct Command {
    std::vector<std::string> args;  // the output path is appended
    std::string mark;               // found in what the command writes
  } commands[] = {{{"export", wallet_}, "4111"}, {{"copy-card", wallet_, std::to_string(card)}, Utf16Bytes("4111")}};
  for (const Command& c : commands) {
    SCOPED_TRACE(c.args[0]);
    auto run = [&](const std::string& out, std::vector<std::string> extra = {}) {
      std::vector<std::string> a = c.args;
      a.push_back(out);
      a.insert(a.end(), extra.begin(), extra.end());
      return RunPw(a, "secret\n");
    };
    const std::string dash = Path("-");
    {
      ASSERT_EQ(::chdir(dir_.c_str()), 0);
      CliResult r = run("-");
      EXPECT_EQ(r.rc, 0) << r.err;
      EXPECT_NE(r.out.find(c.mark), std::string::npos);
      EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
      EXPECT_FALSE(std::filesystem::exists(dash));
    }

    const std::string file = Path("out");
    WriteFile(file, "keep me");
    ExpectOneLineError(run(file), "--force");
    EXPECT_EQ(ReadFile(file), "keep me");
    CliResult r = run(file, {"--force"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(ReadFile(file).find(c.mark), std::string::npos);
    std::filesystem::remove(file);
    ASSERT_EQ(run(file).rc, 0);  // a new name needs no --force
    EXPECT_NE(ReadFile(file).find(c.mark), std::string::npos);

    const std::string target = Path("target"), link = Path("link");
    WriteFile(target, "not yours");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ExpectOneLineError(run(link, {"--force"}), "is a link");
    EXPECT_EQ(ReadFile(target), "not yours");
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    const std::string fifo = Path("fifo"), fifoLink = Path("fifo-link");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), fifoLink.c_str()), 0);
    for (const std::string& out : {fifo, fifoLink}) {
      std::string got;
      std::thread reader([&] { got = ReadFile(fifo); });
      CliResult written = run(out);
      reader.join();
      EXPECT_EQ(written.rc, 0) << out << ": " << written.err;
      EXPECT_NE(got.find(c.mark), std::string::npos) << out;
      struct stat st;
      ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode)) << out;
    }
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
    for (const std::string& p : {file, target, link, fifo, fifoLink}) std::filesystem::remove(p);
  }
}

TEST_F(Safety, CheckAndRecoverSeeTheWalletAsTheNextOpenWillAndWriteNeitherFile) {
  const std::string before = PutTornWallet();
  const std::string torn = ReadFile(wallet_);
  const std::string journal = ReadFile(wallet_ + "-journal");
  ASSERT_NE(torn, before);

  // The check describes the wallet as it was before the change (the
  // fixture's card data are not item lists, which it reports either way).
  const std::string copy = Path("before.wal");
  WriteFile(copy, before);
  const CliResult want = Run({"check", copy});
  CliResult c = Run({"check", wallet_});
  const std::string undone = "an interrupted change was undone (in memory: the next open undoes it on file)\n";
  EXPECT_EQ(c.out, undone + want.out);
  EXPECT_EQ(c.out.find("used twice"), std::string::npos) << c.out;

  CliResult r = Run({"recover", wallet_, "--json"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.err.find("undone in the copy"), std::string::npos) << r.err;
  const JsonValue j = ParseJson(r.out);
  EXPECT_EQ(ReadFile(j["destination"].s), before);
  EXPECT_EQ(j["damaged"].u(), 0u);

  // Neither wrote the wallet or its journal; the next open undoes the change on file.
  EXPECT_EQ(ReadFile(wallet_), torn);
  EXPECT_EQ(ReadFile(wallet_ + "-journal"), journal);
  CliResult ls = Run({"ls", wallet_});
  EXPECT_EQ(ls.rc, 0) << ls.err;
  EXPECT_EQ(ReadFile(wallet_), torn) << "ls opens read-only";
  EXPECT_EQ(Run({"info", wallet_}).rc, 0);
  EXPECT_EQ(Run({"add-category", wallet_, "--name", "After"}).rc, 0);
  EXPECT_FALSE(std::filesystem::exists(wallet_ + "-journal"));
}

TEST_F(Safety, AJournalOfAnotherWalletIsKeptAsideAndTheWalletOpensAsItIs) {
  PutTornWallet();
  const std::string journal = ReadFile(wallet_ + "-journal");
  std::filesystem::remove(wallet_);
  CreateWallet();  // a new wallet where the old one stood
  const std::string mine = ReadFile(wallet_);
  WriteFile(wallet_ + "-journal", journal);
  CliResult r = Run({"add-category", wallet_, "--name", "Mine"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.err.find("was kept as"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(wallet_ + "-journal-kept"), journal);
  EXPECT_EQ(Run({"ls", wallet_}).rc, 0);
  EXPECT_NE(ReadFile(wallet_).size(), 0u);
  EXPECT_NE(ReadFile(wallet_), mine);  // the category was added to it
}

TEST_F(Safety, WrongPasswordsCountAcrossRunsAndStartTheLockout) {
  CreateWallet();
  const uint32_t cat = AddCategory("Vault", true);
  const uint32_t card = AddCard(cat, "Gold", {"--set", "502=4111"}, "secret\n");
  std::string b = ReadFile(wallet_);
  b[648 + 12] = 1;  // lockout on
  b[648 + 16] = 3;  // after three wrong passwords
  WriteFile(wallet_, b);
  ExpectOneLineError(RunPw({"show", wallet_, std::to_string(card)}, "wrong\n"), "wrong password");
  ExpectOneLineError(RunPw({"show", wallet_, std::to_string(card)}, "wrong\n"), "wrong password");
  // A right one in between ends the count.
  EXPECT_EQ(RunPw({"edit-card", wallet_, std::to_string(card), "--notes", "n"}, "secret\n").rc, 0);
  for (int i = 0; i < 2; ++i) {
    const CliResult r = RunPw({"show", wallet_, std::to_string(card)}, "wrong\n");
    ExpectOneLineError(r, "wrong password");
    EXPECT_EQ(r.err.find("locked out"), std::string::npos) << r.err;
  }
  const CliResult third = RunPw({"show", wallet_, std::to_string(card)}, "wrong\n");
  ExpectOneLineError(third, "locked out until");
  // Now even the right password is refused, and the program sees the lockout too.
  ExpectOneLineError(RunPw({"show", wallet_, std::to_string(card)}, "secret\n"), "locked out until");
  EXPECT_EQ(ReadFile(wallet_)[648 + 36], 1) << "lockedOut on file";
}

TEST_F(Safety, AOneMinuteLockoutTakesEffectAndNamesItsEnd) {
  CreateWallet();
  const uint32_t card = AddCard(AddCategory("Vault", true), "Gold", {"--set", "502=4111"}, "secret\n");
  ASSERT_EQ(RunPw({"set", wallet_, "--lockout", "on", "--max-failed", "1", "--lockout-minutes", "1"}, "secret\n").rc,
            0);
  const CliResult r = RunPw({"show", wallet_, std::to_string(card)}, "wrong\n");
  ExpectOneLineError(r, "locked out until 20");  // a real year, not the zeros of no date
  ExpectOneLineError(RunPw({"show", wallet_, std::to_string(card)}, "secret\n"), "locked out until 20");
}

TEST_F(Safety, APasswordBesideAReaderIsNotAnsweredUntilItCanBeCounted) {
  CreateWallet();
  const uint32_t card = AddCard(AddCategory("Vault", true), "Gold", {"--set", "502=4111"}, "secret\n");
  ASSERT_EQ(RunPw({"set", wallet_, "--lockout", "on", "--max-failed", "2"}, "secret\n").rc, 0);
  const std::vector<std::string> show = {"show", wallet_, std::to_string(card)};
  {
    // Another run holds the wallet open for reading, waiting at its prompt.
    auto reader = sb::HostFileSystem().Open(std::u16string(wallet_.begin(), wallet_.end()), sb::OpenMode::kReadShared);
    ASSERT_NE(reader, nullptr);
    for (const char* password : {"wrong\n", "secret\n"}) {
      const CliResult r = RunPw(show, password);
      ExpectOneLineError(r, "the wallet is busy");
      EXPECT_EQ(r.rc, 1);  // failed, neither right nor wrong
      EXPECT_EQ(r.err.find("wrong password"), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
  // Neither counted: the first wrong one now is the first of two.
  const CliResult first = RunPw(show, "wrong\n");
  ExpectOneLineError(first, "wrong password");
  EXPECT_EQ(first.rc, 4);
  EXPECT_EQ(first.err.find("locked out"), std::string::npos) << first.err;
  EXPECT_EQ(RunPw(show, "secret\n").rc, 0);  // and a right one ends the count
  ExpectOneLineError(RunPw(show, "wrong\n"), "wrong password");
  const CliResult locked = RunPw(show, "wrong\n");
  ExpectOneLineError(locked, "locked out until");
  EXPECT_EQ(locked.rc, 4);
}

TEST_F(Safety, AValueIsMaskedWhenAnyFieldOfItsKeyIsHidden) {
  const std::string forms = Path("twice.ccd");
  WriteFile(forms,
            "<HalcyonForgeSafebinderCustomForms.1>\r\n<MyForm>\r\nTwice\r\n1001\r\n1\r\n"
            "2001 SBF_DEFAULT Shown\r\n2001 SBF_PIN Secret\r\n<EndForm>\r\n");
  CreateWallet();
  const uint32_t cat = AddCategory("Shops");
  CliResult r = Run({"add-card", wallet_, "--category", std::to_string(cat), "--type", "1001", "--name", "Deli",
                     "--set", "2001=777", "--forms", forms});
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::string id = std::to_string(std::stoul(r.out));
  r = Run({"show", wallet_, id, "--forms", forms});
  EXPECT_EQ(r.out.find("777"), std::string::npos) << r.out;
  r = Run({"show", wallet_, id, "--forms", forms, "--json"});
  EXPECT_EQ(r.out.find("777"), std::string::npos) << r.out;
  EXPECT_NE(Run({"show", wallet_, id, "--forms", forms, "--reveal"}).out.find("777"), std::string::npos);
}

TEST_F(Safety, AHiddenValueCanBeGivenOutsideTheCommandLine) {
  CreateWallet();
  const uint32_t cat = AddCategory("Vault", true);
  CliResult r = RunPw({"add-card", wallet_, "--category", std::to_string(cat), "--type", "500", "--name", "Gold",
                       "--ask", "502"},
                      "4111\nsecret\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  r = RunPw({"show", wallet_, r.out.substr(0, r.out.size() - 1), "--field", "502", "--reveal"}, "secret\n");
  EXPECT_EQ(r.out, "4111\n") << r.err;
}

TEST_F(Safety, OpenFailuresNameTheirCauseAndFifosAreNeverWaitedOn) {
  const std::string fifo = Path("pipe.wal");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ExpectOneLineError(Run({"ls", fifo}), "not a regular file");
  ExpectOneLineError(Run({"check", fifo}), "not a regular file");
  ExpectOneLineError(Run({"forms", fifo}), "pipe.wal");
  ExpectOneLineError(Run({"ls", Path("none.wal")}), "no such file");
  ExpectOneLineError(Run({"ls", dir_.string()}), "not a regular file");
}

TEST_F(Safety, OutputThatCannotBeWrittenFails) {
  CreateWallet();
  AddCategory("Shops");
  std::istringstream in;
  std::ostream full(nullptr);  // every write fails, as on a full disk
  std::ostringstream err;
  EXPECT_EQ(sb::cli::RunCli({"ls", wallet_, "--json"}, in, full, err, host_), 1);
  EXPECT_NE(err.str().find("cannot write the output"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace sbtest
