// The shell's chrome and gestures driven as a user would, under Wine.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device_screen.h"
#include "platform/dialog_tag.h"
#include "platform/input_panel.h"
#include "platform/menu_bar.h"
#include "platform/phone.h"
#include "platform/popup_menu.h"
#include "platform/shell.h"
#include "platform/tap_hold.h"
#include "tests/win/harness/ui_harness.h"

namespace sb {
namespace {

using uitest::PumpFor;
using uitest::PumpUntil;

// Drives the shell's title bar, menu bar, input panel, tap-and-hold gestures, template dialogs and
// phone library through real windows on the test thread. Probe is a top-level window whose
// procedure appends selected messages to a list; a test taps or sends something, pumps the queue,
// then reads that list, the window rectangles or the shell's own state. The chrome and the panel
// outlive a single test, so the PlatformShell fixture resets them before and after. The resource
// numbers and menu commands used here must match the resources linked into the test program.
constexpr UINT kTestMenuBar = 9200;
constexpr UINT kTestBitmap = 9300;
constexpr UINT kTestDialog = 9400;

// One recorded message. For anything but WM_NOTIFY the notify code is 0, and the point is filled
// in for the context gesture alone.
struct Seen {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  UINT notifyCode;
  POINT point;
};

// A top-level window that records what reaches it.
class Probe {
 public:
  // The window class is registered on the first construction and reused by later ones. The window
  // starts at y 26 and is 268 high, so it ends at 294, which is 320 - 26: it fills a 240x320
  // screen between the title bar and the menu bar.
  explicit Probe(const wchar_t* caption = L"Probe window", HWND owner = nullptr) {
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"SbPlatformProbe";
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      RegisterClassW(&wc);
      registered = true;
    }
    hwnd = CreateWindowExW(0, L"SbPlatformProbe", caption, WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, owner,
                           nullptr, GetModuleHandleW(nullptr), this);
    SetActiveWindow(hwnd);
  }
  // A test may already have destroyed the window itself, as the one with the nested dialog does,
  // so the handle is checked first.
  ~Probe() {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
  // Each comparison adds 0 or 1, so the sum is the number of records where both the message and
  // its wParam match.
  int Count(UINT msg, WPARAM wParam) const {
    int n = 0;
    for (auto& s : seen) n += s.msg == msg && s.wParam == wParam;
    return n;
  }
  int Count(UINT msg) const {
    int n = 0;
    for (auto& s : seen) n += s.msg == msg;
    return n;
  }
  HWND hwnd = nullptr;
  std::vector<Seen> seen;
  ShellActivateInfo sai{};
  bool followPanel = false;
  HMENU initialised = nullptr;
  bool recreateBarOnCommand = false;  // as the main window does on some commands
  HWND bar = nullptr;

 private:
  // The Probe pointer arrives in the creation parameters and is stored on WM_NCCREATE. Messages
  // that come before that find no pointer and go to the default handling. WM_NCCREATE itself also
  // ends in DefWindowProcW, whose result lets the creation go on.
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE)
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<Probe*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
      case WM_COMMAND:
        self->seen.push_back({msg, wParam, lParam, 0, {}});
        // Destroys the bar while that bar may still be handling the tap that sent this command, so
        // the bar's code must not touch its window or data afterwards without checking. The new
        // handle is kept in bar for the test to compare.
        if (self->recreateBarOnCommand) {
          DestroyMenuBar(self->bar);
          self->bar = CreateMenuBar(hwnd, GetModuleHandleW(nullptr), 9200, 0, 0);
        }
        return 0;
      case WM_SETTINGCHANGE:
      case WM_CONTEXTMENU:
        self->seen.push_back({msg, wParam, lParam, 0, {}});
        // The message is recorded first and then handled, so it is counted whether or not the
        // window follows the panel. The handler refuses a record without its size, so a test that
        // sets followPanel calls InitShellActivateInfo beforehand.
        if (msg == WM_SETTINGCHANGE && self->followPanel) ShellHandleSettingChange(hwnd, wParam, lParam, &self->sai);
        return 0;
      case WM_INITMENUPOPUP:
        self->seen.push_back({msg, wParam, lParam, 0, {}});
        self->initialised = reinterpret_cast<HMENU>(wParam);
        // Changes the menu during the notification, before it is displayed. A test later finds
        // this item greyed, which shows that the owner was asked in time.
        EnableMenuItem(self->initialised, 40022, MF_BYCOMMAND | MF_GRAYED);
        return 0;
      case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        Seen s{msg, wParam, lParam, hdr->code, {}};
        // Other notifications carry other structures behind lParam, so the cast is made for this
        // code alone. The point is copied because the sender's structure need not outlive the
        // message.
        if (hdr->code == NM_CONTEXTGESTURE) s.point = reinterpret_cast<ContextGestureInfo*>(lParam)->ptClient;
        self->seen.push_back(s);
        return 0;
      }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
};

// Removes the device setting and resets the shell before a test, so the fixed coordinates for a
// 240x320 screen hold. The popup chooser is cleared at the end, or a later test would have its
// menus answered by it.
class PlatformShell : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", nullptr);
    ShellResetForTesting();
  }
  void TearDown() override {
    SetPopupChooserForTesting(nullptr);
    ShellResetForTesting();
  }
  HINSTANCE inst = GetModuleHandleW(nullptr);
};

// Whole-number midpoint: a rectangle from (0, 0) to (40, 26) gives (20, 13).
POINT Centre(RECT r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST_F(PlatformShell, TitleBarShowsTheCurrentWindowAndItsOkButtonSendsCommandOne) {
  Probe probe(L"Safebinder Max");
  ShellShowOkButton(probe.hwnd, true);
  HWND title = ShellTitleBarWindow();
  ASSERT_TRUE(title);
  EXPECT_EQ(uitest::ClassOf(title), L"SafebinderMax.TitleBar");
  EXPECT_EQ(ShellCurrentWindow(), probe.hwnd);
  RECT tr;
  GetWindowRect(title, &tr);
  EXPECT_EQ(tr.top, 0);
  EXPECT_EQ(tr.bottom - tr.top, 26);
  EXPECT_EQ(tr.right - tr.left, 240);

  ShellSetTitle(probe.hwnd, L"Other title");
  EXPECT_EQ(ShellTitleOf(probe.hwnd), L"Other title");
  // A null title drops the override, and the window's own caption shows again.
  ShellSetTitle(probe.hwnd, nullptr);
  EXPECT_EQ(ShellTitleOf(probe.hwnd), L"Safebinder Max");

  // x is 225, 15 pixels in from the right edge, and y is 13, half of the 26-pixel bar. The OK
  // button has to cover that point.
  uitest::Tap(title, POINT{240 - 15, 13});
  ASSERT_TRUE(PumpUntil([&] { return probe.Count(WM_COMMAND, IDOK) == 1; }, 2000));

  // Without the button a tap there sends nothing.
  ShellShowOkButton(probe.hwnd, false);
  uitest::Tap(title, POINT{240 - 15, 13});
  // That nothing arrives cannot be waited for as a condition, so the queue is pumped for a fixed
  // time. The count stays at 1 from the earlier tap.
  PumpFor(300);
  EXPECT_EQ(probe.Count(WM_COMMAND, IDOK), 1);
}

TEST_F(PlatformShell, TheChromeIsDrawnOnTheDeviceScreen) {
  Probe probe(L"Safebinder Max");
  ShellShowOkButton(probe.hwnd, true);
  HWND bar = CreateMenuBar(probe.hwnd, inst, kTestMenuBar, kTestBitmap, 2);
  ASSERT_TRUE(bar);
  ShellRefreshChrome();
  // Gives the windows time to handle their paint messages before the pixels are read.
  PumpFor(100);
  int w = 0, h = 0;
  std::vector<uint32_t> px = uitest::CaptureDeviceScreen(&w, &h);
  ASSERT_EQ(w, 240);
  ASSERT_EQ(h, 320);
  // Pixels are stored row by row, so row 13, column 120 is index 13 * 240 + 120 = 3240. Red is in
  // the high byte of the 24-bit value: 36 is 0x24 and 120 is 0x78, giving 0x002478.
  EXPECT_EQ(px[13 * w + 120], 0x002478u) << "dark blue title bar, RGB(0, 36, 120)";
  EXPECT_EQ(px[(320 - 10) * w + 200], 0xD6D3CEu) << "grey menu bar";
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  // The process id keeps test programs running at the same time from writing the same file.
  std::wstring file = std::wstring(tmp) + L"sb_platform_shot_" + std::to_wstring(GetCurrentProcessId()) + L".png";
  ASSERT_TRUE(uitest::SaveDeviceScreenPng(file));
  HANDLE f = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  char sig[8] = {};
  DWORD got = 0;
  ReadFile(f, sig, 8, &got, nullptr);
  CloseHandle(f);
  DeleteFileW(file.c_str());
  // A PNG file starts with one non-ASCII byte followed by the letters PNG, so the comparison skips
  // the first byte.
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
}

// Any combo box of the thread, made after the shell's chrome: its list,
// which the desktop has room for below the device screen, drops inside it
// (above the box, the side with room), and drops there again.
TEST_F(PlatformShell, AComboBoxsDroppedListStaysOnTheDeviceScreen) {
  Probe probe(L"Safebinder Max");
  ASSERT_TRUE(ShellTitleBarWindow());  // the chrome, and with it the watch on drop-down lists
  // The box starts at y 230 in a window at 26, so at 256 on the screen. For a combo box the height
  // of 200 includes the dropped list, which would reach to 456 on a screen 320 high.
  HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, 10, 230,
                               120, 200, probe.hwnd, nullptr, inst, nullptr);
  ASSERT_TRUE(combo);
  for (int i = 0; i < 8; ++i) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Row"));
  COMBOBOXINFO info = {};
  info.cbSize = sizeof(info);
  // The dropped list is a separate window and not a child of the combo box, so its handle is
  // fetched here to be measured. The call fails unless cbSize is set.
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  const RECT screen = VisibleDesktopRect();
  RECT box;
  GetWindowRect(combo, &box);
  for (int drop = 0; drop < 2; ++drop) {
    uitest::Tap(combo, POINT{40, 8});
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(info.hwndList) != FALSE; }, 2000));
    PumpFor(100);
    RECT list;
    GetWindowRect(info.hwndList, &list);
    EXPECT_GE(list.top, screen.top) << drop;
    EXPECT_LE(list.bottom, screen.bottom) << drop;
    EXPECT_LE(list.bottom, box.top) << drop;  // above the box: no room below it
    // Closes the list so that the next tap opens it again instead of folding it up. The second
    // round shows that the position is corrected on a later drop as well.
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    PumpFor(50);
  }
  DestroyWindow(combo);
}

TEST_F(PlatformShell, MenuBarFromAResourceSendsItsCommandsToTheOwner) {
  Probe probe;
  HWND bar = CreateMenuBar(probe.hwnd, inst, kTestMenuBar, kTestBitmap, 2);
  ASSERT_TRUE(bar);
  EXPECT_EQ(MenuBarOf(probe.hwnd), bar);
  EXPECT_EQ(uitest::ClassOf(bar), L"SafebinderMax.MenuBar");
  PumpFor(50);
  RECT br;
  GetWindowRect(bar, &br);
  EXPECT_EQ(br.top, 320 - 26);
  EXPECT_EQ(br.bottom, 320);
  EXPECT_TRUE(IsWindowVisible(bar));

  ASSERT_EQ(MenuBarButtonCount(bar), 4);
  EXPECT_EQ(SendMessageW(bar, MBM_BUTTONCOUNT, 0, 0), 4);
  EXPECT_EQ(MenuBarButtonText(bar, 0), L"New");
  EXPECT_EQ(MenuBarButtonText(bar, 1), L"Menu");
  EXPECT_EQ(MenuBarToolTip(bar, 3), L"Lock the wallet");
  EXPECT_EQ(MenuBarButtonImage(bar, 40017), 0);

  // Button 0 sends command 10, while the two checks around the lock button use its command 40017
  // for the state and its position 3 for the tap.
  uitest::Tap(bar, Centre(MenuBarButtonRect(bar, 0)));
  ASSERT_TRUE(PumpUntil([&] { return probe.Count(WM_COMMAND, 10) == 1; }, 2000));

  // The lock button starts disabled; enabled, a tap sends 40017.
  EXPECT_FALSE(MenuBarIsButtonEnabled(bar, 40017));
  uitest::Tap(bar, Centre(MenuBarButtonRect(bar, 3)));
  PumpFor(100);
  EXPECT_EQ(probe.Count(WM_COMMAND, 40017), 0);
  EXPECT_TRUE(SendMessageW(bar, MBM_ENABLEBUTTON, 40017, TRUE));
  uitest::Tap(bar, Centre(MenuBarButtonRect(bar, 3)));
  ASSERT_TRUE(PumpUntil([&] { return probe.Count(WM_COMMAND, 40017) == 1; }, 2000));

  EXPECT_TRUE(SendMessageW(bar, MBM_CHANGEBITMAP, 40017, 1));
  EXPECT_EQ(MenuBarButtonImage(bar, 40017), 1);
  // The bar was created with an image count of 2, so the valid indexes are 0 and 1, and 2 is
  // refused.
  EXPECT_FALSE(SendMessageW(bar, MBM_CHANGEBITMAP, 40017, 2)) << "only two images";
  EXPECT_FALSE(MenuBarEnableButton(bar, 55555, true));

  const wchar_t* tips[] = {L"Tip for New"};
  // The wParam is the number of strings in the array. With one string, button 0 gets a new tip and
  // button 3 keeps the one it had.
  SendMessageW(bar, MBM_SETTOOLTIPS, 1, reinterpret_cast<LPARAM>(tips));
  EXPECT_EQ(MenuBarToolTip(bar, 0), L"Tip for New");
  EXPECT_EQ(MenuBarToolTip(bar, 3), L"Lock the wallet");

  DestroyMenuBar(bar);
  EXPECT_FALSE(IsWindow(bar));
  EXPECT_EQ(MenuBarOf(probe.hwnd), nullptr);
}

TEST_F(PlatformShell, AnOwnerMayReplaceTheBarFromItsOwnCommand) {
  Probe probe;
  probe.recreateBarOnCommand = true;
  probe.bar = CreateMenuBar(probe.hwnd, inst, kTestMenuBar, 0, 0);
  ASSERT_TRUE(probe.bar);
  // The old handle is saved because the command handler overwrites probe.bar during the tap.
  HWND first = probe.bar;
  uitest::Tap(first, Centre(MenuBarButtonRect(first, 0)));
  ASSERT_TRUE(PumpUntil([&] { return probe.Count(WM_COMMAND, 10) == 1; }, 2000));
  EXPECT_FALSE(IsWindow(first));
  ASSERT_TRUE(probe.bar);
  EXPECT_EQ(MenuBarOf(probe.hwnd), probe.bar);
  // Stands in for the user's choice: the popup is answered with 40002 at once.
  SetPopupChooserForTesting([](HMENU, POINT) { return 40002u; });
  HWND second = probe.bar;
  // The 0 is not a position here: the button at position 0 sends command 10, while this call runs
  // the popup of the button at position 1. The count is read with no pumping in between, so the
  // command must arrive before the call returns, even though handling it destroys the bar.
  EXPECT_TRUE(MenuBarPressButton(second, 0));
  EXPECT_EQ(probe.Count(WM_COMMAND, 40002), 1);
  EXPECT_FALSE(IsWindow(second));
}

TEST_F(PlatformShell, TheInputPanelButtonTogglesThePanelUnlessTheWindowHidesIt) {
  Probe probe;
  HWND bar = CreateMenuBar(probe.hwnd, inst, kTestMenuBar, 0, 0);
  ASSERT_TRUE(bar);
  // The panel button lies at the right end of the bar, around x 225. The same point raises the
  // panel, lowers it, and does nothing once the button is hidden.
  POINT sip{240 - 15, 13};
  uitest::Tap(bar, sip);
  ASSERT_TRUE(PumpUntil([] { return InputPanelShown(); }, 2000));
  uitest::Tap(bar, sip);
  ASSERT_TRUE(PumpUntil([] { return !InputPanelShown(); }, 2000));
  ShellShowInputPanelButton(probe.hwnd, false);
  uitest::Tap(bar, sip);
  PumpFor(200);
  EXPECT_FALSE(InputPanelShown());
}

TEST_F(PlatformShell, MenuBarPopupIsInitialisedByTheOwnerBeforeItOpens) {
  Probe probe;
  HWND bar = CreateMenuBar(probe.hwnd, inst, kTestMenuBar, 0, 0);
  ASSERT_TRUE(bar);
  HMENU popup = MenuBarGetSubMenu(bar, 0);
  ASSERT_TRUE(popup);
  EXPECT_EQ(reinterpret_cast<HMENU>(SendMessageW(bar, MBM_GETSUBMENU, 0, 0)), popup);
  // Holds a single answer. The first popup takes it and sends 40002; the one opened later by
  // MenuBarPressButton finds none left and is dismissed.
  uitest::MenuChooser chooser({40002});
  uitest::Tap(bar, Centre(MenuBarButtonRect(bar, 1)));
  ASSERT_TRUE(PumpUntil([&] { return probe.Count(WM_COMMAND, 40002) == 1; }, 2000));
  EXPECT_EQ(probe.initialised, popup);
  ASSERT_EQ(chooser.Opened().size(), 1u);
  ASSERT_TRUE(chooser.LastItem(40022));
  EXPECT_FALSE(chooser.LastItem(40022)->enabled) << "the owner greyed it before the menu opened";
  EXPECT_EQ(chooser.LastItem(40002)->text, L"Exit");

  EXPECT_TRUE(MenuBarPressButton(bar, 0));
  PumpFor(50);
  // The owner is asked to prepare the menu at each opening, so there are two of these messages
  // although a single command was sent.
  EXPECT_EQ(probe.Count(WM_INITMENUPOPUP), 2);
  EXPECT_EQ(probe.Count(WM_COMMAND), 1) << "a dismissed menu sends nothing";
}

TEST_F(PlatformShell, MalformedMenuBarResourcesGiveNoBar) {
  Probe probe;
  for (UINT id : {9201u, 9202u, 9203u, 9204u, 9205u, 9999u})
    EXPECT_EQ(CreateMenuBar(probe.hwnd, inst, id, 0, 0), nullptr) << id;
  EXPECT_EQ(CreateMenuBar(probe.hwnd, inst, kTestMenuBar, 9999, 2), nullptr) << "missing bitmap";
  EXPECT_EQ(CreateMenuBar(nullptr, inst, kTestMenuBar, 0, 0), nullptr);
  // A resource may validly describe no buttons. That gives a real bar with a count of 0, unlike
  // the failures above, which give a null handle.
  HWND empty = CreateMenuBar(probe.hwnd, inst, 9206, 0, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(MenuBarButtonCount(empty), 0);
}

TEST_F(PlatformShell, TheCurrentWindowsNewestBarIsTheOneShown) {
  Probe main(L"Main");
  HWND mainBar = CreateMenuBar(main.hwnd, inst, kTestMenuBar, 0, 0);
  Probe dialog(L"Dialog", main.hwnd);
  // Setting up the dialog also gives it an empty menu bar of its own, which covers for the owner's
  // bar while the dialog is current.
  ASSERT_TRUE(ShellInitDialog(dialog.hwnd, kShellFullScreenDialog));
  HWND dialogBar = MenuBarOf(dialog.hwnd);
  ASSERT_TRUE(dialogBar);
  EXPECT_EQ(MenuBarButtonCount(dialogBar), 0);
  EXPECT_EQ(ShellCurrentWindow(), dialog.hwnd);
  EXPECT_TRUE(IsWindowVisible(dialogBar));
  EXPECT_FALSE(IsWindowVisible(mainBar));
  DestroyWindow(dialog.hwnd);
  EXPECT_FALSE(IsWindow(dialogBar)) << "a bar goes with its owner";
  // With the dialog gone, its owner is made active and the chrome refreshed before the check, so
  // the main bar is shown again.
  SetActiveWindow(main.hwnd);
  ShellRefreshChrome();
  EXPECT_TRUE(IsWindowVisible(mainBar));
}

TEST_F(PlatformShell, FullScreenDialogFillsTheScreenBelowTheTitleBar) {
  // The two bars stay 26 pixels high on every size listed: on 480x640 the dialog runs from 26 to
  // 614, and on 240x240 from 26 to 214. The setting is changed before the screen is read and the
  // dialog made.
  for (const wchar_t* device : {L"240x320x16", L"480x640x16", L"240x240x8"}) {
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", device);
    DeviceScreenInfo s = DeviceScreen();
    HWND dlg = CreateTemplateDialog(inst, kTestDialog, nullptr,
                                    [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; }, 0);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(DialogTemplateOf(dlg), kTestDialog);
    ASSERT_TRUE(ShellInitDialog(dlg, kShellFullScreenDialog | SHELL_DIALOG_SIP_DOWN));
    RECT r;
    GetWindowRect(dlg, &r);
    EXPECT_EQ(r.left, 0) << device;
    EXPECT_EQ(r.top, 26) << device;
    EXPECT_EQ(r.right, s.width) << device;
    EXPECT_EQ(r.bottom, s.height - 26) << device;
    EXPECT_FALSE(GetWindowLongPtrW(dlg, GWL_STYLE) & WS_CAPTION) << "the title bar shows the caption";
    EXPECT_TRUE(ShellOkButtonShown(dlg));
    DestroyWindow(dlg);
  }
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", nullptr);
}

TEST_F(PlatformShell, InputPanelTellsTheThreadsWindowsAndTheyFollowIt) {
  Probe probe;
  probe.followPanel = true;
  // Fills in the record's size, without which ShellHandleSettingChange would refuse it and the
  // window would not follow the panel.
  InitShellActivateInfo(&probe.sai);
  EXPECT_EQ(probe.sai.size, 12u);
  EXPECT_FALSE(InputPanelShown());
  ShellFitToScreen(probe.hwnd);
  RECT r;
  GetWindowRect(probe.hwnd, &r);
  EXPECT_EQ(r.bottom, 320 - 26);

  ASSERT_TRUE(ShowInputPanel(true));
  EXPECT_FALSE(ShowInputPanel(true)) << "no change, no message";
  // Still 1 after the second request, because asking for the state the panel is already in sends
  // nothing. No pumping comes before this check, so the message has been delivered by the time
  // ShowInputPanel returns.
  EXPECT_EQ(probe.Count(WM_SETTINGCHANGE, 224), 1);
  RECT vis = VisibleDesktopRect();
  EXPECT_EQ(vis.top, 26);
  // 320 - 26 - 80 = 214: the raised panel takes 80 pixels above the menu bar, and the window's
  // bottom edge moves from 294 to the same 214.
  EXPECT_EQ(vis.bottom, 320 - 26 - 80);
  GetWindowRect(probe.hwnd, &r);
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.bottom, 320 - 26 - 80) << "the window followed the panel up";
  HWND panel = uitest::FindThreadWindowByClass(L"SafebinderMax.InputPanel");
  ASSERT_TRUE(panel);
  EXPECT_TRUE(IsWindowVisible(panel));

  ASSERT_TRUE(ShowInputPanel(false));
  EXPECT_EQ(probe.Count(WM_SETTINGCHANGE, 224), 2);
  GetWindowRect(probe.hwnd, &r);
  EXPECT_EQ(r.bottom, 320 - 26);
  EXPECT_FALSE(IsWindowVisible(panel));

  EXPECT_FALSE(ShellHandleSettingChange(probe.hwnd, 42, 0, &probe.sai)) << "other settings are not ours";
  ShellActivateInfo wrong{};
  EXPECT_FALSE(ShellHandleSettingChange(probe.hwnd, 224, 0, &wrong)) << "a record without its size";
  // A wParam of -1 is accepted as well as 224, while the 42 above is not.
  EXPECT_TRUE(ShellHandleSettingChange(probe.hwnd, static_cast<WPARAM>(-1), 0, &probe.sai));
}

TEST_F(PlatformShell, ActivationRestoresTheInputPanelAsTheWindowLeftIt) {
  Probe probe;
  InitShellActivateInfo(&probe.sai);
  ShowInputPanel(true);
  // Losing the activation stores in the record whether the panel is up, and gaining it puts the
  // panel back that way. Both directions are tried, so neither always raising nor always lowering
  // the panel would pass.
  EXPECT_TRUE(ShellHandleActivate(probe.hwnd, WA_INACTIVE, 0, &probe.sai));
  ShowInputPanel(false);  // another program lowered it
  EXPECT_TRUE(ShellHandleActivate(probe.hwnd, WA_ACTIVE, 0, &probe.sai));
  EXPECT_TRUE(InputPanelShown());
  ShowInputPanel(false);
  ShellHandleActivate(probe.hwnd, WA_INACTIVE, 0, &probe.sai);
  ShowInputPanel(true);
  ShellHandleActivate(probe.hwnd, WA_ACTIVE, 0, &probe.sai);
  EXPECT_FALSE(InputPanelShown());
}

// Adds a tree view with one item, with tap and hold enabled in Notify mode, inside a Probe that
// records the notifications. The probe is a member, so its window exists before SetUp resets the
// shell and outlives TearDown.
class PlatformTapHold : public PlatformShell {
 protected:
  void SetUp() override {
    PlatformShell::SetUp();
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    tree = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | TVS_HASLINES, 0, 0, 200, 200,
                           probe.hwnd, reinterpret_cast<HMENU>(2003), inst, nullptr);
    TVINSERTSTRUCTW ins{};
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<wchar_t*>(L"Root item");
    item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    ASSERT_TRUE(EnableTapAndHold(tree, TapHoldMode::Notify));
    // TVM_GETITEMRECT takes the item's handle from the first bytes of the rectangle and then
    // overwrites them with the result. The TRUE asks for the text alone, so the centre falls on
    // the label and not on the empty part of the row.
    RECT rc{};
    *reinterpret_cast<HTREEITEM*>(&rc) = item;
    SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rc));
    onItem = Centre(rc);
  }
  int Gestures() const {
    int n = 0;
    for (auto& s : probe.seen) n += s.msg == WM_NOTIFY && s.notifyCode == NM_CONTEXTGESTURE;
    return n;
  }
  int Clicks() const {
    int n = 0;
    for (auto& s : probe.seen) n += s.msg == WM_NOTIFY && s.notifyCode == static_cast<UINT>(NM_CLICK);
    return n;
  }
  Probe probe;
  HWND tree = nullptr;
  HTREEITEM item = nullptr;
  POINT onItem{};
};

TEST_F(PlatformTapHold, AHeldPressBecomesTheContextGestureAtItsPoint) {
  uitest::TapAndHold(tree, onItem, 700);
  PumpFor(100);
  ASSERT_EQ(Gestures(), 1);
  EXPECT_EQ(Clicks(), 0) << "the held press is not also a tap";
  const Seen* g = nullptr;
  // The assertion above has found exactly one gesture, so this loop is sure to set the pointer
  // before it is used.
  for (auto& s : probe.seen)
    if (s.notifyCode == NM_CONTEXTGESTURE) g = &s;
  EXPECT_EQ(g->point.x, onItem.x);
  EXPECT_EQ(g->point.y, onItem.y);
  // The wParam is the id of the control that sent the notification, the 2003 given when the tree
  // was created.
  EXPECT_EQ(g->wParam, 2003u);
}

TEST_F(PlatformTapHold, AQuickTapStaysATapAndAMoveCancelsTheHold) {
  uitest::Tap(tree, onItem);
  ASSERT_TRUE(PumpUntil([&] { return Clicks() == 1; }, 2000));
  // Waits well past the tap, so a hold timer left running would have time to fire and be counted.
  PumpFor(600);
  EXPECT_EQ(Gestures(), 0);
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), item);

  // All three messages are queued before any is handled, so a loop the control runs on the button
  // press finds the 20-pixel move and the release waiting.
  PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(onItem.x, onItem.y));
  PostMessageW(tree, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(onItem.x + 20, onItem.y));
  PostMessageW(tree, WM_LBUTTONUP, 0, MAKELPARAM(onItem.x + 20, onItem.y));
  PumpFor(700);
  EXPECT_EQ(Gestures(), 0);
}

TEST_F(PlatformTapHold, ARightClickIsTheSameGestureAndOtherWindowsGetContextMenu) {
  uitest::RightClick(tree, onItem);
  ASSERT_TRUE(PumpUntil([&] { return Gestures() == 1; }, 2000));
  // The owner must see one gesture and not the tree's own right-click notification beside it.
  for (auto& s : probe.seen) EXPECT_NE(s.notifyCode, static_cast<UINT>(NM_RCLICK));

  HWND pane = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 0, 210, 100, 40, probe.hwnd, nullptr,
                              inst, nullptr);
  ASSERT_TRUE(EnableTapAndHold(pane, TapHoldMode::ContextMenu));
  uitest::TapAndHold(pane, POINT{10, 10}, 700);
  ASSERT_TRUE(PumpUntil([&] { return probe.Count(WM_CONTEXTMENU) == 1; }, 2000))
      << "the static passes its context menu to the parent";
  const Seen& c = probe.seen.back();
  // WM_CONTEXTMENU carries screen coordinates, so the tapped point is converted: (10, 10) in a
  // pane at y 210 of a window at y 26 is (10, 246). The halves of lParam are signed 16-bit values,
  // hence the casts to short.
  POINT expect{10, 10};
  ClientToScreen(pane, &expect);
  EXPECT_EQ(static_cast<short>(LOWORD(c.lParam)), expect.x);
  EXPECT_EQ(static_cast<short>(HIWORD(c.lParam)), expect.y);
}

TEST(PlatformDialogs, AnswererPressesTheTaggedDialogAndMessageBoxes) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  uitest::DialogAnswerer answer;
  // The handlers are registered first because both calls below block until their dialog is closed.
  // One matches by template number, the other by text.
  answer.OnTemplate(kTestDialog, [](HWND dlg) {
    uitest::SetControlText(dlg, 100, L"typed");
    uitest::PressButton(dlg, IDOK);
  });
  answer.PressOnText(L"Delete this card?", IDNO);
  // Static because the dialog procedure is a lambda without captures, as a plain function pointer
  // requires, and so cannot reach an ordinary local variable.
  static std::wstring typed;
  INT_PTR r = RunTemplateDialog(inst, kTestDialog, nullptr,
                                [](HWND dlg, UINT m, WPARAM w, LPARAM) -> INT_PTR {
                                  if (m == WM_INITDIALOG) return TRUE;
                                  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
                                    // The text is read before EndDialog, while the control still
                                    // exists. The button's id then becomes the result of
                                    // RunTemplateDialog.
                                    typed = uitest::ControlText(dlg, 100);
                                    EndDialog(dlg, LOWORD(w));
                                    return TRUE;
                                  }
                                  return FALSE;
                                },
                                0);
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(typed, L"typed");
  EXPECT_EQ(MessageBoxW(nullptr, L"Delete this card?", L"Safebinder Max", MB_YESNO), IDNO);
  EXPECT_EQ(answer.Answered(), 2);
  ASSERT_EQ(answer.Seen().size(), 2u);
  EXPECT_NE(answer.Seen()[1].find(L"Delete this card?"), std::wstring::npos);
  // A template that does not exist gives -1, which no button id can be mistaken for.
  EXPECT_EQ(RunTemplateDialog(inst, 4242, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }, 0), -1);
}

TEST(PlatformPhone, AbsentByDefaultAndTheFakeRecordsCalls) {
  EXPECT_EQ(LoadLibraryW(kPhoneLibraryName), nullptr) << "no phone on this device";
  ASSERT_TRUE(uitest::UseFakePhone(true)) << "fake phone folder: " << testing::PrintToString(uitest::FakePhoneFolder());
  HMODULE phone = LoadLibraryW(kPhoneLibraryName);
  // The fake can be switched off straight away: the loaded module stays in memory until
  // FreeLibrary, so the functions looked up below remain valid.
  uitest::UseFakePhone(false);
  ASSERT_TRUE(phone);
  auto call = ModuleFunction<PhoneMakeCallFn>(phone, kPhoneMakeCallName);
  auto count = ModuleFunction<LONG(WINAPI*)()>(phone, "FakePhone_CallCount");
  auto last = ModuleFunction<const wchar_t*(WINAPI*)()>(phone, "FakePhone_LastDestination");
  ASSERT_TRUE(call && count && last);
  PhoneCallRequest req{sizeof(req), kPhoneCallDefault, L"+1 555 0100", nullptr, L"", nullptr};
  EXPECT_EQ(call(&req), 0);
  EXPECT_EQ(count(), 1);
  EXPECT_STREQ(last(), L"+1 555 0100");
  // The record ends in four pointers, which alone take 32 bytes where a pointer is 8 wide, so 24
  // cannot hold it. The count staying at 1 shows that the refused call was not recorded.
  req.size = 24;  // a device-sized record is too small here
  EXPECT_NE(call(&req), 0);
  EXPECT_EQ(count(), 1);
  FreeLibrary(phone);
}

}  // namespace
}  // namespace sb
