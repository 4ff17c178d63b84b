#include "beam/posix/loopback_posix.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "beam/loopback.h"
#include "store/secure.h"

namespace sb {

// A receive that runs into its time-out also reports EAGAIN, so a quiet line reaches the reader as
// kBeamWouldBlock and not as a broken connection.
int BeamErrorFromErrno(int e) {
  switch (e) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ; a duplicate case label would be an error.
    case EWOULDBLOCK:
#endif
      return kBeamWouldBlock;
    case ECONNRESET:
    case EPIPE:
      return kBeamConnectionReset;
    case ECONNREFUSED:
      return 10061;
    case ENOTCONN:
      return 10057;
    case EBADF:
      return 10038;
    default:
      // The errno stays readable in the result: 13 becomes 10013.
      return 10000 + e;  // not one the roles tell apart
  }
}

namespace {

std::string HostTempFolder() {
  const char* t = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return t && *t ? std::string(t) : std::string("/tmp");
}

// The user's own default: under $XDG_RUNTIME_DIR (private to the user by
// its making), else a name with the user id in the temporary folder, so
// that no other account can take it first.
std::string DefaultMeetingFolder() {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (run && run[0] == '/') return std::string(run) + "/safebinder-irda";
  return HostTempFolder() + "/safebinder-irda-" + std::to_string(geteuid());
}

// A child program that inherited the socket would keep the port or connection open after we close
// ours.
void SetCloseOnExec(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

// Port 0 is valid here: bind then lets the system choose.
sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int NewTcpSocket() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // errno is left as socket() set it, for callers that translate it.
  if (fd < 0) return -1;
  SetCloseOnExec(fd);
  int one = 1;
  // The protocol waits on answers of 1 and 4 bytes; without this option the system may hold such
  // small writes back.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
#ifdef SO_NOSIGPIPE
  // Makes a write to a closed connection fail with EPIPE instead of raising a signal that ends the
  // process.
  setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  return fd;
}

// Connects with a short limit; true when the port took the connection. A
// blocking connect under a send time-out (which Linux applies to connect):
// one call where a non-blocking connect and its wait take four.
bool ConnectWithin(int fd, int port, int ms, int* error) {
  timeval t{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
  sockaddr_in a = Loopback(port);
  int r = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int e = errno;
  if (r < 0 && e == EINTR) {
    // Interrupted, the connection goes on: wait for its outcome.
    pollfd p{fd, POLLOUT, 0};
    socklen_t len = sizeof e;
    if (poll(&p, 1, ms) > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &len) == 0)
      r = e == 0 ? 0 : -1;
    else
      e = EINPROGRESS;
  }
  timeval none{0, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
  if (r < 0) {
    // The time-out shows as a connect still in progress.
    *error = e == EINPROGRESS || e == EAGAIN ? 10060 : BeamErrorFromErrno(e);
    return false;
  }
  return true;
}

// The byte a listener holds locked while it listens (past the line, so a
// reader never meets the lock): a locked one is live without a probe.
constexpr off_t kLiveLockOffset = 1 << 20;

// Whether a file may be used: a regular file (not a link, FIFO or device),
// the user's, and not writable by others.
bool UsableFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

// A peer file's text; *held (when given) tells whether its listener holds
// the live lock. The file is looked at before it is opened (a FIFO is never
// opened), opened without following a link or blocking, and looked at again
// through the open descriptor. The lock is an open file description's, so
// that it conflicts with a reader in the same process too, and with Wine's.
bool ReadPeerFile(const std::string& path, std::string* out, bool* held = nullptr) {
  struct stat before, st;
  if (lstat(path.c_str(), &before) != 0 || !UsableFile(before)) return false;
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (fstat(fd, &st) != 0 || !UsableFile(st) || st.st_ino != before.st_ino || st.st_dev != before.st_dev) {
    close(fd);
    return false;
  }
  char buf[kPeerLineMax + 1];
  ssize_t n = read(fd, buf, sizeof buf);
  if (held) {
    // Asked as a write lock, so that a listener's read lock counts too (Wine
    // takes one for an exclusive lock on a handle opened for reading).
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kLiveLockOffset;
    l.l_len = 1;
    *held = fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  }
  close(fd);
  if (n <= 0 || static_cast<size_t>(n) > kPeerLineMax) return false;
  out->assign(buf, static_cast<size_t>(n));
  return true;
}

// Reads exactly n bytes before the deadline; false on a close, an error or
// the time running out.
bool RecvExactly(int fd, uint8_t* data, size_t n, std::chrono::steady_clock::time_point deadline) {
  size_t got = 0;
  while (got < n) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    ssize_t k = recv(fd, data + got, n - got, MSG_DONTWAIT);
    if (k < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (k <= 0) return false;
    got += static_cast<size_t>(k);
  }
  return true;
}

bool SendAll(int fd, const uint8_t* data, size_t n) {
  return send(fd, data, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
}

}  // namespace

namespace {

// 1 proven; 0 when the listener closed before its reply (it had no room:
// worth another try); -1 when it did not prove itself in time.
int ProofWithListener(int fd, const LoopbackKey& key, int ms, bool full) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  uint8_t nonce[kLoopbackNonceSize], hello[kLoopbackHelloSize], reply[kLoopbackReplySize];
  uint8_t answer[kLoopbackAnswerSize];
  RandomLoopbackBytes(nonce, sizeof nonce);
  LoopbackHello(nonce, hello);
  if (!SendAll(fd, hello, sizeof hello)) return 0;
  if (!RecvExactly(fd, reply, sizeof reply, deadline)) {
    pollfd p{fd, POLLIN, 0};
    uint8_t b;
    return std::chrono::steady_clock::now() < deadline && poll(&p, 1, 0) > 0 &&
                   recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT) <= 0
               ? 0
               : -1;
  }
  if (!LoopbackCheckReply(key, nonce, reply, answer)) return -1;
  return !full || SendAll(fd, answer, sizeof answer) ? 1 : -1;
}

}  // namespace

bool ProveToListener(int fd, const LoopbackKey& key, int ms, bool full) {
  return ProofWithListener(fd, key, ms, full) > 0;
}

bool ProveToConnector(int fd, const LoopbackKey& key, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  LoopbackProofListener proof(key);
  uint8_t buf[kLoopbackHelloSize + kLoopbackAnswerSize];
  for (;;) {
    size_t want = proof.Want();
    if (want == 0 || !RecvExactly(fd, buf, want, deadline)) return false;
    LoopbackProofListener::Step step = proof.Feed(buf, want);
    if (step == LoopbackProofListener::Step::Proven) return true;
    if (step == LoopbackProofListener::Step::Failed) return false;
    if (step == LoopbackProofListener::Step::Reply && !SendAll(fd, proof.Reply(), kLoopbackReplySize)) return false;
  }
}

bool PrepareMeetingFolder(const std::string& folder, std::string* error) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot create the meeting folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "the meeting folder " + folder + " is not a folder";
    return false;
  }
  if (st.st_uid != geteuid()) {
    *error = "the meeting folder " + folder + " belongs to another user";
    return false;
  }
  // Writable by others: anything in it may be theirs. A folder only
  // readable by others is narrowed (its peer files are 0600 anyway).
  if ((st.st_mode & 022) != 0) {
    *error = "the meeting folder " + folder + " is writable by other users";
    return false;
  }
  if ((st.st_mode & 077) != 0) chmod(folder.c_str(), 0700);
  return true;
}

bool LoopbackDeviceFromEnvironment(LoopbackDevice* out, std::string* error) {
  const char* dir = std::getenv("SAFEBINDER_IRDA_DIR");
  out->folder = dir && *dir ? std::string(dir) : DefaultMeetingFolder();
  if (!PrepareMeetingFolder(out->folder, error)) return false;
  const char* id = std::getenv("SAFEBINDER_IRDA_ID");
  if (!(id && ParseDeviceId(id, &out->id))) {
    std::random_device rd;
    do out->id = static_cast<uint32_t>(rd()); while (out->id == 0);
  }
  const char* name = std::getenv("SAFEBINDER_IRDA_NAME");
  if (name && *name) {
    out->name = CutDeviceName(name);
  } else {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    out->name = CutDeviceName(host);
  }
  return true;
}

std::vector<LoopbackPeer> DiscoverLoopbackPeers(const LoopbackDevice& self, const std::string& service) {
  std::vector<std::string> names;
  if (DIR* d = opendir(self.folder.c_str())) {
    while (dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::vector<LoopbackPeer> peers;
  for (const std::string& n : names) {
    uint32_t id;
    std::string s;
    if (!ParsePeerFileName(n, &id, &s) || s != service || id == self.id) continue;
    std::string text, devName;
    int port = 0;
    LoopbackKey key;
    bool held = false;
    if (!ReadPeerFile(self.folder + "/" + n, &text, &held) || !ParsePeerFileLine(text, &port, &key, &devName))
      continue;
    // A file whose listener holds its lock is live; any other (a listener
    // gone without removing it, or one that takes no lock) must prove itself.
    if (held) {
      peers.push_back({id, devName, port, key});
      continue;
    }
    int fd = NewTcpSocket();
    if (fd < 0) continue;
    int error = 0;
    bool live = ConnectWithin(fd, port, kLoopbackProbeMs, &error) && ProveToListener(fd, key, kLoopbackProbeMs, false);
    close(fd);
    if (live) peers.push_back({id, devName, port, key});
  }
  return peers;
}

// ---- PosixStream -----------------------------------------------------------------

PosixStream::~PosixStream() {
  if (fd_ >= 0) close(fd_);
}

// Returns n or -1, with no partial count: after a failure, some of the bytes may already have gone
// out.
int PosixStream::Send(const uint8_t* data, size_t n, int* error) {
  size_t sent = 0;
  while (sent < n) {
    ssize_t r = send(fd_, data + sent, n - sent, MSG_NOSIGNAL);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{fd_, POLLOUT, 0};
        // Waits for buffer space in slices of a second. A slice that runs out is no error, but
        // once Shutdown has set its flag the send gives up.
        if (poll(&p, 1, 1000) >= 0 && !shut_.load()) continue;
      }
      *error = BeamErrorFromErrno(errno);
      return -1;
    }
    sent += static_cast<size_t>(r);
  }
  return static_cast<int>(n);
}

// Returns the bytes received, 0 when the other side has ended the stream, or -1; a time-out is -1
// with kBeamWouldBlock.
int PosixStream::RecvWithin(uint8_t* data, size_t n, int ms, int* error) {
  // A zero SO_RCVTIMEO would mean waiting without limit.
  if (ms <= 0) ms = 1;
  if (ms != timeoutMs_) {
    // A blocking receive with the socket's own time-out: one system call.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    // Split into seconds and microseconds: 1500 ms becomes 1 and 500000.
    timeval t{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    timeoutMs_ = ms;
  }
  for (;;) {
    ssize_t r = recv(fd_, data, n, 0);
    if (r >= 0) return static_cast<int>(r);
    if (errno == EINTR) continue;
    *error = BeamErrorFromErrno(errno);
    return -1;
  }
}

void PosixStream::Shutdown() {
  // Set before the shutdown, so that a Send woken by it finds the flag.
  shut_.store(true);
  // Wakes a blocked receive but keeps the descriptor, which the destructor closes; closing here
  // could let the number be reused under a thread still using it.
  shutdown(fd_, SHUT_RDWR);
}

// ---- PosixConnector ---------------------------------------------------------------

bool PosixConnector::Open(int* error) {
  int fd = NewTcpSocket();
  if (fd < 0) {
    *error = BeamErrorFromErrno(errno);
    return false;
  }
  std::lock_guard<std::mutex> lock(m_);
  // Opening again closes the earlier stream.
  stream_.reset(new PosixStream(fd));
  return true;
}

uint32_t PosixConnector::Discover(uint32_t* firstId) {
  // Runs without the lock, since probing may take up to half a second per file.
  std::vector<LoopbackPeer> peers = DiscoverLoopbackPeers(device_, service_);
  // *firstId is left as it was when nothing is found.
  if (!peers.empty()) *firstId = peers[0].id;
  std::lock_guard<std::mutex> lock(m_);
  found_ = peers;
  foundAt_ = std::chrono::steady_clock::now();
  return static_cast<uint32_t>(peers.size());
}

bool PosixConnector::Connect(uint32_t deviceId, int* error) {
  std::string text, name;
  int port = 0;
  LoopbackKey key;
  {
    // The port and key a discovery read under a second ago stand for the file.
    std::lock_guard<std::mutex> lock(m_);
    if (std::chrono::steady_clock::now() - foundAt_ < std::chrono::seconds(1))
      for (const LoopbackPeer& p : found_)
        if (p.id == deviceId) {
          port = p.port;
          key = p.key;
        }
  }
  if (!port && (!ReadPeerFile(device_.folder + "/" + PeerFileName(deviceId, service_), &text) ||
                !ParsePeerFileLine(text, &port, &key, &name))) {
    *error = 10061;  // nobody listens there any more
    return false;
  }
  // A listener that has no room closes before its reply: tried again on a
  // fresh socket for a few seconds (a flood of idle connections ages out).
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLoopbackRetryMs);
  for (;;) {
    int fd;
    {
      std::lock_guard<std::mutex> lock(m_);
      if (!stream_ || shut_) {
        *error = 10004;
        return false;
      }
      fd = stream_->fd();
    }
    if (!ConnectWithin(fd, port, 5000, error)) return false;
    // Whoever holds the port now must know the key before a beam byte goes.
    int proof = ProofWithListener(fd, key, kLoopbackProofMs, true);
    if (proof > 0) return true;
    *error = 10061;
    if (proof < 0 || std::chrono::steady_clock::now() >= until) return false;
    int fresh = NewTcpSocket();
    if (fresh < 0) return false;
    std::lock_guard<std::mutex> lock(m_);
    if (shut_) {
      close(fresh);
      return false;
    }
    stream_.reset(new PosixStream(fresh));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void PosixConnector::Shutdown() {
  std::lock_guard<std::mutex> lock(m_);
  // Remembered even when no socket is open yet, so that a later Connect fails with 10004.
  shut_ = true;
  if (stream_) stream_->Shutdown();
}

// ---- PosixListener -----------------------------------------------------------------

PosixListener::~PosixListener() {
  CloseListening();
}

bool PosixListener::Open(ListenStep* failed, int* error) {
  if (!ValidServiceName(service_)) {
    *failed = ListenStep::Bind;
    *error = 10049;
    return false;
  }
  int fd = NewTcpSocket();
  if (fd < 0) {
    *failed = ListenStep::Socket;
    *error = BeamErrorFromErrno(errno);
    return false;
  }
  sockaddr_in a = Loopback(0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    *failed = ListenStep::Bind;
    *error = BeamErrorFromErrno(errno);
    close(fd);
    return false;
  }
  socklen_t len = sizeof a;
  if (listen(fd, 8) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    *failed = ListenStep::Listen;
    *error = BeamErrorFromErrno(errno);
    close(fd);
    return false;
  }
  // Published under another name first, so a reader never sees half a line.
  std::string file = device_.folder + "/" + PeerFileName(device_.id, service_);
  std::string temp = file + ".tmp" + std::to_string(getpid());
  LoopbackKey key;
  RandomLoopbackBytes(key.bytes, sizeof key.bytes);
  std::string line = PeerFileLine(ntohs(a.sin_port), key, device_.name);
  unlink(temp.c_str());
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = out >= 0 && write(out, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // The live lock, held until the file is removed: discovery then needs no probe.
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = kLiveLockOffset;
  l.l_len = 1;
  if (written) fcntl(out, F_OFD_SETLK, &l);
  if (!written || rename(temp.c_str(), file.c_str()) != 0) {
    if (out >= 0) close(out);
    unlink(temp.c_str());
    *failed = ListenStep::Listen;
    *error = BeamErrorFromErrno(errno ? errno : EIO);
    close(fd);
    return false;
  }
  std::lock_guard<std::mutex> lock(m_);
  listenFd_ = fd;
  peerFile_ = file;
  lockFd_ = out;
  key_ = key;
  return true;
}

// Needed before TryAccept, which accepts until nothing is waiting while it holds the mutex; a
// blocking socket would keep it there and lock Shutdown out.
bool PosixListener::SetNonBlocking(int* error) {
  std::lock_guard<std::mutex> lock(m_);
  if (listenFd_ < 0 || fcntl(listenFd_, F_SETFL, fcntl(listenFd_, F_GETFL) | O_NONBLOCK) != 0) {
    *error = listenFd_ < 0 ? 10038 : BeamErrorFromErrno(errno);
    return false;
  }
  return true;
}

namespace {

// Takes a waiting connection's proof as far as its bytes allow: 1 proven,
// 0 not yet, -1 failed or closed.
int AdvanceProof(int fd, LoopbackProofListener& proof) {
  uint8_t buf[kLoopbackHelloSize + kLoopbackAnswerSize];
  for (;;) {
    const size_t want = proof.Want();
    if (want == 0) return -1;
    ssize_t r = recv(fd, buf, want, MSG_DONTWAIT);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    if (r == 0) return -1;
    switch (proof.Feed(buf, static_cast<size_t>(r))) {
      case LoopbackProofListener::Step::Proven: return 1;
      case LoopbackProofListener::Step::Failed: return -1;
      case LoopbackProofListener::Step::Reply:
        if (send(fd, proof.Reply(), kLoopbackReplySize, MSG_NOSIGNAL | MSG_DONTWAIT) !=
            static_cast<ssize_t>(kLoopbackReplySize))
          return -1;
        break;
      case LoopbackProofListener::Step::More: break;
    }
  }
}

}  // namespace

int PosixListener::TryAccept(int* error) {
  std::lock_guard<std::mutex> lock(m_);
  if (listenFd_ < 0 || shut_) {
    *error = 10004;
    return -1;
  }
  const auto now = std::chrono::steady_clock::now();
  // A connection counts once it has proved itself; a probe closes after the
  // listener's step, a stranger fails or runs out of time.
  for (size_t i = 0; i < pending_.size();) {
    int state = AdvanceProof(pending_[i].fd, *pending_[i].proof);
    if (state > 0) {
      connection_.reset(new PosixStream(pending_[i].fd));
      pending_.erase(pending_.begin() + static_cast<long>(i));
      return 1;
    }
    if (state < 0 || now >= pending_[i].until) {
      close(pending_[i].fd);
      pending_.erase(pending_.begin() + static_cast<long>(i));
      continue;
    }
    ++i;
  }
  for (;;) {
    int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
      if (errno == ECONNABORTED) continue;
      *error = BeamErrorFromErrno(errno);
      return -1;
    }
    SetCloseOnExec(fd);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (pending_.size() >= kLoopbackMaxPending) {
      // Room at the cost of the oldest that has said nothing for a while,
      // so a flood of idle connections cannot keep a sender out; else this
      // one goes before it is answered.
      auto silent = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& q) {
        return !q.proof->Started() && now - q.since >= std::chrono::milliseconds(kLoopbackSilentMs);
      });
      if (silent == pending_.end()) {
        close(fd);
        continue;
      }
      close(silent->fd);
      pending_.erase(silent);
    }
    Pending p;
    p.fd = fd;
    p.proof.reset(new LoopbackProofListener(key_));
    p.since = now;
    p.until = now + std::chrono::milliseconds(kLoopbackProofMs);
    int state = AdvanceProof(fd, *p.proof);
    if (state > 0) {
      connection_.reset(new PosixStream(fd));
      return 1;
    }
    if (state < 0) {
      close(fd);
      continue;
    }
    pending_.push_back(std::move(p));
  }
}

void PosixListener::WaitForConnection(int ms) {
  std::vector<pollfd> fds;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (listenFd_ < 0 || shut_) return;
    fds.push_back({listenFd_, POLLIN, 0});
    for (const Pending& p : pending_) fds.push_back({p.fd, POLLIN, 0});
  }
  // A close of the listening socket meanwhile ends the wait with an error.
  poll(fds.data(), fds.size(), ms);
}

void PosixListener::CloseListening() {
  std::lock_guard<std::mutex> lock(m_);
  WipeMemory(&key_, sizeof key_);
  if (!peerFile_.empty()) {
    unlink(peerFile_.c_str());
    peerFile_.clear();
  }
  if (lockFd_ >= 0) {
    close(lockFd_);
    lockFd_ = -1;
  }
  if (listenFd_ >= 0) {
    close(listenFd_);
    listenFd_ = -1;
  }
  for (const Pending& p : pending_) close(p.fd);
  pending_.clear();
}

void PosixListener::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(m_);
    shut_ = true;
    if (connection_) connection_->Shutdown();
  }
  // Called outside the block above, because it takes the same mutex, which is not recursive.
  CloseListening();
}

}  // namespace sb
