// Beaming on a shared machine, tried by a second local account: a test user
// made and removed here (the tests run as root; without root or useradd they
// are skipped with a message). The other account plants a meeting folder and
// peer files, squats the port of a receiver that died, connects straight to
// a receiver, and floods it; each case shows nothing sent, nothing stored
// and a clear outcome, and a beam between programs of one user still works.
// FIFO and link peer files need no second account.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "beam/event_queue.h"
#include "beam/loopback.h"
#include "beam/posix/loopback_posix.h"
#include "beam/protocol.h"
#include "res/resource.h"
#include "store/bytes.h"
#include "store/md5.h"

namespace sb {
namespace {

const std::string kService = kBeamServiceName;
bool Plenty(uint64_t* b) {
  *b = 1ull << 40;
  return true;
}
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The other account, made once for the suite.
struct OtherAccount {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string skip;  // why the tests cannot run, when they cannot
};
OtherAccount g_other;

bool HaveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `body` in a child process as the other account; the child's exit
// status is body's result. The pipe lets the parent read what it reports.
struct AsOther {
  pid_t pid = -1;
  int report = -1;  // the parent's end: what the child writes
  explicit AsOther(const std::function<int(int reportFd)>& body) {
    int p[2];
    if (pipe(p) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(p[0]);
      rlimit r{4096, 4096};
      setrlimit(RLIMIT_NOFILE, &r);
      if (setgroups(0, nullptr) != 0 || setgid(g_other.gid) != 0 || setuid(g_other.uid) != 0) _exit(99);
      _exit(body(p[1]));
    }
    close(p[1]);
    report = p[0];
  }
  // Reads one line the child reports (empty when it ended or took too long).
  std::string ReadLine(int ms = 10000) {
    std::string line;
    char c;
    pollfd p{report, POLLIN, 0};
    while (poll(&p, 1, ms) > 0 && read(report, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  int Wait() {
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~AsOther() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      Wait();
    }
    if (report >= 0) close(report);
  }
};

void Report(int fd, const std::string& line) {
  std::string l = line + "\n";
  (void)!write(fd, l.data(), l.size());
}

// A loopback listener of the child's own on `port` (0: any): it reports
// its port, then, after `ms`, the most bytes any one connection sent.
int Squat(int port, int ms, int report) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) return 2;
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  Report(report, std::to_string(ntohs(a.sin_port)));
  size_t most = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  pollfd p{fd, POLLIN, 0};
  while (std::chrono::steady_clock::now() < end) {
    if (poll(&p, 1, 50) <= 0) continue;
    int c = accept(fd, nullptr, nullptr);
    pollfd q{c, POLLIN, 0};
    char buf[4096];
    size_t got = 0;
    while (poll(&q, 1, 300) > 0) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    most = std::max(most, got);
    close(c);
  }
  Report(report, std::to_string(most));
  return 0;
}

struct Result {
  int rc;
  std::string out;
};

class OtherAccountTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) {
      g_other.skip = "not root: no second account can be made";
      return;
    }
    if (!HaveTool("useradd") || !HaveTool("userdel")) {
      g_other.skip = "useradd or userdel is missing";
      return;
    }
    g_other.name = "sbbeam" + std::to_string(getpid() % 100000);
    std::system(("userdel " + g_other.name + " >/dev/null 2>&1").c_str());
    if (std::system(("useradd -M -N -s /usr/sbin/nologin " + g_other.name + " >/dev/null 2>&1").c_str()) != 0) {
      g_other.skip = "useradd failed";
      return;
    }
    passwd* pw = getpwnam(g_other.name.c_str());
    if (!pw) {
      g_other.skip = "the new account cannot be found";
      return;
    }
    g_other.uid = pw->pw_uid;
    g_other.gid = pw->pw_gid;
  }
  static void TearDownTestSuite() {
    if (!g_other.name.empty()) std::system(("userdel " + g_other.name + " >/dev/null 2>&1").c_str());
  }

  void SetUp() override {
    char t[] = "/tmp/sb-other-account-XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    dir_ = t;
    chmod(dir_.c_str(), 0755);  // the other account may look in, not write
    meet_ = dir_ + "/meet";
    sender_ = {meet_, 0x11, "alpha"};
    receiver_ = {meet_, 0x22, "beta"};
    options_.discoveryQueries = 10;
    options_.discoveryIntervalMs = 20;
    options_.answerSteps = 20;
    options_.answerStepMs = 100;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // One command-line run in the test folder on its meeting folder.
  Result Cli(const std::string& args, const std::string& env = "") {
    std::string cmd = "cd '" + dir_ + "' && SAFEBINDER_PASSWORD=pw SAFEBINDER_IRDA_DIR='" + meet_ + "' " + env +
                      " '" SB_CLI "' " + args + " 2>&1";
    Result r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 256> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int status = pclose(p);
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r;
  }
  // Two wallets with a protected category each and a card to send.
  void MakeWallets() {
    ASSERT_EQ(Cli("create a.wal").rc, 0);
    ASSERT_EQ(Cli("create b.wal").rc, 0);
    from_ = Cli("add-category a.wal --name Bank --protected").out;
    to_ = Cli("add-category b.wal --name Inbox --protected").out;
    card_ = Cli("add-card a.wal --category " + from_ + " --type 500 --name Visa --notes 'PIN 4711'").out;
    ASSERT_FALSE(card_.empty());
  }
  bool NeedOther() {
    if (g_other.skip.empty()) return true;
    std::fprintf(stderr, "skipped: %s\n", g_other.skip.c_str());
    return false;
  }
  void MakeMeeting() {
    std::string err;
    ASSERT_TRUE(PrepareMeetingFolder(meet_, &err)) << err;
  }
  std::string WriteInput(size_t size) {
    std::string p = dir_ + "/in";
    std::ofstream f(p, std::ios::binary);
    for (size_t i = 0; i < size; ++i) f.put(static_cast<char>(i * 13));
    return p;
  }
  // A send from this account's own sender: its first line.
  int SendOnce(const std::string& in, SendOptions options) {
    QueueBeamHost host;
    PosixConnector connector(sender_, kService);
    SendTransfer send(host, connector, HostFileSystem(), U16(in), options);
    EXPECT_TRUE(host.RunSend(send, 20000));
    if (host.LineAt(1).codedEvent) ADD_FAILURE() << "ended with code " << host.LineAt(1).codedEvent;
    return send.Confirmed() ? IDS_BEAM_SENT : host.LineAt(1).stringId;
  }

  std::string dir_, meet_, from_, to_, card_;
  LoopbackDevice sender_, receiver_;
  SendOptions options_;
};

// The folder made first by the other account, open to all, with its peer
// file: refused with a message; its listener gets nothing.
TEST_F(OtherAccountTest, AMeetingFolderOfAnotherAccountIsRefused) {
  if (!NeedOther()) GTEST_SKIP() << g_other.skip;
  MakeWallets();
  chmod(dir_.c_str(), 01777);  // as /tmp is
  AsOther other([&](int report) {
    mkdir(meet_.c_str(), 0777);
    chmod(meet_.c_str(), 0777);
    return Squat(0, 3000, report);
  });
  const std::string port = other.ReadLine();
  ASSERT_FALSE(port.empty());
  std::ofstream(meet_ + "/" + PeerFileName(0x66, kService)) << PeerFileLine(std::stoi(port), LoopbackKey{}, "them");
  chown((meet_ + "/" + PeerFileName(0x66, kService)).c_str(), g_other.uid, g_other.gid);
  std::string err;
  EXPECT_FALSE(PrepareMeetingFolder(meet_, &err));
  EXPECT_NE(err.find("belongs to another user"), std::string::npos) << err;
  // The command line says so and sends nothing.
  Result sent = Cli("beam send a.wal " + card_ + " --timeout 5", "SAFEBINDER_IRDA_ID=17");
  EXPECT_EQ(sent.rc, 1);
  EXPECT_NE(sent.out.find("belongs to another user"), std::string::npos) << sent.out;
  EXPECT_EQ(other.ReadLine(), "0") << "nothing reached the other account";
}

// A folder of ours that was once open: peer files inside that another
// account owns, or that others may write, are not devices; their listener
// gets nothing.
TEST_F(OtherAccountTest, PlantedPeerFilesAreSkipped) {
  if (!NeedOther()) GTEST_SKIP() << g_other.skip;
  MakeMeeting();
  AsOther other([&](int report) { return Squat(0, 2000, report); });
  const std::string port = other.ReadLine();
  ASSERT_FALSE(port.empty());
  const std::string theirs = meet_ + "/" + PeerFileName(0x66, kService);
  const std::string open = meet_ + "/" + PeerFileName(0x67, kService);
  for (const std::string& f : {theirs, open})
    std::ofstream(f) << PeerFileLine(std::stoi(port), LoopbackKey{}, "them");
  chown(theirs.c_str(), g_other.uid, g_other.gid);
  chmod(open.c_str(), 0666);
  EXPECT_TRUE(DiscoverLoopbackPeers(sender_, kService).empty());
  EXPECT_EQ(SendOnce(WriteInput(500), options_), IDS_BEAM_NO_DEVICE);
  EXPECT_EQ(other.ReadLine(), "0") << "nothing reached the other account";
}

// A receiver killed without removing its peer file; the other account binds
// the port it names. Discovery and connect both find that the port does not
// prove itself: the squatter gets the hello's nonce and nothing of the card.
TEST_F(OtherAccountTest, AStalePeerFileWithASquattedPortGetsNothing) {
  if (!NeedOther()) GTEST_SKIP() << g_other.skip;
  MakeMeeting();
  std::string line;
  int stalePort = 0;
  {
    PosixListener l(receiver_, kService);
    ListenStep step;
    int error;
    ASSERT_TRUE(l.Open(&step, &error));
    std::ifstream f(l.PeerFile());
    std::getline(f, line);
    line += "\n";
    LoopbackKey key;
    std::string name;
    ASSERT_TRUE(ParsePeerFileLine(line, &stalePort, &key, &name));
  }  // the listener goes; its file is written back as a kill leaves it
  const std::string stale = meet_ + "/" + PeerFileName(0x22, kService);
  std::ofstream(stale) << line;
  chmod(stale.c_str(), 0600);
  AsOther other([&](int report) { return Squat(stalePort, 9000, report); });
  ASSERT_EQ(other.ReadLine(), std::to_string(stalePort));
  EXPECT_TRUE(DiscoverLoopbackPeers(sender_, kService).empty());
  PosixConnector c(sender_, kService);
  int error = 0;
  ASSERT_TRUE(c.Open(&error));
  EXPECT_FALSE(c.Connect(0x22, &error)) << "connected to a port that does not know the key";
  EXPECT_EQ(error, 10061);
  const std::string got = other.ReadLine();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(std::stoul(got), kLoopbackHelloSize) << "more than a hello reached the squatter";
}

// A receiving transfer of this account, run on a thread.
struct ReceiveRun {
  QueueBeamHost host;
  std::unique_ptr<PosixListener> listener;
  std::unique_ptr<ReceiveTransfer> transfer;
  std::thread thread;
  bool ran = false;
  void Start(const LoopbackDevice& d, const std::string& out) {
    listener.reset(new PosixListener(d, kService));
    transfer.reset(new ReceiveTransfer(host, *listener, HostFileSystem(), U16(out), Plenty));
    thread = std::thread([this] { ran = host.RunReceive(*transfer, 20000); });
  }
  int Port() {
    for (int i = 0; i < 500; ++i) {
      std::ifstream f(listener->PeerFile());
      std::string line, name;
      int port;
      LoopbackKey key;
      if (std::getline(f, line) && ParsePeerFileLine(line + "\n", &port, &key, &name)) return port;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  void Wait() {
    if (thread.joinable()) thread.join();
  }
};

std::vector<uint8_t> Read(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The other account connects straight to a waiting receiver (its port is
// in /proc/net/tcp) and sends a whole beam: it is dropped unanswered, and
// the same user's card that follows is the one stored.
TEST_F(OtherAccountTest, AStrangersConnectionToAReceiverIsDropped) {
  if (!NeedOther()) GTEST_SKIP() << g_other.skip;
  MakeMeeting();
  const std::string out = dir_ + "/out";
  ReceiveRun r;
  r.Start(receiver_, out);
  const int port = r.Port();
  ASSERT_NE(port, 0);
  AsOther other([&](int report) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 2;
    std::vector<uint8_t> content(1000, 'E');
    BeamHeader h;
    h.fileSize = 1000;
    Md5Digest(content.data(), content.size(), h.digest);
    std::vector<uint8_t> beam(kBeamHeaderSize);
    EncodeBeamHeader(h, beam.data());
    beam.insert(beam.end(), content.begin(), content.end());
    send(fd, beam.data(), beam.size(), MSG_NOSIGNAL);
    size_t answered = 0;
    pollfd p{fd, POLLIN, 0};
    char b[64];
    while (poll(&p, 1, 3000) > 0) {
      ssize_t n = recv(fd, b, sizeof b, 0);
      if (n <= 0) break;
      answered += static_cast<size_t>(n);
    }
    Report(report, std::to_string(answered));
    return 0;
  });
  EXPECT_EQ(other.ReadLine(), "0") << "the receiver answered a stranger";
  EXPECT_NE(access(out.c_str(), F_OK), 0) << "the stranger's card was taken in";
  const std::string in = WriteInput(3000);
  options_.discoveryQueries = 100;
  EXPECT_EQ(SendOnce(in, options_), IDS_BEAM_SENT);
  r.Wait();
  EXPECT_TRUE(r.transfer->Verified());
  EXPECT_EQ(Read(out), Read(in));
}

// About a thousand idle connections from the other account: the receiver
// holds a few, closes the rest at once and goes on waiting; the same user's
// card gets through once the held ones have run out of time.
TEST_F(OtherAccountTest, AFloodOfConnectionsDoesNotEndAReceiver) {
  if (!NeedOther()) GTEST_SKIP() << g_other.skip;
  MakeMeeting();
  const std::string out = dir_ + "/out";
  ReceiveRun r;
  r.Start(receiver_, out);
  const int port = r.Port();
  ASSERT_NE(port, 0);
  AsOther other([&](int report) {
    std::vector<int> fds;
    for (int i = 0; i < 1000; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fds.push_back(fd);
    }
    Report(report, "flooding");
    sleep(30);  // held idle until the test ends it
    return 0;
  });
  ASSERT_EQ(other.ReadLine(), "flooding");
  const std::string in = WriteInput(3000);
  options_.discoveryQueries = 300;  // six seconds: the held ones time out in two
  EXPECT_EQ(SendOnce(in, options_), IDS_BEAM_SENT);
  r.Wait();
  EXPECT_TRUE(r.transfer->Verified()) << r.host.LineAt(1).codedEvent << " " << r.host.LineAt(1).stringId;
  EXPECT_EQ(Read(out), Read(in));
}

// The other account takes the shared name in the temporary folder first:
// the default folder is the user's own, so two programs of this user still
// beam, both ways.
TEST_F(OtherAccountTest, AnotherAccountCannotBlockTheDefaultFolder) {
  if (!NeedOther()) GTEST_SKIP() << g_other.skip;
  MakeWallets();
  chmod(dir_.c_str(), 01777);
  AsOther other([&](int) {
    mkdir((dir_ + "/safebinder-irda").c_str(), 0700);
    mkdir((dir_ + "/safebinder-irda-" + std::to_string(g_other.uid)).c_str(), 0700);
    return 0;
  });
  ASSERT_EQ(other.Wait(), 0);
  const std::string env = "SAFEBINDER_IRDA_DIR= XDG_RUNTIME_DIR= TMPDIR='" + dir_ + "' ";
  for (int round = 0; round < 2; ++round) {
    auto receiver = std::async(std::launch::async, [&] {
      return Cli("beam receive b.wal " + to_ + " --timeout 30", env + "SAFEBINDER_IRDA_ID=0x22");
    });
    Result sent = Cli("beam send a.wal " + card_ + " --timeout 30", env + "SAFEBINDER_IRDA_ID=17");
    Result got = receiver.get();
    EXPECT_EQ(sent.rc, 0) << sent.out;
    EXPECT_EQ(got.rc, 0) << got.out;
    // Back the other way: the card just stored goes to the first wallet.
    std::string back = got.out.substr(got.out.find("received card ") + 14);
    back = back.substr(0, back.find(' '));
    std::swap(from_, to_);
    std::rename((dir_ + "/a.wal").c_str(), (dir_ + "/c.wal").c_str());
    std::rename((dir_ + "/b.wal").c_str(), (dir_ + "/a.wal").c_str());
    std::rename((dir_ + "/c.wal").c_str(), (dir_ + "/b.wal").c_str());
    card_ = back;
  }
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/safebinder-irda-" + std::to_string(geteuid())).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
}

// A FIFO, a link and a folder named like peer files are skipped without
// being opened: discovery does not hang and finds no device.
TEST_F(OtherAccountTest, FifoLinkAndFolderPeerFilesAreSkipped) {
  MakeMeeting();
  std::string err;
  ASSERT_TRUE(PrepareMeetingFolder(dir_ + "/other", &err)) << err;
  PosixListener elsewhere(LoopbackDevice{dir_ + "/other", 0x55, "real"}, kService);
  ListenStep step;
  int error;
  ASSERT_TRUE(elsewhere.Open(&step, &error));
  ASSERT_EQ(mkfifo((meet_ + "/" + PeerFileName(0x33, kService)).c_str(), 0600), 0);
  ASSERT_EQ(symlink(elsewhere.PeerFile().c_str(), (meet_ + "/" + PeerFileName(0x44, kService)).c_str()), 0);
  ASSERT_EQ(mkdir((meet_ + "/" + PeerFileName(0x45, kService)).c_str(), 0700), 0);
  auto found = std::async(std::launch::async, [&] { return DiscoverLoopbackPeers(sender_, kService).size(); });
  ASSERT_EQ(found.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "discovery hangs";
  EXPECT_EQ(found.get(), 0u);
  PosixConnector c(sender_, kService);
  ASSERT_TRUE(c.Open(&error));
  auto connected = std::async(std::launch::async, [&] { return c.Connect(0x33, &error); });
  ASSERT_EQ(connected.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "connect hangs";
  EXPECT_FALSE(connected.get());
}

}  // namespace
}  // namespace sb
