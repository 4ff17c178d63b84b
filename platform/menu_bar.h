// Menu bars: the strip of buttons across the bottom 26 pixels of the device
// screen, made from the resource library's menu-bar resources by number.
//
// A menu bar is a window of class "SafebinderMax.MenuBar", an owned pop-up
// of its owner's top-level window (so it goes when that window goes); its
// commands go to the owner itself, which may be a child window such as a
// property-sheet page. The chrome shows the newest bar of the current window
// (shell.h) and hides the others. Buttons send WM_COMMAND (id, lParam the
// bar) to the owner; a button with a pop-up menu first sends WM_INITMENUPOPUP
// to the owner, then tracks the menu above the button (through TrackPopup,
// popup_menu.h) and sends the chosen command to the owner (lParam 0). At the
// right of every bar sits the input-panel button, which shows or hides the
// panel (ShellShowInputPanelButton hides it for a window). An owner may
// destroy or replace its bar while handling the bar's command. The resource
// format is in res/menubars/README.md.
//
// Owner of a bar: whoever created it destroys it (DestroyMenuBar or
// DestroyWindow); a bar whose owner has gone is destroyed by the chrome.
// A resource that is missing or malformed gives no bar (null), never a crash.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <string>

namespace sb {

constexpr wchar_t kMenuBarClass[] = L"SafebinderMax.MenuBar";
constexpr wchar_t kMenuBarResourceType[] = L"MENUBAR";  // custom resource type

// Messages a menu bar answers, with the toolbar's meanings and numbers.
constexpr UINT MBM_ENABLEBUTTON = WM_USER + 1;    // wParam command, lParam TRUE/FALSE; returns TRUE if found
constexpr UINT MBM_ISBUTTONENABLED = WM_USER + 9; // wParam command; returns nonzero when enabled
constexpr UINT MBM_BUTTONCOUNT = WM_USER + 24;    // returns the number of buttons
constexpr UINT MBM_CHANGEBITMAP = WM_USER + 43;   // wParam command, lParam image index; returns TRUE if found
constexpr UINT MBM_GETBITMAP = WM_USER + 44;      // wParam command; returns the image index or -1
constexpr UINT MBM_SETTOOLTIPS = WM_USER + 81;    // 1105: wParam count, lParam const wchar_t* const* texts,
                                                  // given to the buttons in order (copied)
constexpr UINT MBM_GETSUBMENU = WM_USER + 401;    // wParam 0, lParam command; returns the HMENU or 0

// Creates the menu bar menuBarId from resInst for owner. bitmapId names a
// bitmap of bitmapImages images of equal width side by side (0 / 0: no
// images; buttons with an image then show their text, or nothing). The new
// bar replaces no other: callers destroy their old bar first.
HWND CreateMenuBar(HWND owner, HINSTANCE resInst, UINT menuBarId, UINT bitmapId, int bitmapImages);

// A bar with no buttons (what full-screen dialogs get).
HWND CreateEmptyMenuBar(HWND owner);

// A bar of plain text buttons, for the device layer's own dialogs, which
// have no resource library: each sends its command as a resource button does.
struct MenuBarTextButton {
  UINT command;
  const wchar_t* text;
};
HWND CreateTextMenuBar(HWND owner, const MenuBarTextButton* buttons, size_t count);

void DestroyMenuBar(HWND bar);

// The owner's newest menu bar, or null.
HWND MenuBarOf(HWND owner);

bool MenuBarEnableButton(HWND bar, UINT command, bool enable);
bool MenuBarIsButtonEnabled(HWND bar, UINT command);
bool MenuBarSetButtonImage(HWND bar, UINT command, int image);
int MenuBarButtonImage(HWND bar, UINT command);
// Replaces a button's text (at most 80 characters; shown when the button has
// no image) and lays the bar out again.
bool MenuBarSetButtonText(HWND bar, UINT command, const wchar_t* text);
int MenuBarButtonCount(HWND bar);
std::wstring MenuBarButtonText(HWND bar, int index);
UINT MenuBarButtonCommand(HWND bar, int index);
std::wstring MenuBarToolTip(HWND bar, int index);

// The pop-up menu hanging off the button with this command (the menu is
// owned by the bar; valid while the bar lives), or null.
HMENU MenuBarGetSubMenu(HWND bar, UINT command);

// The button's rectangle in the bar's client coordinates (empty if none);
// a tap there (WM_LBUTTONDOWN then WM_LBUTTONUP) presses it.
RECT MenuBarButtonRect(HWND bar, int index);

// Presses a button as a tap would (for the harness): a command button sends
// its command; a pop-up button sends WM_INITMENUPOPUP and opens its menu.
bool MenuBarPressButton(HWND bar, UINT command);

}  // namespace sb
