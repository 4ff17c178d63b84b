#include "cli/platform.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace sb {
namespace cli {

std::vector<std::string> HostArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

void PrepareConsole() {}

bool HostGetEnv(const char* name, SecureBytes* value) {
  const char* v = std::getenv(name);
  if (v == nullptr) return false;
  value->assign(v, v + std::strlen(v));
  return true;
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
  if (tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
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
  if (::write(fd, "\n", 1) < 0) {
    // The line end is cosmetic; the password has been read.
  }
  ::close(fd);
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return ok || !line->empty();
}

}  // namespace cli
}  // namespace sb
