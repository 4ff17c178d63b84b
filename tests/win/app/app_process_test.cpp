// The real program as a process: the missing resource library, a second
// copy handing over to the first, and the exit code.
#include <windows.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/win/app/app_fixture.h"
#include "tests/win/harness/ui_harness.h"

namespace sb {
namespace apptest {
namespace {

// Carries the process id and class name into the EnumWindows callback, and the matching windows
// back out.
struct WindowSearch {
  DWORD pid;
  const wchar_t* cls;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectOfProcess(HWND hwnd, LPARAM lParam) {
  auto* s = reinterpret_cast<WindowSearch*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == s->pid && uitest::ClassOf(hwnd) == s->cls) s->found.push_back(hwnd);
  // TRUE keeps the enumeration going, so every matching top-level window is collected, hidden ones
  // included.
  return TRUE;
}

std::vector<HWND> WindowsOf(DWORD pid, const wchar_t* cls) {
  WindowSearch s{pid, cls, {}};
  EnumWindows(&CollectOfProcess, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

class Program {
 public:
  Program(const std::wstring& exe, const std::wstring& args, const std::wstring& cwd) {
    // The program path is quoted here but args goes in as given, so a caller must quote a path
    // with spaces itself. The string is a local, writable one because CreateProcessW may modify
    // its command line buffer.
    std::wstring cmd = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    started_ = CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                              cwd.empty() ? nullptr : cwd.c_str(), &si, &pi_) != 0;
  }
  ~Program() {
    if (!started_) return;
    // A test that stops early at a failed ASSERT still leaves no process behind: a zero wait that
    // times out means it is running, and it is ended with code 99.
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  bool started() const { return started_; }
  DWORD pid() const { return pi_.dwProcessId; }
  // Waits for the exit; the code, or -1 on a timeout.
  long WaitExit(DWORD ms) {
    if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    // An exit code of 0xFFFFFFFF also comes out as -1, the same as a timeout, because long has 32
    // bits on Windows.
    return static_cast<long>(code);
  }
  bool Running() { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }

 private:
  PROCESS_INFORMATION pi_ = {};
  bool started_ = false;
};

// Presses OK on every message box of the process until pred() holds; the
// texts seen are kept.
bool AnswerUntil(const Program& p, const std::function<bool()>& pred, DWORD ms, std::vector<std::wstring>* seen) {
  DWORD start = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
  // 0x20, or 32 ms.
  while (GetTickCount() - start < ms) {
    if (pred()) return true;
    for (HWND box : WindowsOf(p.pid(), L"#32770")) {
      if (!IsWindowVisible(box)) continue;
      // Boxes are not hidden after the answer, so one that is still visible in the next round is
      // recorded and answered again.
      if (seen) seen->push_back(uitest::TextOf(box) + L"\n" + uitest::DialogStaticTexts(box));
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    Sleep(100);
  }
  // The last Sleep may have passed the deadline, so the condition gets one more look.
  return pred();
}

std::wstring ProgramPath() { return BinDir() + L"\\safebindermax.exe"; }

TEST(AppProcess, MissingLibraryShowsTheBuiltInMessageAndExitsWithZero) {
  std::wstring dir = TempDir();
  std::wstring exe = dir + L"\\safebindermax.exe";
  // Only the program is copied, into an empty folder that is also its working directory, so the
  // library is found in neither place.
  ASSERT_TRUE(CopyFileW(ProgramPath().c_str(), exe.c_str(), FALSE));
  Program p(exe, L"", dir);
  ASSERT_TRUE(p.started());
  std::vector<std::wstring> seen;
  HWND box = nullptr;
  DWORD start = GetTickCount();
  // The loop also ends when the process exits, so an early exit fails at once instead of using up
  // the 15 seconds.
  while (!box && GetTickCount() - start < 15000 && p.Running()) {
    for (HWND w : WindowsOf(p.pid(), L"#32770"))
      if (IsWindowVisible(w)) box = w;
    if (!box) Sleep(50);
  }
  ASSERT_NE(box, nullptr) << "no message box";
  EXPECT_EQ(uitest::TextOf(box), L"Error");
  EXPECT_NE(uitest::DialogStaticTexts(box).find(
                L"Unable to load Safebinder Max resource library (safebindermaxres.dll)\n\n"
                L"Please re-install Safebinder Max."),
            std::wstring::npos)
      << uitest::DialogStaticTexts(box).c_str();
  EXPECT_TRUE(WindowsOf(p.pid(), L"SafebinderMax.Core").empty()) << "no window before the message";
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(p.WaitExit(10000), 0);
  DeleteFileW(exe.c_str());
}

TEST(AppProcess, SecondCopyHandsOverAndEndsWithZero) {
  std::wstring dir = TempDir();
  std::wstring wallet = dir + L"\\first.wal";
  ASSERT_TRUE(MakeWallet(wallet, L"pw"));
  Program first(ProgramPath(), wallet, L"");
  ASSERT_TRUE(first.started());
  HWND main = nullptr;
  ASSERT_TRUE(AnswerUntil(
      first,
      [&] {
        auto w = WindowsOf(first.pid(), L"SafebinderMax.Core");
        main = w.empty() ? nullptr : w[0];
        // WindowsOf counts hidden dialogs too, so this waits until the first copy has no dialog
        // window left at all.
        return main && WindowsOf(first.pid(), L"#32770").empty();
      },
      20000, nullptr));

  // Put a window of our own in front, so the hand-over has something to undo.
  HWND front = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"in front", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(front, nullptr);
  SetForegroundWindow(front);
  uitest::PumpFor(200);
  // With the main window already in front, the foreground check further down would pass without
  // the second copy doing anything.
  ASSERT_NE(GetForegroundWindow(), main);

  Program second(ProgramPath(), L"", L"");
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.WaitExit(15000), 0);
  EXPECT_TRUE(WindowsOf(second.pid(), L"SafebinderMax.Core").empty());
  EXPECT_TRUE(first.Running()) << "the first copy stays";
  // This thread owns the covering window, so it pumps messages while waiting, which lets that
  // window handle losing the foreground.
  EXPECT_TRUE(uitest::PumpUntil([&] { return GetForegroundWindow() == main; }, 5000))
      << "the second copy brings the first forward";
  DestroyWindow(front);

  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.WaitExit(15000), 0);
}

bool InUse(const std::wstring& path) {
  // A share mode of 0 conflicts with any handle that has the file open for reading or writing, so
  // a sharing violation means somebody holds it. A missing file fails with another error and
  // counts as not in use.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(f);
  return false;
}

const wchar_t kKey[] = L"SOFTWARE\\Halcyon Forge, Inc.\\Safebinder Max";

std::wstring FileSetting() {
  wchar_t buf[300] = {};
  // One character is held back: of the 600 bytes, 598 are offered, so the zeroed last character
  // ends the text even if the stored value has no terminator.
  DWORD size = sizeof buf - sizeof(wchar_t);
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return L"";
  RegQueryValueExW(k, L"File", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(k);
  return buf;
}

void SetFileSetting(const std::wstring& path) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
  // FileSetting returns an empty string when the value is absent, so passing that result back here
  // removes the value again instead of storing an empty one.
  if (path.empty()) {
    RegDeleteValueW(k, L"File");
    RegCloseKey(k);
    return;
  }
  // The size is in bytes and includes the terminating zero: a path of 10 characters is stored as
  // 22 bytes.
  RegSetValueExW(k, L"File", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
}

TEST(AppProcess, CommandLineWalletOpensInsteadOfTheFileSetting) {
  std::wstring dir = TempDir() + L"\\with space";
  CreateDirectoryW(dir.c_str(), nullptr);
  std::wstring remembered = dir + L"\\remembered.wal";
  std::wstring named = dir + L"\\named.wal";
  ASSERT_TRUE(MakeWallet(remembered, L"pw"));
  ASSERT_TRUE(MakeWallet(named, L"pw"));
  const std::wstring before = FileSetting();
  SetFileSetting(remembered);
  // The folder name contains a space, so without these quotes the path would split into two
  // arguments.
  Program p(ProgramPath(), L"\"" + named + L"\"", L"");
  ASSERT_TRUE(p.started());
  HWND main = nullptr;
  ASSERT_TRUE(AnswerUntil(
      p,
      [&] {
        auto w = WindowsOf(p.pid(), L"SafebinderMax.Core");
        main = w.empty() ? nullptr : w[0];
        // The window alone is not enough: waiting until the named wallet is held open makes the
        // check on the remembered one meaningful.
        return main && InUse(named);
      },
      20000, nullptr));
  EXPECT_FALSE(InUse(remembered));
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.WaitExit(15000), 0);
  EXPECT_EQ(FileSetting(), remembered) << "the command line does not change the setting";
  EXPECT_FALSE(InUse(named)) << "closed at exit";
  SetFileSetting(before);  // the prefix is shared: leave the setting as found
}

TEST(AppProcess, ExitWhenShownClosesAfterTheFirstPaint) {
  std::wstring dir = TempDir();
  std::wstring wallet = dir + L"\\bench.wal";
  ASSERT_TRUE(MakeWallet(wallet, L"pw"));
  // A child copies its parent's environment when it is created, so the variable must be set before
  // Program starts it. It can be cleared right after, which keeps it from programs started later.
  SetEnvironmentVariableW(L"SAFEBINDER_EXIT_WHEN_SHOWN", L"1");
  Program p(ProgramPath(), wallet, L"");
  SetEnvironmentVariableW(L"SAFEBINDER_EXIT_WHEN_SHOWN", nullptr);
  ASSERT_TRUE(p.started());
  // The result is not needed: if the process is still running after 20 seconds, WaitExit below
  // returns -1 and the test fails there.
  AnswerUntil(p, [&] { return !p.Running(); }, 20000, nullptr);
  EXPECT_EQ(p.WaitExit(1000), 0);
}

}  // namespace
}  // namespace apptest
}  // namespace sb
