// safebinder-cli beam send and beam receive as two processes on a private
// meeting folder: the card arrives whole, encrypted in a protected category,
// under a new id; a refusal and a missing device end with exit 1.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>

namespace {

struct Result {
  int rc;
  std::string out;
};

class CliBeam : public ::testing::Test {
 protected:
  void SetUp() override {
    char t[] = "/tmp/sb-cli-beam-XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    dir_ = t;
    ASSERT_EQ(Run("create a.wal").rc, 0);
    ASSERT_EQ(Run("create b.wal").rc, 0);
    from_ = Run("add-category a.wal --name Bank --protected").out;
    to_ = Run("add-category b.wal --name Inbox --protected").out;
    card_ = Run("add-card a.wal --category " + from_ + " --type 500 --name 'Visa card' --notes 'PIN 4711'").out;
    ASSERT_FALSE(card_.empty());
    // So that the ids of the two wallets differ.
    ASSERT_EQ(Run("add-card b.wal --category " + to_ + " --type 500 --name Other").rc, 0);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // One command in the test folder; `env` goes before it.
  Result Run(const std::string& args, const std::string& env = "") {
    std::string cmd = "cd '" + dir_ + "' && SAFEBINDER_PASSWORD=pw SAFEBINDER_IRDA_DIR='" + dir_ + "/meet' " + env +
                      " '" SB_CLI "' " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    Result r{-1, ""};
    if (!p) return r;
    std::array<char, 256> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int status = pclose(p);
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r;
  }

  std::string dir_, from_, to_, card_;
};

TEST_F(CliBeam, CardAndCategoryByNameAndTheNewIdAlone) {
  auto receiver = std::async(std::launch::async, [&] {
    return Run("beam receive b.wal Inbox --timeout 30", "SAFEBINDER_IRDA_ID=0x22");
  });
  Result sent = Run("beam send a.wal 'Bank/Visa card' --timeout 30", "SAFEBINDER_IRDA_ID=17");
  Result got = receiver.get();
  EXPECT_EQ(sent.rc, 0) << sent.out;
  ASSERT_EQ(got.rc, 0) << got.out;
  // One line is the id alone, as add-card prints it (the others are standard error's); show takes it.
  std::istringstream lines(got.out);
  std::vector<std::string> ids;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) ids.push_back(line);
  }
  ASSERT_EQ(ids.size(), 1u) << got.out;
  EXPECT_NE(got.out.find("received card " + ids[0] + " \"Visa card\" into category " + to_ + " \"Inbox\""),
            std::string::npos)
      << got.out;
  EXPECT_NE(Run("show b.wal " + ids[0]).out.find("Visa card"), std::string::npos);
  EXPECT_NE(Run("beam send a.wal --help").out.find("--timeout"), std::string::npos);
  EXPECT_EQ(Run("beam send a.wal Bank/Nothing --timeout 1").rc, 3);
}

TEST_F(CliBeam, ACardGoesFromOneWalletToAnother) {
  auto receiver = std::async(std::launch::async, [&] {
    return Run("beam receive b.wal " + to_ + " --timeout 30", "SAFEBINDER_IRDA_ID=0x22");
  });
  Result sent = Run("beam send a.wal " + card_ + " --timeout 30", "SAFEBINDER_IRDA_ID=17");
  Result got = receiver.get();
  EXPECT_EQ(sent.rc, 0) << sent.out;
  EXPECT_EQ(sent.out, "The card has been sent.");
  ASSERT_EQ(got.rc, 0) << got.out;
  EXPECT_NE(got.out.find("received card"), std::string::npos) << got.out;
  Result ls = Run("ls b.wal");
  EXPECT_NE(ls.out.find("Visa card"), std::string::npos) << ls.out;
  std::string id = got.out.substr(got.out.find("received card") + 14);
  id = id.substr(0, id.find(' '));
  EXPECT_NE(id, card_) << "a new id in the receiving wallet";
  Result show = Run("show b.wal " + id);
  EXPECT_NE(show.out.find("PIN 4711"), std::string::npos) << show.out;
  // Stored encrypted: the wallet's bytes hold no plain notes.
  std::ifstream f(dir_ + "/b.wal", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find(std::string("P\0I\0N\0 \0004\0", 10)), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/meet").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(CliBeam, RefusalsAndNoDeviceExitWithOne) {
  auto receiver = std::async(std::launch::async, [&] {
    return Run("beam receive b.wal " + to_ + " --timeout 30", "SAFEBINDER_IRDA_ID=0x22 SAFEBINDER_DEVICE_FREE=100");
  });
  Result sent = Run("beam send a.wal " + card_ + " --timeout 30", "SAFEBINDER_IRDA_ID=17");
  Result got = receiver.get();
  EXPECT_EQ(sent.rc, 1);
  EXPECT_NE(sent.out.find("not enough storage"), std::string::npos) << sent.out;
  EXPECT_EQ(got.rc, 1);
  EXPECT_NE(got.out.find("refused"), std::string::npos) << got.out;

  Result none = Run("beam send a.wal " + card_ + " --timeout 1", "SAFEBINDER_IRDA_ID=17");
  EXPECT_EQ(none.rc, 1);
  EXPECT_NE(none.out.find("timed out"), std::string::npos) << none.out;
  Result bad = Run("beam receive b.wal 12345 --timeout 1");
  EXPECT_EQ(bad.rc, 3);
  EXPECT_NE(bad.out.find("no category"), std::string::npos) << bad.out;
}

}  // namespace
