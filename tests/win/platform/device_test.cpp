// The device's screen, paths, clock and program launcher.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/device_paths.h"
#include "platform/device_screen.h"
#include "platform/input_panel.h"
#include "platform/launcher.h"
#include "tests/win/harness/recording_launcher.h"

namespace sb {
namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
 public:
  // Keeps the name as a bare pointer, so the string must outlive the object; the tests pass
  // literals. A null value removes the variable for the object's lifetime.
  EnvVar(const wchar_t* name, const wchar_t* value) : name_(name) {
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    // On success the call returns the length without the terminator, for a variable that is not
    // set 0, and for a buffer that is too small the size it needs. An old value that is empty or
    // does not fit therefore counts as none.
    had_ = n > 0 && n < 1024;
    if (had_) old_.assign(buf, n);
    SetEnvironmentVariableW(name, value);
  }
  // Passing null removes the variable, which is how one that was not set before goes back to that
  // state.
  ~EnvVar() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::wstring old_;
  bool had_ = false;
};

// Three numbers joined by "x" or "X" and nothing more: a missing or extra part, a sign, a space, a
// size out of range or a depth such as 12 is refused.
TEST(PlatformScreen, ParsesSizesAndRefusesMalformedOnes) {
  struct Case {
    const wchar_t* text;
    bool ok;
    int w, h, bpp;
  } cases[] = {
      {L"240x320x16", true, 240, 320, 16}, {L"480x640x16", true, 480, 640, 16},
      {L"240x240x8", true, 240, 240, 8},   {L"320X240X2", true, 320, 240, 2},
      {L"240x320", false, 0, 0, 0},        {L"240x320x16x", false, 0, 0, 0},
      {L"240x320x12", false, 0, 0, 0},     {L"10x320x16", false, 0, 0, 0},
      {L"240x99999x16", false, 0, 0, 0},   {L"", false, 0, 0, 0},
      {L"-240x320x16", false, 0, 0, 0},    {L"240 x320x16", false, 0, 0, 0},
      {L"+240x320x16", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Start values that no accepted case contains, so a refused text that still wrote a width
    // would be noticed.
    DeviceScreenInfo info{1, 2, 3};
    EXPECT_EQ(ParseDeviceScreen(c.text, &info), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(info.width, c.w) << c.text;
      EXPECT_EQ(info.height, c.h) << c.text;
      EXPECT_EQ(info.bpp, c.bpp) << c.text;
    } else {
      EXPECT_EQ(info.width, 1) << c.text << ": a refused text leaves the result alone";
    }
  }
}

TEST(PlatformScreen, DefaultIsAQuarterVgaPocketPc) {
  // Removes the variable, so that a device chosen in the environment of whoever runs the tests
  // does not change the result.
  EnvVar env(L"SAFEBINDER_DEVICE", nullptr);
  DeviceScreenInfo s = DeviceScreen();
  EXPECT_EQ(s.width, 240);
  EXPECT_EQ(s.height, 320);
  EXPECT_EQ(s.bpp, 16);
  EXPECT_EQ(DeviceSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(DeviceSystemMetrics(SM_CYSCREEN), 320);
  RECT work = DeviceWorkArea();
  // The top 26 pixels are not part of the work area, which leaves 320 - 26 = 294 rows.
  EXPECT_EQ(work.top, 26);
  EXPECT_EQ(work.bottom, 320);
}

TEST(PlatformScreen, EnvironmentPicksAnotherDeviceAndBadValuesFallBack) {
  {
    EnvVar env(L"SAFEBINDER_DEVICE", L"480x640x8");
    EXPECT_EQ(DeviceScreenWidth(), 480);
    EXPECT_EQ(DeviceScreenHeight(), 640);
    EXPECT_EQ(DeviceBitsPerPixel(), 8);
    EXPECT_EQ(DeviceSystemMetrics(SM_CXSCREEN), 480);
    RECT panel = InputPanelRect();
    // The panel is 80 pixels high and sits above a 26-pixel strip at the bottom: on a 640-pixel
    // screen it runs from 534 to 614.
    EXPECT_EQ(panel.bottom, 640 - 26);
    EXPECT_EQ(panel.top, 640 - 26 - 80);
    EXPECT_EQ(panel.right, 480);
  }
  {
    // A text the parser refuses gives the default screen. Getting 240 right after the 480 above
    // also shows that the variable is read again and not remembered from the first call.
    EnvVar env(L"SAFEBINDER_DEVICE", L"huge");
    EXPECT_EQ(DeviceScreenWidth(), 240);
    EXPECT_EQ(DeviceBitsPerPixel(), 16);
  }
}

// Points the device root at an empty folder of this process. The tests compare path texts, so the
// files and folders they name need not exist.
class PlatformPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    root_ = std::wstring(tmp) + L"sb_platform_root_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(root_.c_str(), nullptr);
    // Made with new because the override has to last from SetUp to TearDown, longer than a local
    // variable would.
    env_ = new EnvVar(L"SAFEBINDER_DEVICE_ROOT", root_.c_str());
  }
  void TearDown() override {
    delete env_;
    // This removes only an empty folder, so a test that creates something below the root must
    // delete it again itself.
    RemoveDirectoryW(root_.c_str());
  }
  std::wstring root_;
  EnvVar* env_ = nullptr;
};

TEST_F(PlatformPaths, DevicePathsResolveUnderTheRoot) {
  EXPECT_EQ(DeviceRoot(), root_);
  EXPECT_EQ(ResolveDevicePath(L"\\temp"), root_ + L"\\temp");
  EXPECT_EQ(ResolveDevicePath(L"\\temp\\sbm1.tmp"), root_ + L"\\temp\\sbm1.tmp");
  // The device's top resolves to the root itself, without a backslash added at the end.
  EXPECT_EQ(ResolveDevicePath(L"\\"), root_);
  EXPECT_EQ(ResolveDevicePath(L"\\My Documents\\a.wal"), root_ + L"\\My Documents\\a.wal");
  // The documents folder is matched without regard to case and comes back in its usual spelling.
  EXPECT_EQ(ResolveDevicePath(L"\\my documents"), root_ + L"\\My Documents");
  EXPECT_EQ(DocumentsFolder(), root_ + L"\\My Documents");
  // A "." part is dropped and a forward slash becomes a backslash.
  EXPECT_EQ(ResolveDevicePath(L"\\a\\.\\b/c"), root_ + L"\\a\\b\\c");
}

TEST_F(PlatformPaths, HostPathsPassAndEscapesAreRefused) {
  // Drive, network and relative paths are not device paths, which start with a single backslash,
  // so they come back unchanged.
  EXPECT_EQ(ResolveDevicePath(L"C:\\x\\y.wal"), L"C:\\x\\y.wal");
  EXPECT_EQ(ResolveDevicePath(L"\\\\server\\share"), L"\\\\server\\share");
  EXPECT_EQ(ResolveDevicePath(L"relative.txt"), L"relative.txt");
  // Refused are a ".." part, a drive letter in the middle, a wildcard and a control character. The
  // answer is then an empty string, which callers must check for before using the path.
  for (const wchar_t* bad : {L"\\..", L"\\temp\\..\\..\\windows", L"\\a\\C:\\b", L"\\a\\b?", L"\\a\\\x01"})
    EXPECT_EQ(ResolveDevicePath(bad), L"") << "refused: " << bad;
}

// The reverse of ResolveDevicePath: the root is cut off the front and the root itself becomes a
// single backslash. A path outside it gives an empty string.
TEST_F(PlatformPaths, HostPathsUnderTheRootMapBack) {
  EXPECT_EQ(DevicePathFromHost((root_ + L"\\temp\\x").c_str()), L"\\temp\\x");
  EXPECT_EQ(DevicePathFromHost(root_.c_str()), L"\\");
  EXPECT_EQ(DevicePathFromHost((root_ + L"\\My Documents\\w.wal").c_str()), L"\\My Documents\\w.wal");
  // The root's text matches here, but the next character is "x" and not a backslash, so comparing
  // the prefix alone would wrongly accept it.
  EXPECT_EQ(DevicePathFromHost((root_ + L"x\\y").c_str()), L"") << "a sibling folder with the same prefix";
  EXPECT_EQ(DevicePathFromHost(L"D:\\elsewhere"), L"");
}

// A root at a drive's top keeps its backslash, and the documents folder
// beneath it has one backslash, not two, so host paths in it map back.
TEST(PlatformPathsDriveRoot, DocumentsBeneathADrivesTopHaveOneBackslash) {
  EnvVar env(L"SAFEBINDER_DEVICE_ROOT", L"C:\\");
  EXPECT_EQ(DeviceRoot(), L"C:\\");
  EXPECT_EQ(DocumentsFolder(), L"C:\\My Documents");
  EXPECT_EQ(ResolveDevicePath(L"\\My Documents\\a.wal"), L"C:\\My Documents\\a.wal");
  EXPECT_EQ(DevicePathFromHost(L"C:\\My Documents\\a.wal"), L"\\My Documents\\a.wal");
}

TEST(PlatformPathsDefault, WithoutAnOverrideTheRootIsTheProfileAndDocumentsTheShellFolder) {
  // Without the variable the root comes from the system, so the checks below ask only that the
  // folders exist and do not expect fixed names.
  EnvVar env(L"SAFEBINDER_DEVICE_ROOT", nullptr);
  std::wstring root = DeviceRoot();
  EXPECT_FALSE(root.empty());
  EXPECT_NE(GetFileAttributesW(root.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(DocumentsFolder().c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ResolveDevicePath(L"\\temp"), root + L"\\temp");
}

TEST(PlatformClock, TheSeamMovesNowAndTicksTogether) {
  // Seconds and milliseconds start at zero, which the exact times below depend on.
  SYSTEMTIME start{};
  start.wYear = 2004;
  start.wMonth = 2;
  start.wDay = 28;
  start.wHour = 23;
  start.wMinute = 59;
  ManualTickSource clock(start);
  // The clock is a local object, so the source must be reset before the test ends.
  SetTickSourceForTesting(&clock);
  SYSTEMTIME now;
  DeviceSystemTime(&now);
  EXPECT_EQ(now.wYear, 2004);
  EXPECT_EQ(DeviceTickCount(), 0u);
  // 23:59:00 plus 61 seconds is 00:00:01 on the next day. The date and the tick count both follow
  // from this one step.
  clock.AdvanceMs(61 * 1000);
  DeviceSystemTime(&now);
  EXPECT_EQ(now.wDay, 29) << "2004 is a leap year";
  EXPECT_EQ(now.wHour, 0);
  EXPECT_EQ(now.wMinute, 0);
  EXPECT_EQ(now.wSecond, 1);
  EXPECT_EQ(DeviceTickCount(), 61000u);
  // Two minutes back from 00:00:01 on the 29th is 23:58:01 on the 28th, so the date has to cross
  // midnight backwards too.
  clock.AdvanceMs(-2 * 60 * 1000);  // the clock set back
  DeviceSystemTime(&now);
  EXPECT_EQ(now.wDay, 28);
  EXPECT_EQ(now.wHour, 23);
  EXPECT_EQ(now.wMinute, 58);
  SetTickSourceForTesting(nullptr);
  DeviceSystemTime(&now);
  // With the source removed the real clock answers again; the host's date must be 2020 or later
  // for this to hold.
  EXPECT_GE(now.wYear, 2020);
}

TEST(PlatformLauncher, MapsEachDeviceProgramToItsDesktopEquivalent) {
  struct Case {
    const wchar_t* program;
    const wchar_t* cmd;
    LaunchTarget::Kind kind;
    const wchar_t* target;
  } cases[] = {
      {L"iexplore.exe", L"http://example.com/a?b=1", LaunchTarget::ShellOpen, L"http://example.com/a?b=1"},
      {L"IEXPLORE.EXE", L"www.example.com", LaunchTarget::ShellOpen, L"http://www.example.com"},
      {L"iexplore.exe", L"https://x.org/a b", LaunchTarget::ShellOpen, L"https://x.org/a%20b"},
      {L"iexplore.exe", L"file:///c:/windows/system32/calc.exe", LaunchTarget::None, L""},
      {L"iexplore.exe", L"javascript:alert(1)", LaunchTarget::None, L""},
      {L"iexplore.exe", L"C:\\windows\\notepad.exe", LaunchTarget::None, L""},
      {L"iexplore.exe", L"\\\\evil\\share\\x.exe", LaunchTarget::None, L""},
      {L"iexplore.exe", L"", LaunchTarget::None, L""},
      {L"tmail.exe", L"-to \"a@b.com\"", LaunchTarget::ShellOpen, L"mailto:a@b.com"},
      {L"pmail.exe", L"-to \"a b@c.d?cc=x\"", LaunchTarget::ShellOpen, L"mailto:a%20b@c.d%3Fcc%3Dx"},
      {L"tmail.exe", L"a@b.com", LaunchTarget::None, L""},
      {L"tmail.exe", L"-to \"a\"b@c\"", LaunchTarget::None, L""},
      {L"Pword.exe", L"C:\\exp\\wallet.txt", LaunchTarget::Notepad, L"C:\\exp\\wallet.txt"},
      {L"pword.exe", L"\"C:\\exp\\my wallet.txt\"", LaunchTarget::Notepad, L"C:\\exp\\my wallet.txt"},
      {L"Pword.exe", L"\\temp\\..\\..\\x.txt", LaunchTarget::None, L""},
      {L"PegHelp.exe", L"notes.txt", LaunchTarget::None, L""},
      {L"PegHelp.exe", L"..\\x.htm", LaunchTarget::None, L""},
      {L"cmd.exe", L"/c del *", LaunchTarget::None, L""},
  };
  for (const Case& c : cases) {
    LaunchTarget t = MapLaunch(c.program, c.cmd);
    EXPECT_EQ(t.kind, c.kind) << c.program << L" " << c.cmd;
    EXPECT_EQ(t.target, c.target) << c.program << L" " << c.cmd;
  }
  // Kept out of the table because the target begins with the folder the test program runs from, so
  // only its end can be compared.
  LaunchTarget help = MapLaunch(L"PegHelp.exe", L"safebindermax.htm");
  EXPECT_EQ(help.kind, LaunchTarget::ShellOpen);
  // "\safebindermax.htm" has 18 characters. The target must be longer, so that a folder stands
  // before it and the subtraction below cannot wrap.
  ASSERT_GT(help.target.size(), 18u);
  EXPECT_EQ(help.target.substr(help.target.size() - 18), L"\\safebindermax.htm") << "beside the program";
}

TEST(PlatformLauncher, ARecorderReplacesTheDesktopLauncher) {
  {
    uitest::RecordingLauncher recorder(false);
    // Both launches report false and are still recorded, so the list holds what was asked for and
    // not what was started.
    EXPECT_FALSE(LaunchProgram(L"iexplore.exe", L"http://example.com"));
    EXPECT_FALSE(LaunchProgram(L"Pword.exe", nullptr));
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].first, L"iexplore.exe");
    EXPECT_EQ(recorder.calls[0].second, L"http://example.com");
    // A null command line is recorded as an empty string.
    EXPECT_EQ(recorder.calls[1].second, L"");
  }
  // The desktop launcher is back: a refused command line starts nothing.
  EXPECT_FALSE(LaunchProgram(L"iexplore.exe", L"file:///c:/x.exe"));
  // A null program name is answered with false as well.
  EXPECT_FALSE(LaunchProgram(nullptr, L"x"));
}

}  // namespace
}  // namespace sb
