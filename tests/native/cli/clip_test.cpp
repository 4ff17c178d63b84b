// clip on a real X display (Xvfb) through xclip: the value is on the
// CLIPBOARD selection while clip waits, gone after it, left alone when
// another program replaced it, and cleared at once by Ctrl-C.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "cli_harness.h"

namespace sbtest {
namespace {

using Clock = std::chrono::steady_clock;

std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

class Clip : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    ASSERT_EQ(Capture("command -v Xvfb >/dev/null && command -v xclip >/dev/null && echo yes"), "yes\n")
        << "Xvfb and xclip are needed (scripts/setup installs them)";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    xvfb_ = ::fork();
    if (xvfb_ == 0) {
      ::close(fds[0]);
      const int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "320x240x16",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // The display's number, then a newline, may come in more than one read.
    std::string number;
    for (char c; number.size() < 8 && ::read(fds[0], &c, 1) == 1 && c != '\n';) number += c;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    oldDisplay_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");

    CreateWallet();
    const uint32_t vault = AddCategory("Vault", true);
    AddCard(vault, "Visa", {"--set", "502=4111 1111", "--set", "503=9876 pin"}, "secret\n");
  }
  void TearDown() override {
    if (xvfb_ > 0) {
      ::kill(xvfb_, SIGTERM);
      ::waitpid(xvfb_, nullptr, 0);
      ::setenv("DISPLAY", oldDisplay_.c_str(), 1);
    }
    CliTest::TearDown();
  }

  std::string Clipboard() { return Capture("xclip -selection clipboard -o 2>/dev/null"); }
  void PutOther(const std::string& text) {
    ::system(("printf %s '" + text + "' | xclip -selection clipboard -i").c_str());
  }
  // Waits up to `seconds` for the clipboard to hold `text`.
  bool ClipboardBecomes(const std::string& text, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      if (Clipboard() == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Waits until clip says it copied (the value is on the clipboard from
  // then), then holds it still (SIGSTOP) so that a loaded machine cannot let
  // its time run out before the test has looked. Resume() lets it go on.
  bool CopiedAndHeld(pid_t pid) {
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end) {
      if (ReadFile(Path("clip.out")).find("Copied") != std::string::npos) return ::kill(pid, SIGSTOP) == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Resume(pid_t pid) { ::kill(pid, SIGCONT); }

  // The real program in the background, its standard output to a file.
  pid_t Start(const std::vector<std::string>& args) {
    const std::string outPath = Path("clip.out");
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::setenv("SAFEBINDER_PASSWORD", "secret", 1);
      std::vector<char*> argv = {const_cast<char*>(SB_CLI_BIN)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(SB_CLI_BIN, argv.data());
      ::_exit(127);
    }
    return pid;
  }
  int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t xvfb_ = -1;
  std::string oldDisplay_;
};

TEST_F(Clip, TheValueIsOnTheClipboardUntilItsTimeIsUp) {
  const auto start = Clock::now();
  const pid_t pid = Start({"clip", wallet_, "Vault/Visa", "--seconds", "1"});
  ASSERT_TRUE(CopiedAndHeld(pid));
  EXPECT_EQ(Clipboard(), "9876 pin");  // the first hidden field
  Resume(pid);
  EXPECT_EQ(Wait(pid), 0);
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(Clipboard(), "");
  const std::string said = ReadFile(Path("clip.out"));
  EXPECT_NE(said.find("cleared in 1 second"), std::string::npos) << said;
  EXPECT_NE(said.find("was cleared"), std::string::npos) << said;
  EXPECT_EQ(said.find("9876"), std::string::npos) << said;
}

TEST_F(Clip, WhatAnotherProgramPutThereStays) {
  const pid_t pid = Start({"clip", wallet_, "Vault/Visa", "--field", "502", "--seconds", "1"});
  ASSERT_TRUE(CopiedAndHeld(pid));
  EXPECT_EQ(Clipboard(), "4111 1111");
  PutOther("text of another program");
  ASSERT_TRUE(ClipboardBecomes("text of another program", 5.0));
  Resume(pid);
  EXPECT_EQ(Wait(pid), 0);
  EXPECT_EQ(Clipboard(), "text of another program");
  EXPECT_NE(ReadFile(Path("clip.out")).find("left as it is"), std::string::npos);
}

TEST_F(Clip, CtrlCClearsAtOnceAndZeroSecondsLeavesIt) {
  const auto start = Clock::now();
  const pid_t pid = Start({"clip", wallet_, "Vault/Visa", "--seconds", "60"});
  ASSERT_TRUE(CopiedAndHeld(pid));
  EXPECT_EQ(Clipboard(), "9876 pin");
  ::kill(pid, SIGINT);  // noted when it goes on
  Resume(pid);
  EXPECT_EQ(Wait(pid), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(40));
  EXPECT_EQ(Clipboard(), "");

  EXPECT_EQ(Wait(Start({"clip", wallet_, "Vault/Visa", "--seconds", "0"})), 0);
  EXPECT_EQ(Clipboard(), "9876 pin");
}

TEST_F(Clip, FailuresCopyNothing) {
  PutOther("before");
  ASSERT_TRUE(ClipboardBecomes("before", 2.0));
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"clip", wallet_, "Vault/Visa", "--field", "504"}, 3},  // empty
      {{"clip", wallet_, "Vault/Visa", "--field", "No such"}, 3},
      {{"clip", wallet_, "Vault/Nothing"}, 3},
      {{"clip", wallet_, "Vault/Visa", "--seconds", "x"}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(Wait(Start(c.args)), c.status) << c.args[3];
  EXPECT_EQ(Clipboard(), "before");

  // Without a display there is nowhere to copy to, and the message says why.
  ::unsetenv("DISPLAY");
  host_ = sb::cli::SystemHost();
  CliResult r = RunPw({"clip", wallet_, "Vault/Visa"}, "secret\n");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("DISPLAY"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace sbtest
