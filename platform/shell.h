// The device shell: the title bar with the current title and its OK button,
// full-screen dialogs, and the activation and setting-change handlers.
//
// The chrome is real windows of our own classes ("SafebinderMax.TitleBar"
// across the top 26 pixels, menu bars across the bottom 26, menu_bar.h),
// created on first use on the calling thread and never activated. The title
// bar shows the current window: the active top-level window of that thread
// (while a chrome window or nothing is active: the thread's uppermost
// visible, enabled window, else the last one). Its title is the
// text given with ShellSetTitle, else the window's caption. When the current
// window has its OK button shown, a tap on the button at the right posts
// WM_COMMAND with IDOK (1), lParam 0, to that window.
// Threads: the user-interface thread only (the one that made the chrome).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace sb {

constexpr wchar_t kTitleBarClass[] = L"SafebinderMax.TitleBar";

// Shows or hides the OK button in the title bar for this window. The button
// sends IDOK whichever form it has.
void ShellShowOkButton(HWND hwnd, bool show);
bool ShellOkButtonShown(HWND hwnd);

// Lets the OK button pass no tap for the next ms milliseconds (device
// clock, device_paths.h): for a window that ends itself while the user is
// still on the way to its OK, so that the tap meant for it does not act on
// the window below. 0 ends a hold.
constexpr uint32_t kOkTapHoldMs = 1500;
void ShellHoldOkTaps(uint32_t ms);

// The title-bar text for this window (null or empty: back to its caption).
void ShellSetTitle(HWND hwnd, const wchar_t* title);
std::wstring ShellTitleOf(HWND hwnd);

// Shows or hides the input-panel button at the right of the menu bar while
// this window is current (shown by default).
void ShellShowInputPanelButton(HWND hwnd, bool show);

// Full-screen dialogs (flags may be combined).
enum ShellDialogFlags : uint32_t {
  SHELL_DIALOG_OK_BUTTON = 0x01,     // OK button in the title bar
  SHELL_DIALOG_DONE_BUTTON = 0x02,   // the same button, for "Done" dialogs
  SHELL_DIALOG_FULLSCREEN = 0x04,    // size to the visible desktop, above the menu bar
  SHELL_DIALOG_SIP_DOWN = 0x08,      // lower the input panel first
  SHELL_DIALOG_NO_MENU_BAR = 0x10,   // take the menu-bar strip too
  SHELL_DIALOG_EMPTY_MENU_BAR = 0x20, // give the dialog an empty menu bar
};
// What the program's full-screen dialogs ask for.
constexpr uint32_t kShellFullScreenDialog =
    SHELL_DIALOG_OK_BUTTON | SHELL_DIALOG_FULLSCREEN | SHELL_DIALOG_EMPTY_MENU_BAR;

// Makes hwnd (a dialog or a property sheet, top-level) a full-screen device
// dialog as the flags say. Returns false for a window that does not exist.
bool ShellInitDialog(HWND hwnd, uint32_t flags);

// Moves and sizes a top-level window to where a full-screen window belongs
// now: the visible desktop, less the menu-bar strip while the input panel is
// hidden (unless the window took the strip with SHELL_DIALOG_NO_MENU_BAR).
void ShellFitToScreen(HWND hwnd);

// Moves (and if need be shortens) a pop-up that opened beside `anchor` (a
// drop-down list under its box, a calendar under its date) so it lies in the
// visible screen: below the anchor if it fits, else above, else (mayShorten:
// a list that scrolls) on the side with more room, cut to it, or over the
// anchor against the bottom; never past the screen's right edge.
void ShellKeepPopupOnScreen(HWND popup, RECT anchor, bool mayShorten);
// The same for a combo box's dropped list, once the combo box has placed it
// (the drop-down notification comes before that, so this waits for the next
// pass of the message loop).
void ShellKeepDropListOnScreenSoon(HWND combo);

// The record the program keeps per window for the shell's activation and
// setting-change handlers: exactly 12 bytes, size first (12). The shell
// owns the meaning of the other two words. A record whose size is not 12 is
// refused by both handlers.
struct ShellActivateInfo {
  uint32_t size;       // 12
  uint32_t lastFocus;  // the focus window at deactivation (a window handle's 32 significant bits)
  uint32_t flags;      // the shell's own bits
};
static_assert(sizeof(ShellActivateInfo) == 12, "the record is 12 bytes");

void InitShellActivateInfo(ShellActivateInfo* info);  // zero and size 12

// WM_ACTIVATE: on deactivation remembers the focus (when it is hwnd or one of
// its children) and the input panel's state; on a later activation shows or
// hides the panel as it was. Focus stays the program's business. Returns
// true when handled.
bool ShellHandleActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, ShellActivateInfo* info);

// WM_SETTINGCHANGE: for wParam 224 (the input panel changed) or (WPARAM)-1
// (asked for by the program) refits hwnd with ShellFitToScreen and returns
// true; anything else returns false and changes nothing.
bool ShellHandleSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, ShellActivateInfo* info);

// The title bar window (made if need be), for tests and screenshots.
HWND ShellTitleBarWindow();

// Repaints the chrome now: the current window, its title, OK button and menu
// bar. The chrome also refreshes itself every 200 ms.
void ShellRefreshChrome();

// The window the chrome currently follows (may be null).
HWND ShellCurrentWindow();

// Destroys the chrome and forgets every per-window state (tests).
void ShellResetForTesting();

}  // namespace sb
