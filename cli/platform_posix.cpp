#include "cli/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <sys/random.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sb {
namespace cli {
namespace {

// The terminal's settings while echo is off, so that an interrupt during the
// prompt gives the user a terminal that echoes again.
volatile std::sig_atomic_t gTtyFd = -1;
termios gTtySaved;

extern "C" void RestoreTerminalAndExit(int sig) {
  if (gTtyFd >= 0) tcsetattr(gTtyFd, TCSAFLUSH, &gTtySaved);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

bool IsStream(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode); }

class FdStream : public HostStream {
 public:
  explicit FdStream(int fd) : fd_(fd) {}
  ~FdStream() override { ::close(fd_); }
  bool Write(const void* data, size_t size) override {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t n = ::write(fd_, p, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

}  // namespace

OutputKind HostOutputKind(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? OutputKind::Missing : OutputKind::Other;
  if (S_ISLNK(st.st_mode)) {
    struct stat end;
    return ::stat(path.c_str(), &end) == 0 && IsStream(end.st_mode) ? OutputKind::Stream : OutputKind::Link;
  }
  if (S_ISREG(st.st_mode)) return OutputKind::Regular;
  return IsStream(st.st_mode) ? OutputKind::Stream : OutputKind::Other;
}

std::unique_ptr<HostStream> HostOpenStream(const std::string& path) {
  // No O_CREAT and no O_TRUNC: nothing is made or emptied under the name.
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !IsStream(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<HostStream>(new FdStream(fd));
}

std::vector<std::string> HostArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

void PrepareConsole() {
  // Passwords pass through this process: no core dump may hold them, and no
  // other process of the user may attach to read them.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  // Standard input is read without a library buffer that could keep a
  // password line beyond the reader's own wiped buffer.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
}

bool HostGetEnv(const char* name, SecureBytes* value) {
  const char* v = std::getenv(name);
  if (v == nullptr) return false;
  value->assign(v, v + std::strlen(v));
  return true;
}

bool HostRandomBytes(void* buffer, size_t size) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int64_t HostNowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool HostWaitForInput(int ms) {
  pollfd p{0, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    // An error is not a time-out: the read that follows reports it.
    return r != 0;
  }
}

bool HostReadHidden(const std::string& prompt, SecureBytes* line) {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  termios old;
  if (tcgetattr(fd, &old) != 0) {
    ::close(fd);
    return false;
  }
  termios quiet = old;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  quiet.c_lflag |= ICANON;
  if (::write(fd, prompt.data(), prompt.size()) < 0) {
    ::close(fd);
    return false;
  }
  gTtySaved = old;
  gTtyFd = fd;
  auto oldInt = std::signal(SIGINT, RestoreTerminalAndExit);
  auto oldTerm = std::signal(SIGTERM, RestoreTerminalAndExit);
  auto oldHup = std::signal(SIGHUP, RestoreTerminalAndExit);
  auto restoreSignals = [&]() {
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    std::signal(SIGHUP, oldHup);
    gTtyFd = -1;
  };
  if (tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
    restoreSignals();
    ::close(fd);
    return false;
  }
  line->clear();
  bool ok = false;
  for (;;) {
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) break;
    if (c == '\n') {
      ok = true;
      break;
    }
    if (line->size() < 4096) line->push_back(static_cast<uint8_t>(c));
    WipeMemory(&c, 1);
  }
  tcsetattr(fd, TCSAFLUSH, &old);
  restoreSignals();
  if (::write(fd, "\n", 1) < 0) {
    // The line end is cosmetic; the password has been read.
  }
  ::close(fd);
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return ok || !line->empty();
}

}  // namespace cli
}  // namespace sb
