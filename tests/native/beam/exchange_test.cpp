// Whole transfers over the loopback contract (POSIX sockets): the two roles
// against each other, and each against a peer written here by hand from the
// contract, which answers or misbehaves as a table says.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "beam/event_queue.h"
#include "beam/events.h"
#include "beam/loopback.h"
#include "beam/posix/loopback_posix.h"
#include "beam/protocol.h"
#include "res/resource.h"
#include "store/bytes.h"
#include "store/md5.h"

namespace sb {
namespace {

const std::string kService = kBeamServiceName;
std::atomic<uint64_t> g_free{1ull << 40};
std::atomic<int> g_freeAsked{0};
bool TestFree(uint64_t* b) {
  *b = g_free.load();
  ++g_freeAsked;
  return true;
}

// Widens char by char without decoding, so it is right for ASCII text only. The paths built here
// are ASCII.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class Exchange : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char t[] = "/tmp/sb-beam-test-XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    dir_ = t;
    meet_ = dir_ + "/meet";
    std::string err;
    ASSERT_TRUE(PrepareMeetingFolder(meet_, &err)) << err;
    sender_ = {meet_, 0x11, "alpha"};
    receiver_ = {meet_, 0x22, "beta"};
    // Reset for each test, because the variable is global and a test that lowered it would
    // otherwise starve the ones after it.
    g_free = 1ull << 40;
    // With the 20 ms interval this allows about two seconds of looking, enough for a receiver that
    // is still starting on its own thread. The answer wait below is likewise 20 steps of 100 ms.
    options_.discoveryQueries = 100;
    options_.discoveryIntervalMs = 20;
    options_.answerSteps = 20;
    options_.answerStepMs = 100;
  }
  // Runs even when SetUp failed. If no folder was made, dir_ is empty and the command removes
  // nothing.
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string WriteFile(const std::string& name, size_t size) {
    std::string p = dir_ + "/" + name;
    std::ofstream f(p, std::ios::binary);
    // The i / 251 term keeps 2048-byte pieces from being alike: byte 0 is 0, while byte 2048 is
    // (14336 + 8) & 0xFF = 8. A lost, repeated or swapped piece therefore shows in the comparison.
    for (size_t i = 0; i < size; ++i) f.put(static_cast<char>((i * 7 + i / 251) & 0xFF));
    return p;
  }
  static std::vector<uint8_t> Read(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }
  // Files in the meeting folder and beside the output.
  std::vector<std::string> Files(const std::string& folder) {
    // A folder that cannot be opened gives an empty list, and names starting with a dot are left
    // out, which also drops the two directory links.
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
      closedir(d);
    }
    return out;
  }

  std::string dir_, meet_;
  LoopbackDevice sender_, receiver_;
  SendOptions options_;
};

// ---- The two roles together ----------------------------------------------------------

struct ReceiveRun {
  // The transfer is built over host and listener, so both are declared before it and outlive it on
  // destruction. Wait has to join the thread before any of them goes, as the thread uses all
  // three.
  QueueBeamHost host;
  std::unique_ptr<PosixListener> listener;
  std::unique_ptr<ReceiveTransfer> transfer;
  std::thread thread;
  // Written by the receiving thread without a lock, so it is read after Wait has joined that
  // thread.
  bool ran = false;
  void Start(const LoopbackDevice& d, const std::string& out, int timeoutMs = 20000) {
    listener.reset(new PosixListener(d, kService));
    transfer.reset(new ReceiveTransfer(host, *listener, HostFileSystem(), U16(out), TestFree));
    thread = std::thread([this, timeoutMs] { ran = host.RunReceive(*transfer, timeoutMs); });
  }
  void Wait() {
    if (thread.joinable()) thread.join();
  }
};

TEST_F(Exchange, FilesOfEverySizeArriveWhole) {
  // The sizes surround the piece limit: 2047 and 2048 fit one piece and need no go-ahead, 2049
  // needs one. 8192 is four full pieces, and 70001 is 34 full pieces plus 369 bytes.
  for (size_t size : {size_t(1), size_t(260), size_t(2047), size_t(2048), size_t(2049), size_t(8192),
                      size_t(70001)}) {
    std::string in = WriteFile("in", size), out = dir_ + "/out";
    ReceiveRun r;
    r.Start(receiver_, out);
    QueueBeamHost host;
    PosixConnector connector(sender_, kService);
    SendTransfer send(host, connector, HostFileSystem(), U16(in), options_);
    ASSERT_TRUE(host.RunSend(send, 20000)) << size;
    r.Wait();
    EXPECT_TRUE(send.Confirmed()) << size;
    EXPECT_EQ(host.LineAt(1).stringId, IDS_BEAM_SENT) << size;
    EXPECT_EQ(host.Beeps(true), 1);
    EXPECT_EQ(host.ProgressTotal(), size);
    EXPECT_TRUE(r.transfer->Verified()) << size;
    EXPECT_EQ(r.host.EndResult(), 1);
    EXPECT_EQ(Read(out), Read(in)) << size;
    // The run object is still in scope here, so the peer file was removed by the end of the
    // transfer and not by a destructor.
    EXPECT_TRUE(Files(meet_).empty()) << "the peer file goes with the listener";
    // Removed so that the next size cannot pass on the output of this one.
    std::remove(out.c_str());
  }
}

// Storage short from the start, and storage that ran short while the
// receiver waited: the receiver samples its free storage while it waits (a
// header is then answered without asking the device), and looks again.
TEST_F(Exchange, NoSpaceAtTheReceiverIsTheSendersRefusal) {
  for (bool whileWaiting : {false, true}) {
    SCOPED_TRACE(whileWaiting ? "ran short while it waited" : "short from the start");
    std::string in = WriteFile("in", 5000), out = dir_ + "/out";
    g_free = whileWaiting ? 1ull << 40 : 5000 + 9999;
    ReceiveRun r;
    r.Start(receiver_, out);
    if (whileWaiting) {
      while (DiscoverLoopbackPeers(sender_, kService).empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      g_free = 5000 + 9999;
      const int asked = g_freeAsked.load();
      for (int i = 0; i < 300 && g_freeAsked.load() == asked; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_GT(g_freeAsked.load(), asked) << "the waiting receiver did not look at its storage again";
    }
    QueueBeamHost host;
    PosixConnector connector(sender_, kService);
    SendTransfer send(host, connector, HostFileSystem(), U16(in), options_);
    ASSERT_TRUE(host.RunSend(send, 20000));
    r.Wait();
    EXPECT_EQ(host.LineAt(1).stringId, IDS_BEAM_REFUSED_SPACE);
    EXPECT_EQ(host.LineAt(2).stringId, IDS_BEAM_FAILED);
    EXPECT_EQ(host.Beeps(false), 1);
    EXPECT_EQ(r.host.NoSpaceSize(), 5000u);
    EXPECT_EQ(r.host.LineAt(1).stringId, IDS_BEAM_REFUSED_SPACE_SENT);
    EXPECT_EQ(r.host.LineAt(2).stringId, IDS_BEAM_RECEIVE_FAILED);
    EXPECT_FALSE(Exists(out));
  }
}

TEST_F(Exchange, NoDeviceEndsAfterTheDiscovery) {
  std::string in = WriteFile("in", 10);
  // Five queries 20 ms apart end the search after about 100 ms instead of two seconds.
  options_.discoveryQueries = 5;
  QueueBeamHost host;
  PosixConnector connector(sender_, kService);
  SendTransfer send(host, connector, HostFileSystem(), U16(in), options_);
  ASSERT_TRUE(host.RunSend(send, 20000));
  EXPECT_EQ(host.LineAt(1).stringId, IDS_BEAM_NO_DEVICE);
  EXPECT_EQ(host.LineAt(2).stringId, IDS_BEAM_FAILED);
  // One start covers the whole discovery, not one for each of the five queries.
  EXPECT_EQ(host.AnimationStarts(), 1);
}

TEST_F(Exchange, OwnAndDeadPeerFilesAreNotDevices) {
  // Our own id, a file whose port refuses, and names that are not ours.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  int deadPort = ntohs(a.sin_port);
  close(fd);  // nothing listens there now
  const LoopbackKey key{};
  std::ofstream(meet_ + "/" + PeerFileName(0x33, kService)) << PeerFileLine(deadPort, key, "dead");
  std::ofstream(meet_ + "/" + PeerFileName(0x11, kService)) << PeerFileLine(1, key, "me");
  std::ofstream(meet_ + "/00000044-../x.peer") << "port=1 name=x\n";
  std::ofstream(meet_ + "/zz") << "port=1 name=x\n";
  EXPECT_TRUE(DiscoverLoopbackPeers(sender_, kService).empty());
  PosixListener l(receiver_, kService);
  ListenStep step;
  int error;
  ASSERT_TRUE(l.Open(&step, &error));
  std::vector<LoopbackPeer> peers = DiscoverLoopbackPeers(sender_, kService);
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0].id, 0x22u);
  EXPECT_EQ(peers[0].name, "beta");
  // The probe is not a connection.
  ASSERT_TRUE(l.SetNonBlocking(&error));
  EXPECT_EQ(l.TryAccept(&error), 0);
}

// The lock on byte 1048576 of a peer file, as another open file sees it.
bool PeerFileLocked(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  // Byte ranges may be locked beyond the end of a file, so the lock works although the peer file
  // holds just one short line.
  l.l_start = 1 << 20;
  l.l_len = 1;
  // The query asks whether a write lock could be placed: the system sets l_type to F_UNLCK if so,
  // or else describes the lock in the way. Open-file-description locks conflict even within one
  // process, which lets this test see the listener's lock. A file that cannot be opened counts as
  // not locked.
  bool held = fd >= 0 && fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  if (fd >= 0) close(fd);
  return held;
}

TEST_F(Exchange, APeerFileIsLiveWithoutAProbeWhileItsListenerHoldsItsLock) {
  PosixListener l(receiver_, kService);
  ListenStep step;
  int error;
  ASSERT_TRUE(l.Open(&step, &error));
  EXPECT_TRUE(PeerFileLocked(l.PeerFile()));
  // A file whose port refuses is a device only while its lock is held
  // (a listener that died takes its lock with it).
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  const std::string dead = meet_ + "/" + PeerFileName(0x33, kService);
  std::ofstream(dead) << PeerFileLine(ntohs(a.sin_port), LoopbackKey{}, "gone");
  int lock = open(dead.c_str(), O_WRONLY);
  struct flock w {};
  w.l_type = F_WRLCK;
  w.l_whence = SEEK_SET;
  w.l_start = 1 << 20;
  w.l_len = 1;
  ASSERT_EQ(fcntl(lock, F_OFD_SETLK, &w), 0);
  EXPECT_EQ(DiscoverLoopbackPeers(sender_, kService).size(), 2u);
  close(lock);
  std::vector<LoopbackPeer> peers = DiscoverLoopbackPeers(sender_, kService);
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0].id, 0x22u);
  // Closing the listener removes its file and lets go of the lock.
  const std::string file = l.PeerFile();
  l.CloseListening();
  EXPECT_NE(access(file.c_str(), F_OK), 0);
  EXPECT_TRUE(DiscoverLoopbackPeers(sender_, kService).empty());
}

// A folder of ours that others may write is refused (what is in it may be
// theirs); one they may only read is narrowed; a link is refused.
TEST_F(Exchange, AMeetingFolderOpenToOthers) {
  const struct {
    mode_t mode;
    bool usable;
  } cases[] = {{0777, false}, {0730, false}, {0755, true}, {0700, true}};
  for (const auto& c : cases) {
    std::string f = dir_ + "/wide" + std::to_string(c.mode);
    mkdir(f.c_str(), 0700);
    chmod(f.c_str(), c.mode);
    std::string err;
    EXPECT_EQ(PrepareMeetingFolder(f, &err), c.usable) << std::oct << c.mode;
    struct stat st;
    stat(f.c_str(), &st);
    if (c.usable) EXPECT_EQ(st.st_mode & 0777, 0700u) << std::oct << c.mode;
    if (!c.usable) EXPECT_NE(err.find("writable by other users"), std::string::npos) << err;
  }
  std::string link = dir_ + "/link";
  symlink((dir_ + "/wide700").c_str(), link.c_str());
  std::string err;
  EXPECT_FALSE(PrepareMeetingFolder(link, &err));
}

TEST_F(Exchange, CancelWhileListeningLeavesNoFile) {
  std::string out = dir_ + "/out";
  std::ofstream(out) << "x";  // the platform creates the temporary file first
  ReceiveRun r;
  // The 300 ms limit stands in for the user's cancel: no sender ever comes, so RunReceive gives up
  // and returns false.
  r.Start(receiver_, out, 300);
  r.Wait();
  EXPECT_FALSE(r.ran);
  EXPECT_FALSE(Exists(out));
  EXPECT_TRUE(Files(meet_).empty());
}

// ---- The sender against a receiver written by hand -------------------------------------

// A receiver from the contract alone: publishes a peer file, accepts one
// connection, reads the header and then answers as `script` says.
struct HandReceiver {
  int listenFd = -1, conn = -1;
  std::string file;
  LoopbackKey key;
  std::thread thread;
  std::vector<uint8_t> got;  // everything after the header
  bool sentEarly = false;    // the sender sent before an answer was due
  HandReceiver(const LoopbackDevice& d) {
    listenFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listenFd, 8);
    socklen_t len = sizeof a;
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
    file = d.folder + "/" + PeerFileName(d.id, kService);
    RandomLoopbackBytes(key.bytes, sizeof key.bytes);
    std::ofstream(file + ".new") << PeerFileLine(ntohs(a.sin_port), key, d.name);
    std::rename((file + ".new").c_str(), file.c_str());
  }
  ~HandReceiver() {
    if (thread.joinable()) thread.join();
    std::remove(file.c_str());
    if (conn >= 0) close(conn);
    close(listenFd);
  }
  // Accepts a connection that proves itself (probes close after our step).
  void Accept() {
    for (;;) {
      conn = accept(listenFd, nullptr, nullptr);
      if (ProveToConnector(conn, key, 5000)) return;
      close(conn);
    }
  }
  bool ReadExact(uint8_t* p, size_t n) {
    size_t have = 0;
    while (have < n) {
      ssize_t r = recv(conn, p + have, n - have, 0);
      if (r <= 0) return false;
      have += static_cast<size_t>(r);
    }
    return true;
  }
  void SendU32(uint32_t v) {
    uint8_t b[4];
    PutU32(b, v);
    send(conn, b, 4, MSG_NOSIGNAL);
  }
  // Reads one piece of up to 2048 bytes and checks nothing more comes before
  // the answer.
  size_t ReadPiece(size_t left) {
    size_t want = left < 2048 ? left : 2048;
    std::vector<uint8_t> b(want);
    if (!ReadExact(b.data(), want)) return 0;
    got.insert(got.end(), b.begin(), b.end());
    pollfd p{conn, POLLIN, 0};
    if (poll(&p, 1, 30) > 0) sentEarly = true;
    return want;
  }
  // reply: the answer to the header; flow(i): the byte after piece i (or -1:
  // close); final: the last answer.
  void Run(uint32_t reply, std::function<int(int)> flow, uint32_t final, bool closeAfterHeader = false) {
    thread = std::thread([=] {
      Accept();
      uint8_t h[552];
      if (!ReadExact(h, sizeof h)) return;
      uint32_t size = GetU32(h + 4);
      if (closeAfterHeader) {
        shutdown(conn, SHUT_RDWR);
        return;
      }
      SendU32(reply);
      if (reply != BEAM_ACCEPTED) return;
      size_t left = size;
      for (int i = 0; left > 0; ++i) {
        size_t n = ReadPiece(left);
        if (n == 0) return;
        left -= n;
        if (left == 0) break;
        int b = flow(i);
        if (b < 0) {
          shutdown(conn, SHUT_RDWR);
          return;
        }
        uint8_t c = static_cast<uint8_t>(b);
        send(conn, &c, 1, MSG_NOSIGNAL);
        if (c != 'U') return;
      }
      SendU32(final);
    });
  }
};

TEST_F(Exchange, SenderAgainstReceiverAnswers) {
  auto ok = [](int) { return 'U'; };
  struct Case {
    const char* what;
    size_t size;
    uint32_t reply;
    std::function<int(int)> flow;
    uint32_t final;
    bool closeAfterHeader;
    int line1;
    int coded;
    bool confirmed;
  } cases[] = {
      {"one piece", 1000, BEAM_ACCEPTED, ok, BEAM_ACCEPTED, false, IDS_BEAM_SENT, 0, true},
      {"three pieces exactly", 6144, BEAM_ACCEPTED, ok, BEAM_ACCEPTED, false, IDS_BEAM_SENT, 0, true},
      {"no space", 1000, BEAM_NO_SPACE, ok, 0, false, IDS_BEAM_REFUSED_SPACE, 0, false},
      {"cannot create", 1000, BEAM_CANNOT_CREATE, ok, 0, false, IDS_BEAM_REFUSED_CREATE, 0, false},
      {"zero reply", 1000, 0, ok, 0, false, IDS_BEAM_REFUSED, 0, false},
      {"unknown reply", 1000, 0x12345678, ok, 0, false, IDS_BEAM_REFUSED_OTHER, 0, false},
      {"quote after a piece", 5000, BEAM_ACCEPTED, [](int) { return '"'; }, 0, false, IDS_BEAM_REFUSED, 0, false},
      {"other byte after the second piece", 7000, BEAM_ACCEPTED, [](int i) { return i == 1 ? 'V' : 'U'; }, 0,
       false, IDS_BEAM_REFUSED, 0, false},
      {"final answer not accepted", 3000, BEAM_ACCEPTED, ok, BEAM_NO_SPACE, false, IDS_BEAM_NOT_CONFIRMED, 0, false},
      {"closed after the header", 1000, 0, ok, 0, true, IDS_BEAM_CODED_FAILURE, 3010, false},
      {"closed after a piece", 5000, BEAM_ACCEPTED, [](int) { return -1; }, 0, false, IDS_BEAM_CODED_FAILURE, 3010,
       false},
  };
  // With the worker thread (the program) and without it (the command line).
  for (bool ownWorker : {true, false}) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + (ownWorker ? "" : ", no worker thread");
      std::string in = WriteFile("in", c.size);
      HandReceiver peer(receiver_);
      peer.Run(c.reply, c.flow, c.final, c.closeAfterHeader);
      QueueBeamHost host;
      PosixConnector connector(sender_, kService);
      SendOptions options = options_;
      options.ownWorker = ownWorker;
      SendTransfer send(host, connector, HostFileSystem(), U16(in), options);
      ASSERT_TRUE(host.RunSend(send, 20000)) << what;
      QueueBeamHost::Line l1 = host.LineAt(1);
      if (c.coded) {
        EXPECT_EQ(l1.codedEvent, c.coded) << what;
      } else {
        EXPECT_EQ(l1.stringId, c.line1) << what;
      }
      EXPECT_EQ(send.Confirmed(), c.confirmed) << what;
      EXPECT_FALSE(peer.sentEarly) << what;
      if (c.confirmed) {
        std::vector<uint8_t> want = Read(in);
        EXPECT_EQ(peer.got, want) << what;
      }
    }
  }
}

// A connector that counts what the sender asks of it.
class CountingConnector : public BeamConnector {
 public:
  explicit CountingConnector(const LoopbackDevice& d) : inner_(d, kService) {}
  bool Open(int* error) override { return inner_.Open(error); }
  uint32_t Discover(uint32_t* firstId) override {
    ++discovers;
    return inner_.Discover(firstId);
  }
  bool Connect(uint32_t id, int* error) override {
    ++connects;
    return inner_.Connect(id, error);
  }
  BeamStream* Stream() override { return inner_.Stream(); }
  void Shutdown() override { inner_.Shutdown(); }
  std::atomic<int> discovers{0}, connects{0};

 private:
  PosixConnector inner_;
};

// The worker looks for a device while the owner gets ready (the dialog is
// drawn), but reaches it only once the start is handled; a search older
// than a second does not stand for one.
TEST_F(Exchange, TheSenderSearchesBeforeTheStartButConnectsOnlyAfterIt) {
  const struct {
    int startAfterMs;
    int discovers;
    int animations;
  } cases[] = {{50, 1, 0}, {1200, 2, 1}};
  for (const auto& c : cases) {
    std::string in = WriteFile("in", 3000), out = dir_ + "/out";
    ReceiveRun r;
    r.Start(receiver_, out);
    while (DiscoverLoopbackPeers(sender_, kService).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QueueBeamHost host;
    CountingConnector connector(sender_);
    SendTransfer send(host, connector, HostFileSystem(), U16(in), options_);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.startAfterMs));
    EXPECT_EQ(connector.discovers.load(), 1) << c.startAfterMs;
    EXPECT_EQ(connector.connects.load(), 0) << "nothing goes to a device before the start";
    ASSERT_TRUE(host.RunSend(send, 20000));
    r.Wait();
    EXPECT_TRUE(send.Confirmed()) << c.startAfterMs;
    EXPECT_TRUE(r.transfer->Verified()) << c.startAfterMs;
    EXPECT_EQ(connector.discovers.load(), c.discovers) << c.startAfterMs;
    EXPECT_EQ(connector.connects.load(), 1) << c.startAfterMs;
    EXPECT_EQ(host.AnimationStarts(), c.animations) << c.startAfterMs;
    std::remove(out.c_str());
  }
}

// A receiver that goes silent: after the header, after a piece, after the
// last piece. Every one of the sender's waits has the answers' limit.
TEST_F(Exchange, NoAnswerTimesOut) {
  options_.answerSteps = 3;
  const struct {
    const char* what;
    size_t size;
    int piecesRead;  // before it goes silent; all but the last answered
  } cases[] = {{"the header", 100, -1}, {"a piece", 5000, 1}, {"the last piece", 2148, 2}};
  for (const auto& c : cases) {
    std::string in = WriteFile("in", c.size);
    HandReceiver peer(receiver_);
    peer.thread = std::thread([&] {
      peer.Accept();
      uint8_t h[552];
      if (c.piecesRead >= 0 && peer.ReadExact(h, sizeof h)) {
        peer.SendU32(BEAM_ACCEPTED);
        size_t left = c.size;
        for (int i = 0; i < c.piecesRead; ++i) {
          const size_t n = peer.ReadPiece(left);
          left -= n;
          uint8_t u = 'U';
          if (n && i + 1 < c.piecesRead) send(peer.conn, &u, 1, MSG_NOSIGNAL);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    });
    QueueBeamHost host;
    PosixConnector connector(sender_, kService);
    SendTransfer send(host, connector, HostFileSystem(), U16(in), options_);
    ASSERT_TRUE(host.RunSend(send, 20000)) << c.what;
    EXPECT_EQ(host.LineAt(1).stringId, IDS_BEAM_NO_ANSWER) << c.what;
    EXPECT_EQ(host.LineAt(2).stringId, IDS_BEAM_FAILED) << c.what;
    peer.thread.join();
  }
}

// The sender waits for a flow-control byte inside one blocking receive:
// stopping it must wake that receive at once, post nothing, and close the
// connection.
TEST_F(Exchange, StoppingWhileAPieceAwaitsItsAnswerIsQuietAndCloses) {
  // With the worker thread, Stop wakes its receive; without it, the run's
  // deadline ends the owner's own wait.
  for (bool ownWorker : {true, false}) {
    SCOPED_TRACE(ownWorker ? "worker thread" : "no worker thread");
    std::string in = WriteFile("in", 5000);
    HandReceiver peer(receiver_);
    std::atomic<bool> closedSeen{false};
    peer.thread = std::thread([&] {
      peer.Accept();
      uint8_t h[552];
      if (!peer.ReadExact(h, sizeof h)) return;
      peer.SendU32(BEAM_ACCEPTED);
      uint8_t piece[2048];
      if (!peer.ReadExact(piece, sizeof piece)) return;
      // No answer: the next thing the sender does is close.
      uint8_t b;
      pollfd p{peer.conn, POLLIN, 0};
      closedSeen = poll(&p, 1, 5000) > 0 && recv(peer.conn, &b, 1, 0) == 0;
    });
    QueueBeamHost host;
    PosixConnector connector(sender_, kService);
    SendOptions options = options_;
    options.ownWorker = ownWorker;
    SendTransfer send(host, connector, HostFileSystem(), U16(in), options);
    // Gives up after 300 ms by stopping the transfer, as Cancel does.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(host.RunSend(send, 300));
    auto stopped = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(stopped, std::chrono::milliseconds(900)) << "the waiting receive was not woken";
    EXPECT_EQ(send.State(), SEND_AWAIT_FLOW);
    EXPECT_EQ(send.EndEvent(), 0) << "nothing ended it but the stop";
    EXPECT_EQ(host.Beeps(true) + host.Beeps(false), 0);
    peer.thread.join();
    EXPECT_TRUE(closedSeen.load());
  }
}

// ---- The receiver against a sender written by hand --------------------------------------

struct HandSender {
  int fd = -1;
  bool Connect(const LoopbackDevice& to) {
    for (int i = 0; i < 200; ++i) {
      std::ifstream f(to.folder + "/" + PeerFileName(to.id, kService));
      std::string line;
      int port;
      std::string name;
      LoopbackKey key;
      if (std::getline(f, line) && ParsePeerFileLine(line + "\n", &port, &key, &name)) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ProveToListener(fd, key, 2000, true);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  ~HandSender() {
    if (fd >= 0) close(fd);
  }
  void Send(const std::vector<uint8_t>& b) { send(fd, b.data(), b.size(), MSG_NOSIGNAL); }
  std::vector<uint8_t> ReadFor(int ms) {
    std::vector<uint8_t> out;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, ms) > 0) {
      uint8_t b[64];
      ssize_t r = recv(fd, b, sizeof b, 0);
      if (r <= 0) break;
      out.insert(out.end(), b, b + r);
    }
    return out;
  }
};

std::vector<uint8_t> HeaderFor(const std::vector<uint8_t>& content, uint32_t announced, bool rightDigest) {
  BeamHeader h;
  h.fileSize = announced;
  // The digest is taken over the real content even when another size is announced, so the length
  // cases do not fail because of the digest.
  if (rightDigest) Md5Digest(content.data(), content.size(), h.digest);
  std::vector<uint8_t> b(kBeamHeaderSize);
  EncodeBeamHeader(h, b.data());
  return b;
}

// A sender that proves itself and then goes silent, before the header and
// halfway through the content: the receiver ends, stores nothing.
TEST_F(Exchange, ASilentSenderEndsTheReceiver) {
  std::vector<uint8_t> content(3000, 0x5A);
  for (bool afterHeader : {false, true}) {
    SCOPED_TRACE(afterHeader ? "after the header" : "before the header");
    std::string out = dir_ + "/out";
    ReceiveRun r;
    r.listener.reset(new PosixListener(receiver_, kService));
    r.transfer.reset(new ReceiveTransfer(r.host, *r.listener, HostFileSystem(), U16(out), TestFree));
    r.transfer->SetSilenceLimit(1000);
    r.thread = std::thread([&] { r.ran = r.host.RunReceive(*r.transfer, 20000); });
    HandSender s;
    ASSERT_TRUE(s.Connect(receiver_));
    if (afterHeader) {
      s.Send(HeaderFor(content, 3000, true));
      ASSERT_EQ(s.ReadFor(500).size(), 4u);
      s.Send(std::vector<uint8_t>(content.begin(), content.begin() + 1000));
    }
    const auto t0 = std::chrono::steady_clock::now();
    r.Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(r.host.LineAt(1).stringId, IDS_BEAM_RECEIVE_ERROR);
    EXPECT_FALSE(r.transfer->Verified());
    EXPECT_FALSE(Exists(out));
  }
}

// The receiver's listening socket and peer file go once the first proven
// connection is handed over: a second device finds nothing at once, and
// the first card arrives whole.
TEST_F(Exchange, ASecondSenderDuringATransferFindsNothingAtOnce) {
  std::vector<uint8_t> content(3000, 0x5A);
  std::string out = dir_ + "/out";
  ReceiveRun r;
  r.Start(receiver_, out);
  HandSender first;
  ASSERT_TRUE(first.Connect(receiver_));
  first.Send(HeaderFor(content, 3000, true));
  ASSERT_EQ(first.ReadFor(100).size(), 4u);
  EXPECT_TRUE(Files(meet_).empty());
  std::string in = WriteFile("in", 1000);
  QueueBeamHost host;
  PosixConnector connector(LoopbackDevice{meet_, 0x33, "gamma"}, kService);
  SendOptions options = options_;
  options.discoveryQueries = 2;
  SendTransfer second(host, connector, HostFileSystem(), U16(in), options);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(host.RunSend(second, 20000));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  EXPECT_EQ(host.LineAt(1).stringId, IDS_BEAM_NO_DEVICE);
  first.Send(std::vector<uint8_t>(content.begin(), content.begin() + 2048));
  EXPECT_EQ(first.ReadFor(100), std::vector<uint8_t>{'U'});
  first.Send(std::vector<uint8_t>(content.begin() + 2048, content.end()));
  EXPECT_EQ(first.ReadFor(100).size(), 4u);
  r.Wait();
  EXPECT_TRUE(r.transfer->Verified());
  EXPECT_EQ(Read(out), content);
}

TEST_F(Exchange, ReceiverAgainstHostileSenders) {
  std::vector<uint8_t> content(3000, 0x5A);
  struct Case {
    const char* what;
    uint32_t announced;
    size_t sent;        // content bytes sent (after the reply)
    bool rightDigest;
    bool closeAfter;    // close once sent
    int line1;
    int coded;
  } cases[] = {
      {"wrong digest", 3000, 3000, false, false, IDS_BEAM_BAD_DIGEST, 0},
      {"shorter than announced", 3000, 2500, true, true, IDS_BEAM_RESET, 0},
      {"longer than announced", 2500, 3000, true, false, IDS_BEAM_RECEIVE_ERROR, 0},
      {"close before the content", 3000, 0, true, true, IDS_BEAM_RESET, 0},
  };
  for (const Case& c : cases) {
    std::string out = dir_ + "/out";
    std::ofstream(out) << "";
    ReceiveRun r;
    r.Start(receiver_, out);
    HandSender s;
    ASSERT_TRUE(s.Connect(receiver_)) << c.what;
    s.Send(HeaderFor(content, c.announced, c.rightDigest));
    std::vector<uint8_t> reply = s.ReadFor(500);
    ASSERT_GE(reply.size(), 4u) << c.what;
    EXPECT_EQ(GetU32(reply.data()), BEAM_ACCEPTED) << c.what;
    for (size_t at = 0; at < c.sent; at += 2048) {
      size_t n = std::min<size_t>(2048 + (c.sent > c.announced ? 1000 : 0), c.sent - at);
      s.Send(std::vector<uint8_t>(content.begin() + at, content.begin() + at + n));
      at += n - 2048;
      s.ReadFor(100);
    }
    if (c.closeAfter) shutdown(s.fd, SHUT_RDWR);
    r.Wait();
    QueueBeamHost::Line l1 = r.host.LineAt(1);
    if (c.coded) {
      EXPECT_EQ(l1.codedEvent, c.coded) << c.what;
    } else {
      EXPECT_EQ(l1.stringId, c.line1) << c.what;
    }
    EXPECT_FALSE(r.transfer->Verified()) << c.what;
    EXPECT_FALSE(Exists(out)) << c.what;
    // A file that arrived whole but damaged ends with the information beep.
    bool arrived = c.line1 == IDS_BEAM_BAD_DIGEST;
    EXPECT_EQ(r.host.LineAt(2).stringId, arrived ? 0 : IDS_BEAM_RECEIVE_FAILED) << c.what;
    EXPECT_EQ(r.host.Beeps(arrived), 1) << c.what;
  }
}

TEST_F(Exchange, RefusedHeadersLeaveNoFile) {
  for (uint32_t length : {0u, 4u, 100000u}) {
    std::string out = dir_ + "/out";
    std::ofstream(out) << "";
    ReceiveRun r;
    r.Start(receiver_, out);
    HandSender s;
    ASSERT_TRUE(s.Connect(receiver_));
    // For length 100000 just 600 bytes are sent, so the refusal must come from the length field
    // and not wait for the rest. Four bytes is the least that can hold that field.
    std::vector<uint8_t> h(length < 4 ? 4 : 600, 0);
    PutU32(h.data(), length);
    s.Send(h);
    std::vector<uint8_t> reply = s.ReadFor(500);
    ASSERT_GE(reply.size(), 4u) << length;
    EXPECT_EQ(GetU32(reply.data()), BEAM_CANNOT_CREATE);
    r.Wait();
    EXPECT_EQ(r.host.LineAt(1).stringId, IDS_BEAM_REFUSED_CREATE_SENT);
    EXPECT_FALSE(Exists(out)) << length;
  }
}

}  // namespace
}  // namespace sb
