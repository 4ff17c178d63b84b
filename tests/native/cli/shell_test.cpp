// shell: one password for a session of commands without the wallet
// argument, a history without values, and the idle lock that asks again.
#include "cli_harness.h"

namespace sbtest {
namespace {

class Shell : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    CreateWallet();
    const uint32_t vault = AddCategory("Vault", true);
    AddCard(vault, "Visa", {"--set", "503=9876"}, "secret\n");
    host_.nowMs = [] { return int64_t(0); };
    host_.waitForInput = [this](int ms) {
      waits_.push_back(ms);
      return waits_.size() != timeOutAt_;
    };
  }
  CliResult Session(const std::string& input, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"shell", wallet_, "--password-stdin"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args, input);
  }
  std::vector<int> waits_;
  size_t timeOutAt_ = 0;  // which wait runs out (1 = the first); 0 none
};

TEST_F(Shell, CommandsRunWithoutTheWalletAndThePasswordOnce) {
  CliResult r = Session(
      "secret\n"
      "ls\n"
      "show Vault/Visa --field PIN --reveal\n"
      "edit-card 'Vault/Visa' --set \"PIN=5555\" --notes 'my notes'\n"
      "show Vault/Visa --field 503 --reveal\n"
      "history\n"
      "exit\n"
      "ls\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("Vault  (protected)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("9876\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("5555\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Vault  (protected)"), r.out.rfind("Vault  (protected)")) << "nothing runs after exit";
  // The history keeps the commands, never the values given to them.
  const std::string history = r.out.substr(r.out.find("1  ls"));
  EXPECT_NE(history.find("3  edit-card Vault/Visa --set PIN=***** --notes *****"), std::string::npos) << history;
  EXPECT_EQ(history.find("5555"), std::string::npos) << history;
  EXPECT_EQ(history.find("my notes"), std::string::npos) << history;
  // The wallet's own idle minutes (20 for a new wallet) bound each wait.
  ASSERT_FALSE(waits_.empty());
  EXPECT_EQ(waits_[0], 20 * 60000);
}

TEST_F(Shell, AfterTheIdleTimeThePasswordIsAskedAgain) {
  timeOutAt_ = 2;  // the wait before the second command runs out
  CliResult r = Session(
      "secret\n"
      "ls\n"
      "show Vault/Visa --field PIN --reveal\n"
      "wrong\n"
      "show Vault/Visa --field PIN --reveal\n"
      "secret\n"
      "exit\n",
      {"--idle", "1"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(waits_[0], 60000);
  EXPECT_NE(r.err.find("locked after 1 minute without a command"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("wrong password"), std::string::npos) << r.err;
  // The wrong password ran nothing; the right one ran the command it came with.
  EXPECT_EQ(r.out.find("9876"), r.out.rfind("9876")) << r.out;
  EXPECT_NE(r.out.find("9876"), std::string::npos) << r.out;

  // --idle 0: no lock, no wait.
  waits_.clear();
  r = Session("secret\nls\nexit\n", {"--idle", "0"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_TRUE(waits_.empty());
}

TEST_F(Shell, RefusalsKeepTheSessionGoing) {
  EXPECT_EQ(Session("wrong\nls\n").rc, 4);
  EXPECT_EQ(Run({"shell", wallet_, "--idle", "soon"}).rc, 2);
  CliResult r = Session(
      "secret\n"
      "create other.wal\n"
      "show 'Vault/Visa\n"
      "frobnicate\n"
      "show Vault/Nothing\n"
      "ls\n");
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.err.find("create is not for use inside the shell"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not closed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("unknown command frobnicate"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("no card \"Vault/Nothing\""), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Vault  (protected)"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace sbtest
