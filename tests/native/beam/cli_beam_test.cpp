// safebinder-cli beam send and beam receive as two processes on a private
// meeting folder: the card arrives whole, encrypted in a protected category,
// under a new id; a refusal and a missing device end with exit 1; a card
// whose data is not a card's is not stored.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "beam/loopback.h"
#include "beam/posix/loopback_posix.h"
#include "beam/protocol.h"
#include "store/bytes.h"
#include "store/md5.h"
#include "store/records.h"

namespace {

using namespace sb;

// rc is the exit status, or -1 when the command could not be started or did not exit by itself.
// out holds standard output and standard error together, without the newlines at the end.
struct Result {
  int rc;
  std::string out;
};

// Gives each test a fresh folder with two wallets, each with a protected category. from_, to_ and
// card_ keep the ids as the commands printed them, ready to be pasted into later command lines.
class CliBeam : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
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
    // The shell runs this line, so quotes inside args group words. The meeting folder lies in the
    // test's own folder, which keeps tests that run side by side from finding each other's
    // devices. env comes after the defaults, so it can add to them or override them.
    std::string cmd = "cd '" + dir_ + "' && SAFEBINDER_PASSWORD=pw SAFEBINDER_IRDA_DIR='" + dir_ + "/meet' " + env +
                      " '" SB_CLI "' " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    Result r{-1, ""};
    if (!p) return r;
    std::array<char, 256> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    // The pipe is read to its end first; closing it earlier could cut off a command that is still
    // writing.
    int status = pclose(p);
    // A command killed by a signal gives -1, which matches none of the codes the tests expect.
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r;
  }

  std::string dir_, from_, to_, card_;
};

TEST_F(CliBeam, CardAndCategoryByNameAndTheNewIdAlone) {
  // The launch policy matters: a deferred task would not start until get(), after the sender had
  // already given up. The two device ids must differ, because a device skips a peer file with its
  // own id.
  auto receiver = std::async(std::launch::async, [&] {
    return Run("beam receive b.wal Inbox --timeout 30", "SAFEBINDER_IRDA_ID=0x22");
  });
  Result sent = Run("beam send a.wal 'Bank/Visa card' --timeout 30", "SAFEBINDER_IRDA_ID=17");
  // Waits for the receiving process to exit, so b.wal is no longer being written when it is read
  // below.
  Result got = receiver.get();
  EXPECT_EQ(sent.rc, 0) << sent.out;
  ASSERT_EQ(got.rc, 0) << got.out;
  // One line is the id alone, as add-card prints it (the others are standard error's); show takes it.
  std::istringstream lines(got.out);
  std::vector<std::string> ids;
  for (std::string line; std::getline(lines, line);) {
    // Keeps lines made of digits alone; the "received card" line has letters and drops out.
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) ids.push_back(line);
  }
  ASSERT_EQ(ids.size(), 1u) << got.out;
  EXPECT_NE(got.out.find("received card " + ids[0] + " \"Visa card\" into category " + to_ + " \"Inbox\""),
            std::string::npos)
      << got.out;
  EXPECT_NE(Run("show b.wal " + ids[0]).out.find("Visa card"), std::string::npos);
  EXPECT_NE(Run("beam send a.wal --help").out.find("--timeout"), std::string::npos);
  // A card that cannot be found exits with 3, apart from the 1 of a failed transfer.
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
  // "received card" has 13 characters and a space follows, so 14 lands on the id, which runs to
  // the next space: "received card 7 ..." gives "7".
  std::string id = got.out.substr(got.out.find("received card") + 14);
  id = id.substr(0, id.find(' '));
  EXPECT_NE(id, card_) << "a new id in the receiving wallet";
  Result show = Run("show b.wal " + id);
  EXPECT_NE(show.out.find("PIN 4711"), std::string::npos) << show.out;
  // Stored encrypted: the wallet's bytes hold no plain notes.
  std::ifstream f(dir_ + "/b.wal", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // This is "PIN 4" in UTF-16, low byte first. The length 10 is needed because the text contains
  // zero bytes, and the zero before the 4 is written as three octal digits so that the 4 stays a
  // character of its own.
  EXPECT_EQ(bytes.find(std::string("P\0I\0N\0 \0004\0", 10)), std::string::npos);
  struct stat st;
  // SetUp does not make this folder; the commands do, and only its owner may enter it.
  ASSERT_EQ(stat((dir_ + "/meet").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(CliBeam, RefusalsAndNoDeviceExitWithOne) {
  auto receiver = std::async(std::launch::async, [&] {
    // The small free-storage figure makes the receiver turn the card down, and both sides must
    // report that as a failure.
    return Run("beam receive b.wal " + to_ + " --timeout 30", "SAFEBINDER_IRDA_ID=0x22 SAFEBINDER_DEVICE_FREE=100");
  });
  Result sent = Run("beam send a.wal " + card_ + " --timeout 30", "SAFEBINDER_IRDA_ID=17");
  Result got = receiver.get();
  EXPECT_EQ(sent.rc, 1);
  EXPECT_NE(sent.out.find("not enough storage"), std::string::npos) << sent.out;
  EXPECT_EQ(got.rc, 1);
  EXPECT_NE(got.out.find("refused"), std::string::npos) << got.out;

  // The receiver has exited by now, so the search finds no device until its one second is over.
  Result none = Run("beam send a.wal " + card_ + " --timeout 1", "SAFEBINDER_IRDA_ID=17");
  EXPECT_EQ(none.rc, 1);
  EXPECT_NE(none.out.find("timed out"), std::string::npos) << none.out;
  Result bad = Run("beam receive b.wal 12345 --timeout 1");
  EXPECT_EQ(bad.rc, 3);
  EXPECT_NE(bad.out.find("no category"), std::string::npos) << bad.out;
}

// Sends `file` to the receiver with id 0x22 on `meet` as the contract and
// the beam protocol say; the receiver's last answer (0 when none came).
uint32_t HandSend(const std::string& meet, const SecureBytes& file) {
  std::string line, name;
  int port = 0;
  LoopbackKey key;
  // Waits up to 500 times 10 ms, about 5 seconds, for the receiver to publish its peer file. The
  // empty first line does not parse, so the loop gets going, and getline drops the newline that
  // the parser is given back. If no file comes, port stays 0 and the connect below is expected to
  // fail.
  for (int i = 0; i < 500 && !ParsePeerFileLine(line, &port, &key, &name); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream f(meet + "/" + PeerFileName(0x22, kBeamServiceName));
    if (std::getline(f, line)) line += "\n";
  }
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  uint32_t last = 0;
  // Reads exactly n bytes, since a stream may deliver an answer in parts. Four bytes are a reply
  // code and one byte is flow control. On a broken connection last keeps the answer before it.
  auto answer = [&](size_t n) {
    uint8_t b[4] = {};
    size_t got = 0;
    while (got < n) {
      ssize_t r = recv(fd, b + got, n - got, 0);
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    last = n == 4 ? GetU32(b) : b[0];
    return true;
  };
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ProveToListener(fd, key, 2000, true)) {
    BeamHeader h;
    h.fileSize = static_cast<uint32_t>(file.size());
    // The digest is the right one for these bytes, so the transfer has no reason to fail and only
    // the card's content is left to be judged.
    Md5Digest(file.data(), file.size(), h.digest);
    uint8_t header[kBeamHeaderSize];
    EncodeBeamHeader(h, header);
    send(fd, header, sizeof header, MSG_NOSIGNAL);
    bool ok = answer(4) && last == BEAM_ACCEPTED;
    // Each piece waits for its answer before the next goes out: one byte after a piece with more
    // to follow, four after the last. A file of 5000 bytes goes as 2048, 2048 and 904, answered
    // with 1, 1 and 4 bytes.
    for (size_t at = 0; ok && at < file.size(); at += 2048) {
      size_t n = std::min<size_t>(2048, file.size() - at);
      send(fd, file.data() + at, n, MSG_NOSIGNAL);
      ok = answer(at + n < file.size() ? 1 : 4);
    }
  }
  close(fd);
  return last;
}

TEST_F(CliBeam, ACardWhoseDataIsNotItemsIsNotStored) {
  CardRecord r;
  r.tag = CARD_TAG;
  r.cardTypeKey = 500;
  SetFixedText(r.name, u"Noise");
  std::vector<uint8_t> noise(5000);
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
  // BuildBeamCardFile gets only a pointer to the noise, so its length has to be in the record.
  r.dataLength = static_cast<uint32_t>(noise.size());
  SecureBytes file;
  ASSERT_TRUE(BuildBeamCardFile(r, noise.data(), &file));
  auto receiver = std::async(std::launch::async, [&] {
    return Run("beam receive b.wal " + to_ + " --timeout 30", "SAFEBINDER_IRDA_ID=0x22");
  });
  // The last answer covers size and digest only. The items are judged after it, which is why the
  // sender sees success while the receiving command exits with 1.
  EXPECT_EQ(HandSend(dir_ + "/meet", file), BEAM_ACCEPTED) << "the transfer itself was whole";
  Result got = receiver.get();
  EXPECT_EQ(got.rc, 1) << got.out;
  EXPECT_EQ(Run("ls b.wal").out.find("Noise"), std::string::npos);
  // Turning the card down must also leave the wallet itself consistent.
  Result check = Run("check b.wal");
  EXPECT_EQ(check.rc, 0) << check.out;
}

}  // namespace
