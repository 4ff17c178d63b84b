// The clipboard through the desktop's own tools. Each tool runs as a child
// without a shell; the text goes to it on a pipe so that it never appears in
// the list of processes, and what it prints back is read within a time
// limit, so a clipboard owner that does not answer cannot hang the command.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/platform.h"

extern char** environ;

namespace sb {
namespace cli {
namespace {

constexpr int kToolMs = 5000;

std::string FindOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string all = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t colon = all.find(':', start);
    std::string dir = all.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // An empty entry is the current folder, which is never searched here.
    if (!dir.empty() && dir[0] == '/') {
      const std::string candidate = dir + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string::npos) return std::string();
    start = colon + 1;
  }
}

struct Tool {
  std::string put, get;           // programs
  std::vector<std::string> putArgs, getArgs, clearArgs;
  bool clearByEmptyPut = false;   // clearing is putting nothing
};

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != 0;
}

bool FindTool(Tool* t, std::string* error) {
  if (Set("WAYLAND_DISPLAY")) {
    t->put = FindOnPath("wl-copy");
    t->get = FindOnPath("wl-paste");
    if (!t->put.empty() && !t->get.empty()) {
      t->getArgs = {"--no-newline"};
      t->clearArgs = {"--clear"};
      return true;
    }
  }
  if (Set("DISPLAY")) {
    t->put = t->get = FindOnPath("xclip");
    if (!t->put.empty()) {
      t->putArgs = {"-selection", "clipboard", "-in"};
      t->getArgs = {"-selection", "clipboard", "-out"};
      t->clearByEmptyPut = true;
      return true;
    }
    t->put = t->get = FindOnPath("xsel");
    if (!t->put.empty()) {
      t->putArgs = {"--clipboard", "--input"};
      t->getArgs = {"--clipboard", "--output"};
      t->clearArgs = {"--clipboard", "--clear"};
      return true;
    }
  }
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    *error = "no desktop session to hold the clipboard (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  } else {
    *error = "no clipboard tool found on PATH: install wl-clipboard (Wayland), xclip or xsel";
  }
  return false;
}

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Runs `program` with `args`, `input` on its standard input and, when
// `output` is given, its standard output read back. Standard error and
// (without `output`) standard output go to /dev/null: a tool that stays
// behind to serve the selection then holds none of our pipes.
bool RunTool(const std::string& program, const std::vector<std::string>& args, const SecureBytes* input,
             SecureBytes* output) {
  int in[2], out[2] = {-1, -1};
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  if (output != nullptr && ::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(in[0], 0);
    ::dup2(output != nullptr ? out[1] : devnull, 1);
    ::dup2(devnull, 2);
    ::execve(program.c_str(), argv.data(), environ);
    ::_exit(127);
  }
  ::close(in[0]);
  if (output != nullptr) ::close(out[1]);
  if (pid < 0) {
    ::close(in[1]);
    if (output != nullptr) ::close(out[0]);
    return false;
  }
  // A tool that stops reading early must not kill us with SIGPIPE.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  bool ok = true;
  if (input != nullptr) {
    size_t done = 0;
    while (done < input->size()) {
      const ssize_t n = ::write(in[1], input->data() + done, input->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
  }
  ::close(in[1]);
  ::sigaction(SIGPIPE, &old, nullptr);
  if (output != nullptr) {
    output->clear();
    const int64_t deadline = NowMs() + kToolMs;
    for (;;) {
      pollfd p{out[0], POLLIN, 0};
      const int64_t left = deadline - NowMs();
      if (left <= 0) {
        ok = false;
        break;
      }
      const int r = ::poll(&p, 1, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        ok = false;
        break;
      }
      uint8_t buf[4096];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (output->size() < (1u << 20)) output->insert(output->end(), buf, buf + n);
      WipeMemory(buf, sizeof buf);
    }
    ::close(out[0]);
  }
  int status = 0;
  const int64_t deadline = NowMs() + kToolMs;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) return false;
    if (NowMs() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    ::usleep(10000);
  }
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

volatile std::sig_atomic_t gInterrupted = 0;
extern "C" void NoteInterrupt(int) { gInterrupted = 1; }

}  // namespace

bool HostClipboardPut(const SecureBytes& text, std::string* error) {
  Tool t;
  if (!FindTool(&t, error)) return false;
  if (!RunTool(t.put, t.putArgs, &text, nullptr)) {
    *error = "the clipboard tool " + t.put + " failed";
    return false;
  }
  return true;
}

bool HostClipboardGet(SecureBytes* text) {
  Tool t;
  std::string error;
  if (!FindTool(&t, &error)) return false;
  return RunTool(t.get, t.getArgs, nullptr, text);
}

bool HostClipboardClear(std::string* error) {
  Tool t;
  if (!FindTool(&t, error)) return false;
  const SecureBytes nothing;
  const bool ok = t.clearByEmptyPut ? RunTool(t.put, t.putArgs, &nothing, nullptr)
                                    : RunTool(t.put, t.clearArgs, nullptr, nullptr);
  if (!ok) *error = "the clipboard tool " + t.put + " failed";
  return ok;
}

void HostCatchInterrupts(bool on) {
  static struct sigaction oldInt, oldTerm, oldHup;
  static bool caught = false;
  if (on == caught) return;
  caught = on;
  if (on) {
    struct sigaction note {};
    note.sa_handler = NoteInterrupt;
    gInterrupted = 0;
    ::sigaction(SIGINT, &note, &oldInt);
    ::sigaction(SIGTERM, &note, &oldTerm);
    ::sigaction(SIGHUP, &note, &oldHup);
  } else {
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    ::sigaction(SIGHUP, &oldHup, nullptr);
  }
}

bool HostWaitOrInterrupt(int ms) {
  const int64_t end = NowMs() + ms;
  while (!gInterrupted && NowMs() < end) ::usleep(20000);
  return gInterrupted != 0;
}

}  // namespace cli
}  // namespace sb
