// Beaming speed: a card file of 4 KiB, 256 KiB and 4 MiB beamed by the
// command line's code (SendTransfer and ReceiveTransfer on the POSIX
// loopback contract) between two processes, as two CLIs run them, against
// the same bytes over a plain loopback TCP socket between two processes with
// the same 2048-byte stop-and-wait (one-byte answers, TCP_NODELAY on both
// sides, as the beam's sockets have). A beam is timed in the sender from
// the moment its transfer is made (its worker's start included) to its
// outcome, when the command line would print it; the plain exchange from its
// socket's creation to the final answer.
// Runs of each, interleaved (31 for 4 KiB and 11 for 256 KiB, where a
// scheduler's slice is a large part of a run; 5 for 4 MiB): prints the
// medians with their spread, the ratio of the medians (target at most 2) and
// the beam's throughput (target at least 1 MiB/s); then what the same-user
// proof adds to a beam of any size (target at most 1 ms).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "beam/card_file.h"
#include "beam/event_queue.h"
#include "beam/posix/loopback_posix.h"
#include "beam/protocol.h"
#include "store/bytes.h"
#include "store/wallet_document.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Unlimited(uint64_t* b) {
  *b = 1ull << 40;
  return true;
}

// The receiving CLI: a child process that waits for one card and exits 0
// when it arrived verified.
pid_t StartReceiver(const sb::LoopbackDevice& to) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  sb::MemoryFileSystem outFs;
  sb::QueueBeamHost rh;
  sb::PosixListener listener(to, sb::kBeamServiceName);
  sb::ReceiveTransfer receive(rh, listener, outFs, u"sbm2.tmp", Unlimited);
  rh.RunReceive(receive, 60000);
  _exit(receive.Verified() ? 0 : 1);
}

bool ChildSucceeded(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double BeamOnce(const sb::LoopbackDevice& from, const sb::LoopbackDevice& to, const std::vector<uint8_t>& bytes) {
  sb::MemoryFileSystem inFs;
  inFs.Put(u"sbm1.tmp", bytes.data(), bytes.size());
  pid_t receiver = StartReceiver(to);
  // The receiver publishes itself first, as a waiting device would.
  while (sb::DiscoverLoopbackPeers(from, sb::kBeamServiceName).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto t0 = Clock::now();
  sb::QueueBeamHost sh;
  sb::PosixConnector connector(from, sb::kBeamServiceName);
  bool confirmed;
  double s;
  {
    // As the command line makes it: no worker thread of its own.
    sb::SendOptions options;
    options.ownWorker = false;
    sb::SendTransfer send(sh, connector, inFs, u"sbm1.tmp", options);
    sh.RunSend(send, 60000);
    // The outcome is known (and the command line prints it) here; joining
    // the ended worker follows.
    s = std::chrono::duration<double>(Clock::now() - t0).count();
    confirmed = send.Confirmed();
  }
  if (!ChildSucceeded(receiver) || !confirmed) {
    std::fprintf(stderr, "beam failed\n");
    std::exit(1);
  }
  return s;
}

bool ReadExact(int fd, uint8_t* p, size_t n) {
  while (n) {
    ssize_t r = recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// The receiving end of the exchange by hand, for one connection to `ls`.
void PlainReceive(int ls, size_t size) {
  int c = accept(ls, nullptr, nullptr);
  int one = 1;
  setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  uint8_t h[552], buf[2048];
  ReadExact(c, h, sizeof h);
  uint8_t ok[4];
  sb::PutU32(ok, sb::BEAM_ACCEPTED);
  send(c, ok, 4, 0);
  size_t total = 0, since = 0;
  while (total < size) {
    ssize_t n = recv(c, buf, sizeof buf, 0);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
    since += static_cast<size_t>(n);
    if (since >= 2048 && total < size) {
      uint8_t u = 'U';
      send(c, &u, 1, 0);
      since -= 2048;
    }
  }
  send(c, ok, 4, 0);
  close(c);
}

// The sending end of the exchange by hand to `to`: header, reply, pieces
// each answered by one byte, the final answer. Its time in *secs, from the
// socket's creation to the final answer; false when it failed.
bool PlainSend(const sockaddr_in& to, const std::vector<uint8_t>& bytes, double* secs) {
  auto t0 = Clock::now();
  int s = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  bool ok = connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  uint8_t h[552] = {}, ans[4];
  ok = ok && send(s, h, sizeof h, 0) == sizeof h && ReadExact(s, ans, 4);
  for (size_t at = 0; ok && at < bytes.size(); at += 2048) {
    size_t n = bytes.size() - at < 2048 ? bytes.size() - at : 2048;
    ok = send(s, bytes.data() + at, n, 0) == static_cast<ssize_t>(n) && (at + n >= bytes.size() || ReadExact(s, ans, 1));
  }
  ok = ok && ReadExact(s, ans, 4);
  *secs = std::chrono::duration<double>(Clock::now() - t0).count();
  close(s);
  return ok;
}

// The same exchange by hand, the receiving end in a child process.
double PlainOnce(const std::vector<uint8_t>& bytes) {
  int ls = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(ls, 1);
  socklen_t len = sizeof a;
  getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
  pid_t receiver = fork();
  if (receiver == 0) {
    PlainReceive(ls, bytes.size());
    _exit(0);
  }
  close(ls);
  double secs = 0;
  const bool ok = PlainSend(a, bytes, &secs);
  if (!ChildSucceeded(receiver) || !ok) {
    std::fprintf(stderr, "plain exchange failed\n");
    std::exit(1);
  }
  return secs;
}

// "beam_bench plain-receive SIZE": one plain exchange's receiving end on a
// loopback port, which it prints first, for the program under Wine to time
// its own plain Winsock sender against.
int PlainReceiveCommand(size_t size) {
  int ls = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ls, 1) != 0 ||
      getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 1;
  std::printf("%d\n", ntohs(a.sin_port));
  std::fflush(stdout);
  PlainReceive(ls, size);
  close(ls);
  return 0;
}

std::u16string U16(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// "beam_bench send-card WALLET CARD_ID": the card beamed as the command line
// beams it, from this process's device (SAFEBINDER_IRDA_DIR, id 0xC1) to the
// first device that listens there (the program under Wine), the password in
// SAFEBINDER_PASSWORD. Prints the card file's size and the transfer's time,
// from its making to its outcome.
int SendCardCommand(const char* wallet, uint32_t cardId) {
  const char* folder = std::getenv("SAFEBINDER_IRDA_DIR");
  const char* password = std::getenv("SAFEBINDER_PASSWORD");
  if (!folder || !password) return 2;
  sb::WalletDocument doc;
  if (doc.Open(U16(wallet), U16(password)) != sb::OpenResult::Opened || doc.CheckPassword(U16(password)) != 1) return 1;
  sb::SecureBytes file;
  if (sb::MakeBeamCardFile(doc, cardId, &file) != 1) return 1;
  doc.Close();
  sb::MemoryFileSystem fs;
  fs.Put(u"sbm3.tmp", file.data(), file.size());
  sb::LoopbackDevice from{folder, 0xC1, "bench-cli"};
  auto t0 = Clock::now();
  sb::QueueBeamHost host;
  sb::PosixConnector connector(from, sb::kBeamServiceName);
  sb::SendOptions options;
  options.ownWorker = false;
  sb::SendTransfer send(host, connector, fs, u"sbm3.tmp", options);
  host.RunSend(send, 60000);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (!send.Confirmed()) return 1;
  std::printf("file_bytes=%zu\ntransfer_ms=%.3f\n", file.size(), ms);
  return 0;
}

// "beam_bench plain-send PORT SIZE": the plain exchange's sending end to a
// receiver on 127.0.0.1:PORT (the program's plain receiver under Wine),
// printing its time from the socket's creation to the final answer.
int PlainSendCommand(int port, size_t size) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  double secs = 0;
  if (!PlainSend(a, std::vector<uint8_t>(size, 'x'), &secs)) return 1;
  std::printf("elapsed_ms=%.3f\n", secs * 1e3);
  return 0;
}

// What the same-user proof adds to a beam: a loopback connection with the
// proof's three steps against the same connection without them, both ends
// in this process (an accepting thread), medians of 51 runs each, in ms.
double ProofCostMs() {
  int ls = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ls, 8) != 0 ||
      getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return -1;
  sb::LoopbackKey key;
  sb::RandomLoopbackBytes(key.bytes, sizeof key.bytes);
  auto once = [&](bool prove) {
    std::thread listener([&] {
      int c = accept(ls, nullptr, nullptr);
      uint8_t b = 0;
      if (prove) sb::ProveToConnector(c, key, 2000);
      send(c, &b, 1, MSG_NOSIGNAL);  // the connection is handed over
      close(c);
    });
    const auto t0 = Clock::now();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (prove) sb::ProveToListener(fd, key, 2000, true);
    uint8_t b;
    recv(fd, &b, 1, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    close(fd);
    listener.join();
    return ms;
  };
  std::vector<double> with, without;
  for (int i = 0; i < 51; ++i) {
    with.push_back(once(true));
    without.push_back(once(false));
  }
  close(ls);
  std::sort(with.begin(), with.end());
  std::sort(without.begin(), without.end());
  return with[with.size() / 2] - without[without.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "plain-receive") return PlainReceiveCommand(std::strtoull(argv[2], nullptr, 10));
  if (argc == 4 && std::string(argv[1]) == "send-card")
    return SendCardCommand(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
  if (argc == 4 && std::string(argv[1]) == "plain-send")
    return PlainSendCommand(std::atoi(argv[2]), std::strtoull(argv[3], nullptr, 10));
  char dir[] = "/tmp/sb-beam-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  std::string err;
  std::string meet = std::string(dir) + "/meet";
  if (!sb::PrepareMeetingFolder(meet, &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  sb::LoopbackDevice from{meet, 0x11, "bench-a"}, to{meet, 0x22, "bench-b"};
  std::printf("%-9s %22s %22s %7s %10s\n", "size", "beam ms (min-max)", "plain ms (min-max)", "ratio",
              "beam MiB/s");
  const struct {
    size_t size;
    int runs;
  } rows[] = {{size_t(4) << 10, 31}, {size_t(256) << 10, 11}, {size_t(4) << 20, 5}};
  for (const auto& row : rows) {
    const size_t size = row.size;
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31);
    std::vector<double> beam, plain;
    for (int i = 0; i < row.runs; ++i) {
      beam.push_back(BeamOnce(from, to, bytes) * 1e3);
      plain.push_back(PlainOnce(bytes) * 1e3);
    }
    std::sort(beam.begin(), beam.end());
    std::sort(plain.begin(), plain.end());
    const size_t mid = beam.size() / 2;
    char b[64], p[64];
    std::snprintf(b, sizeof b, "%.2f (%.2f-%.2f)", beam[mid], beam.front(), beam.back());
    std::snprintf(p, sizeof p, "%.2f (%.2f-%.2f)", plain[mid], plain.front(), plain.back());
    std::printf("%-9zu %22s %22s %7.2f %10.1f\n", size, b, p, beam[mid] / plain[mid], size / (beam[mid] / 1e3) / (1 << 20));
  }
  std::system((std::string("rm -rf '") + dir + "'").c_str());
  std::printf("the same-user proof adds %.3f ms to a beam (target at most 1 ms)\n", ProofCostMs());
  return 0;
}
