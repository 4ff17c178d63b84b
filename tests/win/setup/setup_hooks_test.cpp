// The install-hook library in the test's own process, loaded by name and
// called through GetProcAddress as the installer calls it, against the real
// registry of the test prefix.
#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cwctype>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/device_paths.h"
#include "platform/device_screen_size.h"
#include "platform/message_box_fit.h"
#include "platform/shell.h"
#include "setup/device_menu_bar.h"
#include "setup/device_shape.h"
#include "setup/device_title_bar.h"
#include "setup/installer/installer_window.h"
#include "setup/setup_resource.h"
#include "tests/win/harness/ui_harness.h"
#include "tests/win/setup/setup_fixture.h"

namespace sbsetuptest {
namespace {

using sb::uitest::DialogAnswerer;

// These texts are matched against what the answerer records for a box, its caption, a newline and
// its static text, so a change of wording, line break or quote mark in the library has to be made
// here too.
constexpr wchar_t kRemovalCaption[] = L"Safebinder Max Uninstaller";
constexpr wchar_t kConfirmText[] =
    L"Before continuing, make sure you have closed the Safebinder Max application.\n\n"
    L"Continue with removing this program?";
constexpr wchar_t kInstalledText[] =
    L"Installation of Safebinder Max is complete.\n\n\nTo run Safebinder Max, tap Start, Programs and select "
    L"'Safebinder Max'.";

// Module names carry whatever letter case the linker or loader recorded, while the tests compare
// with lower-case literals. The argument is a copy, so the caller's string stays as it was.
std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// The names of the DLLs a loaded module imports.
std::vector<std::wstring> ImportsOf(HMODULE module) {
  std::vector<std::wstring> names;
  // The handle of a loaded module is the address it is mapped at, so adding a relative virtual
  // address from its headers gives a usable pointer without converting file offsets.
  auto* base = reinterpret_cast<const BYTE*>(module);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // A module with no import directory has address zero here. The list is then empty, which the
  // calling test counts as a failure.
  if (!dir.VirtualAddress) return names;
  // The descriptor table carries no count. It ends with a zeroed entry, so a zero Name stops the
  // walk.
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    const char* n = reinterpret_cast<const char*>(base + d->Name);
    names.push_back(Lower(std::wstring(n, n + strlen(n))));
  }
  return names;
}

std::vector<std::wstring> LoadedModules() {
  std::vector<std::wstring> names;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
  if (snap == INVALID_HANDLE_VALUE) return names;
  MODULEENTRY32W me{};
  // Module32FirstW fails unless the structure's size is filled in first.
  me.dwSize = sizeof me;
  for (BOOL ok = Module32FirstW(snap, &me); ok; ok = Module32NextW(snap, &me)) names.push_back(Lower(me.szModule));
  CloseHandle(snap);
  return names;
}

// Members are built in order and destroyed in reverse. The registry is therefore saved before the
// library is loaded, and put back only after the hooks object has gone.
class SetupHooksTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test calls a hook when the
  // library could not be loaded.
  void SetUp() override { ASSERT_NE(hooks_.module, nullptr) << "safebindermaxsetup.dll not built"; }
  RegistrySnapshot registry_;
  Hooks hooks_;
};

TEST_F(SetupHooksTest, ExportsTheFourHooksAndImportsOnlySystemLibraries) {
  EXPECT_NE(hooks_.installInit, nullptr);
  EXPECT_NE(hooks_.installExit, nullptr);
  EXPECT_NE(hooks_.uninstallInit, nullptr);
  EXPECT_NE(hooks_.uninstallExit, nullptr);
  // The names are in lower case because ImportsOf folds what it returns. A library that starts
  // importing another system DLL fails the test until that DLL is listed here.
  const std::vector<std::wstring> system = {L"kernel32.dll", L"user32.dll", L"gdi32.dll", L"advapi32.dll",
                                            L"shell32.dll",  L"ole32.dll",  L"msvcrt.dll"};
  std::vector<std::wstring> imports = ImportsOf(hooks_.module);
  EXPECT_FALSE(imports.empty());
  for (const std::wstring& name : imports)
    EXPECT_NE(std::find(system.begin(), system.end(), name), system.end()) << "imports " << name.c_str();

  // Calling every hook loads nothing of the program.
  DeviceRoot device;
  // Each hook holds its caller until its box is closed, so the answers for all four boxes are
  // registered before the first call. They are told apart by a piece of their text.
  DialogAnswerer answers;
  answers.PressOnText(L"Language:", IDC_SETUP_CONTINUE);
  answers.PressOnText(L"Installation of Safebinder Max", IDOK);
  answers.PressOnText(L"Before continuing", IDNO);
  answers.PressOnText(L"Uninstallation complete.", IDOK);
  EXPECT_EQ(hooks_.installInit(nullptr, TRUE, FALSE, L"\\Program Files\\Safebinder Max"), INSTALL_INIT_CONTINUE);
  EXPECT_EQ(hooks_.installExit(nullptr, L"\\Program Files\\Safebinder Max", 0, 0, 0, 0, 0), INSTALL_EXIT_DONE);
  // The No pressed above comes back as a cancel. The last hook is called regardless, since the aim
  // here is to run all four.
  EXPECT_EQ(hooks_.uninstallInit(nullptr, L"\\Program Files\\Safebinder Max"), UNINSTALL_INIT_CANCEL);
  EXPECT_EQ(hooks_.uninstallExit(nullptr), UNINSTALL_EXIT_DONE);
  EXPECT_EQ(answers.Answered(), 4);
  // The import table shows only what is bound at load time. Listing the modules after the calls
  // also catches a DLL or program file that a hook loaded while running.
  for (const std::wstring& m : LoadedModules()) {
    EXPECT_NE(m, L"safebindermaxres.dll");
    EXPECT_NE(m, L"safebindermax.exe");
  }
}

// How a person closes the welcome screen.
struct CloseWay {
  const char* name;
  // A plain function pointer, so the lambdas in the table below can capture nothing and work from
  // the dialog handle alone.
  void (*close)(HWND dialog);
};

// The title and menu bars are top-level windows owned by the dialog, not its children, so they are
// looked up by owner and class among the thread's windows.
HWND OwnedWindow(HWND owner, const wchar_t* cls) {
  return sb::uitest::FindThreadWindow(
      [&](HWND w) { return GetWindow(w, GW_OWNER) == owner && sb::uitest::ClassOf(w) == cls; });
}

// Four ways out of the same screen, and the test expects the install to go on after each, Cancel
// and the close message included. Those two are posted rather than sent, so the answerer's
// callback returns before the dialog handles them.
const CloseWay kCloseWays[] = {
    {"its button", [](HWND dlg) { sb::uitest::PressButton(dlg, IDC_SETUP_CONTINUE); }},
    {"the title bar's OK",
     [](HWND dlg) {
       HWND bar = OwnedWindow(dlg, sbsetup::kSetupTitleBarClass);
       ASSERT_NE(bar, nullptr);
       // The point is in the bar's own coordinates: x is 225, 15 pixels in from the right edge of
       // a 240-pixel bar, and y is 13, the middle of its 26-pixel height. It holds for the default
       // screen only.
       sb::uitest::Tap(bar, POINT{240 - 15, 13});
     }},
    {"Cancel", [](HWND dlg) { PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }},
    {"the close message", [](HWND dlg) { PostMessageW(dlg, WM_CLOSE, 0, 0); }},
};

RECT ScreenRectOf(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Whether a control's text, wrapped as it draws it, fits inside the control
// (less a button's frame): a word wider than the box or a line too many is
// clipped on the device.
::testing::AssertionResult TextFitsItsBox(HWND control) {
  const std::wstring text = sb::uitest::TextOf(control);
  RECT box{};
  GetClientRect(control, &box);
  // Four pixels come off each side of a button, so one of 100x20 leaves 92x12 for its text.
  if (sb::uitest::ClassOf(control) == L"Button") InflateRect(&box, -4, -4);
  HDC dc = GetDC(control);
  // A fresh device context has the default font, so the control's own font is selected; otherwise
  // the measured size would not be that of the drawn text.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  // Only the width is given. DrawTextW wraps to it and grows the bottom by the lines needed, but
  // widens the right edge when a single word is too long. In a box 100 wide, a 120-pixel word
  // gives need.right of 120 and fails on width, while too many lines fail on height.
  RECT need = {0, 0, box.right - box.left, 0};
  DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  if (need.right > box.right - box.left || need.bottom > box.bottom - box.top)
    return ::testing::AssertionFailure() << testing::PrintToString(text) << " needs " << need.right << "x"
                                         << need.bottom << " in " << box.right - box.left << "x"
                                         << box.bottom - box.top;
  return ::testing::AssertionSuccess();
}

TEST_F(SetupHooksTest, WelcomeScreenIsFullScreenAndClosesEveryWayThenFileNamesTheSample) {
  DeviceRoot device;
  const std::wstring sample = device.Documents() + L"\\SampleWallet.wal";
  // Ties the fixture's idea of the documents folder to the program's own lookup. Without this, the
  // File value could match the sample path and still point where the program never looks.
  ASSERT_EQ(sample, sb::DocumentsFolder() + L"\\SampleWallet.wal") << "where the program looks for documents";
  for (const CloseWay& way : kCloseWays) {
    SCOPED_TRACE(way.name);
    // Cleared for each way of closing, so the File value read at the end was written by this call
    // and not left by the round before.
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kMakerKey);
    DWORD shownAfter = 0;
    bool checked = false;
    const DWORD start = GetTickCount();
    DialogAnswerer answers;
    // The callback runs while installInit is still waiting on its dialog, so capturing this
    // round's locals by reference is sound.
    answers.OnText(L"Language:", [&](HWND dlg) {
      shownAfter = GetTickCount() - start;
      HWND title = OwnedWindow(dlg, sbsetup::kSetupTitleBarClass);
      HWND menu = OwnedWindow(dlg, sbsetup::kSetupMenuBarClass);
      ASSERT_NE(title, nullptr);
      ASSERT_NE(menu, nullptr);
      EXPECT_EQ(sb::uitest::TextOf(title), L"Halcyon Forge");
      // On the default 240x320 screen the title bar takes rows 0 to 26 and the menu bar 294 to
      // 320, which leaves 26 to 294 for the dialog. The three meet without gap or overlap.
      EXPECT_TRUE(SameRect(ScreenRectOf(dlg), RECT{0, 26, 240, 294}));
      EXPECT_TRUE(SameRect(ScreenRectOf(title), RECT{0, 0, 240, 26}));
      EXPECT_TRUE(SameRect(ScreenRectOf(menu), RECT{0, 294, 240, 320}));
      // WS_CAPTION is made of two bits, the border and the dialog frame. Comparing the masked
      // style with 0 demands that both are absent, not just the full caption.
      EXPECT_EQ(GetWindowLongW(dlg, GWL_STYLE) & WS_CAPTION, 0);
      EXPECT_EQ(sb::uitest::ControlText(dlg, IDC_SETUP_CONTINUE),
                L"Continue installation of Halcyon Forge Safebinder Max...");
      EXPECT_EQ(sb::uitest::ControlText(dlg, IDC_SETUP_VERSION), L"Version\n" SB_VERSION_TEXT);
      for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!sb::uitest::TextOf(c).empty()) EXPECT_TRUE(TextFitsItsBox(c));
      }
      // Set only after the checks above. A failed ASSERT returns from the callback early and
      // leaves it false, so the test reports that as well. Closing comes last because the controls
      // may be gone afterwards.
      checked = true;
      way.close(dlg);
    });
    EXPECT_EQ(hooks_.installInit(nullptr, TRUE, FALSE, L"\\Program Files\\Safebinder Max"), INSTALL_INIT_CONTINUE);
    EXPECT_TRUE(checked) << "the welcome screen was not shown";
    // The 50 ms below the full wait allow for GetTickCount, which advances in steps of several
    // milliseconds.
    EXPECT_GE(shownAfter, 1450u) << "the hook waits 1.5 s for a running copy to close";
    EXPECT_EQ(sb::uitest::FindThreadWindowByClass(sbsetup::kSetupTitleBarClass), nullptr) << "the chrome goes too";
    DWORD bytes = 0;
    EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, kProgramKey, L"File", &bytes), sample);
    // The stored size counts bytes, two for each UTF-16 unit, and includes the ending null: a
    // 30-character path takes 62.
    EXPECT_EQ(bytes, 2 * (sample.size() + 1));
  }
}

TEST_F(SetupHooksTest, WelcomeScreenFitsAnotherDeviceScreen) {
  DeviceRoot device;
  // The library runs in this process, so it sees a variable set here.
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", L"320x240x16");
  // Both stay all zero if the screen or its menu bar never appears, and the comparisons at the end
  // then fail.
  RECT dialog{}, menu{};
  DialogAnswerer answers;
  answers.OnText(L"Language:", [&](HWND dlg) {
    dialog = ScreenRectOf(dlg);
    if (HWND bar = OwnedWindow(dlg, sbsetup::kSetupMenuBarClass)) menu = ScreenRectOf(bar);
    sb::uitest::PressButton(dlg, IDC_SETUP_CONTINUE);
  });
  hooks_.installInit(nullptr, TRUE, FALSE, L"");
  // Removed as soon as the hook returns, so the tests that follow get the default screen again.
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", nullptr);
  // The bars keep their 26 pixels on the wider, lower screen: 240 less 26 puts the dialog's bottom
  // at 214.
  EXPECT_TRUE(SameRect(dialog, RECT{0, 26, 320, 214}));
  EXPECT_TRUE(SameRect(menu, RECT{0, 214, 320, 240}));
}

// The library reads the device screen as the program does: "X" between the
// numbers is taken, a sign is not (the default screen then).
TEST_F(SetupHooksTest, WelcomeScreenReadsTheDeviceAsTheProgramDoes) {
  struct Case {
    const wchar_t* device;
    // The expected rectangle shows which screen was used: a bottom of 214 means 320x240 was
    // accepted, and 294 with a width of 240 means the setting was refused and the default taken.
    RECT dialog;
  } cases[] = {{L"320X240X16", RECT{0, 26, 320, 214}}, {L"+320x240x16", RECT{0, 26, 240, 294}}};
  for (const Case& c : cases) {
    DeviceRoot device;
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", c.device);
    RECT dialog{};
    DialogAnswerer answers;
    answers.OnText(L"Language:", [&](HWND dlg) {
      dialog = ScreenRectOf(dlg);
      sb::uitest::PressButton(dlg, IDC_SETUP_CONTINUE);
    });
    hooks_.installInit(nullptr, TRUE, FALSE, L"");
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", nullptr);
    EXPECT_TRUE(SameRect(dialog, c.dialog)) << c.device;
  }
}

TEST_F(SetupHooksTest, FileFollowsTheShellsDocumentsFolderWithoutADeviceRoot) {
  // A null value removes the variable, so the documents folder has to come from the shell.
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", nullptr);
  wchar_t docs[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, docs), S_OK);
  DialogAnswerer answers;
  // Answered with IDOK, and the hook is called with its two flags the other way round from the
  // other tests. The File value must be written all the same.
  answers.PressOnText(L"Language:", IDOK);
  hooks_.installInit(nullptr, FALSE, TRUE, L"");
  EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, kProgramKey, L"File"), std::wstring(docs) + L"\\SampleWallet.wal");
  // The second comparison shows that the program's own lookup falls back to the same folder as the
  // library's.
  EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, kProgramKey, L"File"), sb::DocumentsFolder() + L"\\SampleWallet.wal");
}

TEST_F(SetupHooksTest, InstallExitAndUninstallInitAskAndAnswer) {
  DialogAnswerer answers;
  answers.PressOnText(L"Installation of Safebinder Max", IDOK);
  // One of the numbers is 1 here where the other tests pass 0; neither the result nor the text may
  // change for it.
  EXPECT_EQ(hooks_.installExit(nullptr, L"", 0, 1, 0, 0, 0), INSTALL_EXIT_DONE);
  ASSERT_EQ(answers.Seen().size(), 1u);
  EXPECT_EQ(answers.Seen()[0], std::wstring(L"Safebinder\n") + kInstalledText);

  struct Case {
    int button;
    UninstallInitResult result;
  };
  // A new answerer for each button keeps its record to a single box, so the first entry is the one
  // just asked.
  for (Case c : {Case{IDYES, UNINSTALL_INIT_CONTINUE}, Case{IDNO, UNINSTALL_INIT_CANCEL}}) {
    DialogAnswerer ask;
    ask.PressOnText(L"Before continuing", c.button);
    EXPECT_EQ(hooks_.uninstallInit(nullptr, L""), c.result) << c.button;
    ASSERT_EQ(ask.Seen().size(), 1u);
    EXPECT_EQ(ask.Seen()[0], std::wstring(kRemovalCaption) + L"\n" + kConfirmText);
  }
}

// What Uninstall_Exit finds under the maker's key, and what it must leave.
struct RemovalCase {
  const char* name;
  std::vector<std::wstring> otherProducts;  // subkeys beside ours under both roots
  bool makerStays;
};

TEST_F(SetupHooksTest, UninstallExitRemovesOurKeysAndTheMakersOnlyWhenEmpty) {
  // The name must still count as another product: a subkey that does not fit the buffer is no sign
  // that the maker's key is empty.
  const std::wstring longName(140, L'x');  // longer than the 128 characters asked for
  const RemovalCase cases[] = {
      {"ours alone", {}, false},
      {"another product beside ours", {L"Other Product"}, true},
      {"a product with a long name", {longName}, true},
  };
  for (const RemovalCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      // Products made by the case before would otherwise keep the maker's key alive in this one.
      DeleteKeyTree(root, kMakerKey);
      // Windows refuses a plain RegDeleteKey on a key that has subkeys, so this deeper key makes
      // the test fail if the hook removes only the program's key itself.
      MakeKey(root, std::wstring(kProgramKey) + L"\\Deeper");  // removed with everything beneath it
      for (const std::wstring& other : c.otherProducts) MakeKey(root, std::wstring(kMakerKey) + L"\\" + other);
    }
    MakeKey(HKEY_LOCAL_MACHINE, kAppsRecordKey);
    // A neighbour in the installer's records, to show that just the program's own record is
    // removed.
    MakeKey(HKEY_LOCAL_MACHINE, L"Software\\Apps\\Another Maker Tool");
    DialogAnswerer answers;
    answers.PressOnText(L"Uninstallation complete.", IDOK);
    EXPECT_EQ(hooks_.uninstallExit(nullptr), UNINSTALL_EXIT_DONE);
    ASSERT_EQ(answers.Seen().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the caption and first sentence. What follows them is not compared.
    EXPECT_EQ(answers.Seen()[0].rfind(std::wstring(kRemovalCaption) + L"\nUninstallation complete.", 0), 0u)
        << answers.Seen()[0].c_str();
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      EXPECT_FALSE(KeyExists(root, kProgramKey));
      // With ours alone the maker's key must be gone from both roots; with any other product
      // beside it, the key and that product must remain.
      EXPECT_EQ(KeyExists(root, kMakerKey), c.makerStays);
      for (const std::wstring& other : c.otherProducts)
        EXPECT_TRUE(KeyExists(root, std::wstring(kMakerKey) + L"\\" + other));
    }
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAppsRecordKey));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Apps\\Another Maker Tool"));
    // This key is outside the maker's keys and the one record that the snapshot puts back, so the
    // test removes it itself.
    DeleteKeyTree(HKEY_LOCAL_MACHINE, L"Software\\Apps\\Another Maker Tool");
  }
}

TEST_F(SetupHooksTest, UninstallExitWithNothingToRemoveStillEnds) {
  // With every key gone beforehand, the hook meets missing keys at each step and must still show
  // its closing box and report that it is done.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) DeleteKeyTree(root, kMakerKey);
  DeleteKeyTree(HKEY_LOCAL_MACHINE, kAppsRecordKey);
  DialogAnswerer answers;
  answers.PressOnText(L"Uninstallation complete.", IDOK);
  EXPECT_EQ(hooks_.uninstallExit(nullptr), UNINSTALL_EXIT_DONE);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"Software")) << "nothing but our keys is touched";
}

// Where a box's window and its visible children stand on the screen.
std::vector<RECT> LayoutOf(HWND box) {
  // The box comes first, then its visible children in window order, so two layouts of the same box
  // can be compared index by index.
  std::vector<RECT> rects = {ScreenRectOf(box)};
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (IsWindowVisible(c)) rects.push_back(ScreenRectOf(c));
  return rects;
}

// The library's boxes are laid out by the program's own layout, on every
// screen the device may have: inside the screen between the bars, centred,
// without the desktop's close box, their text uncut and the buttons below it.
TEST_F(SetupHooksTest, MessageBoxesAreLaidOutForTheDeviceScreenAsTheProgramsAre) {
  struct Box {
    const wchar_t* text;
    int button;
    void (*show)(const Hooks& hooks);
  };
  const Box boxes[] = {
      {L"Installation of Safebinder Max is complete.", IDOK,
       [](const Hooks& h) { h.installExit(nullptr, L"", 0, 0, 0, 0, 0); }},
      {L"Before continuing", IDNO, [](const Hooks& h) { h.uninstallInit(nullptr, L""); }},
      {L"Uninstallation complete.", IDOK, [](const Hooks& h) { h.uninstallExit(nullptr); }},
  };
  // The null entry removes the variable and so stands for the default screen.
  const wchar_t* screens[] = {nullptr, L"480x640x16", L"320x240x16"};
  for (const wchar_t* device : screens) {
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", device);
    // Read after the variable is set, so the expected bounds are worked out from the same screen
    // the library will use.
    const sb::DeviceScreenInfo screen = sb::DeviceScreenSetting();
    const RECT visible = {0, sb::kTitleBarHeight, screen.width, screen.height - sb::kMenuBarHeight};
    for (const Box& b : boxes) {
      SCOPED_TRACE(testing::Message() << (device ? device : L"default") << ": " << b.text);
      bool seen = false;
      DialogAnswerer answers;
      answers.OnText(b.text, [&](HWND box) {
        seen = true;
        const RECT r = ScreenRectOf(box);
        EXPECT_TRUE(r.left >= visible.left && r.top >= visible.top && r.right <= visible.right &&
                    r.bottom <= visible.bottom)
            << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        // Halving whole pixels can lose one: a box from 10 to 229 has its middle at 119, accepted
        // on a screen whose middle is 120.
        EXPECT_NEAR((r.left + r.right) / 2, screen.width / 2, 1);
        EXPECT_FALSE(GetWindowLongPtrW(box, GWL_STYLE) & WS_SYSMENU) << "no desktop close box";
        // With several buttons the last one visited is kept. Its top stands for the row in the
        // check below.
        RECT text{}, button{};
        for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
          if (!IsWindowVisible(c)) continue;
          const RECT cr = ScreenRectOf(c);
          EXPECT_TRUE(cr.left >= r.left && cr.right <= r.right && cr.bottom <= r.bottom)
              << sb::uitest::TextOf(c).c_str();
          // Whatever is not a button is taken as the message text, except the static whose type
          // bits say icon, which has no text to measure.
          if (sb::uitest::ClassOf(c) == L"Button") {
            button = cr;
          } else if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
            text = cr;
            EXPECT_TRUE(TextFitsItsBox(c));
          }
        }
        EXPECT_GE(button.top, text.bottom) << "the buttons sit below the text";
        // The shared layout, run again, finds nothing to move.
        const std::vector<RECT> before = LayoutOf(box);
        sb::FitMessageBoxToScreen(box, screen);
        const std::vector<RECT> after = LayoutOf(box);
        // The counts must agree before the loop indexes both lists by the same number.
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(SameRect(before[i], after[i])) << "part " << i;
        // Pressed last, since it closes the box that the checks above still read, and lets the
        // hook return.
        sb::uitest::PressButton(box, b.button);
      });
      b.show(hooks_);
      EXPECT_TRUE(seen);
    }
  }
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", nullptr);
}

// Pictures for the README: scripts/screenshot sets SB_SETUP_SCREENSHOTS.
TEST_F(SetupHooksTest, Screenshots) {
  wchar_t dir[MAX_PATH] = {};
  // The call returns 0 when the variable is not set, so an ordinary run skips this test.
  if (!GetEnvironmentVariableW(L"SB_SETUP_SCREENSHOTS", dir, MAX_PATH)) GTEST_SKIP() << "no folder given";
  DeviceRoot device;
  auto shoot = [&](const wchar_t* file, int button) {
    // The returned callback runs long after shoot has returned, so it holds copies of the file
    // name, the button and the folder.
    return [=](HWND w) {
      // Repaints the window and its children at once, and the pump after it handles the remaining
      // messages before the picture is taken.
      RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      sb::uitest::PumpFor(400);
      // The picture is of the installer's process, which has none of the
      // program's chrome: hide the title bar the harness makes for itself.
      ShowWindow(sb::ShellTitleBarWindow(), SW_HIDE);
      EXPECT_TRUE(sb::uitest::SaveDeviceScreenPng(std::wstring(dir) + L"\\" + file));
      sb::uitest::PressButton(w, button);
    };
  };
  {
    // The installer's window is passed to the hooks as their parent and stands behind their boxes.
    // The braces destroy it before the removal window is made, so the two never share a picture.
    sbinstall::InstallerWindow screen(L"Installing", L"Installing Halcyon Forge, Inc. Safebinder Max...");
    DialogAnswerer answers;
    answers.OnText(L"Language:", shoot(L"setup_welcome.png", IDC_SETUP_CONTINUE));
    answers.OnText(L"Installation of Safebinder Max is complete.", shoot(L"setup_install_complete.png", IDOK));
    hooks_.installInit(screen.hwnd(), TRUE, FALSE, L"");
    hooks_.installExit(screen.hwnd(), L"", 0, 0, 0, 0, 0);
  }
  {
    sbinstall::InstallerWindow screen(L"Remove Programs", L"Removing Safebinder Max...");
    DialogAnswerer answers;
    answers.OnText(L"Before continuing", shoot(L"setup_remove_question.png", IDYES));
    answers.OnText(L"Uninstallation complete.", shoot(L"setup_remove_complete.png", IDOK));
    hooks_.uninstallInit(screen.hwnd(), L"");
    hooks_.uninstallExit(screen.hwnd());
  }
  // The callbacks left the harness's title bar hidden, and later tests share this process, so the
  // shell state is reset once both installer windows are gone.
  sb::ShellResetForTesting();
}

}  // namespace
}  // namespace sbsetuptest
