#include "platform/shell.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/chrome_internal.h"
#include "platform/device_paths.h"
#include "platform/dialog_scroll.h"
#include "platform/device_screen.h"
#include "platform/input_panel.h"
#include "platform/menu_bar.h"
#include "platform/owners.h"
#include "platform/chrome_paint.h"

namespace sb {
namespace {

constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 200;
constexpr uint32_t kActivateSaved = 1;
constexpr uint32_t kActivateSipUp = 2;

// A window gets an entry when a setter first needs one. Without an entry it behaves as these
// defaults say: no ok button, its own caption as title, the input panel button shown.
struct WindowState {
  bool okButton = false;
  bool hasTitle = false;
  bool sipButton = true;
  bool noMenuStrip = false;
  std::wstring title;
};

// The chrome of the one user-interface thread: the title bar, the menu bars
// in creation order, the per-window shell state.
struct Chrome {
  HWND titleBar = nullptr;
  // The window the chrome showed at the last Update. It may have been destroyed since, so test it
  // with IsWindow or call Update first.
  HWND current = nullptr;
  std::wstring shownTitle;
  bool shownOk = false;
  std::map<HWND, WindowState> windows;
  std::vector<std::pair<HWND, HWND>> bars;  // bar, owner
  FontOwner font;
  FontOwner boldFont;
  bool okPressed = false;
  bool okHeld = false;
  uint32_t okHeldSince = 0;
  uint32_t okHeldMs = 0;
};

Chrome& TheChrome() {
  static Chrome c;
  return c;
}

// Returns null for an unknown window unless create is set. The pointer survives the adding of
// other windows, as map nodes do not move, but not the sweep that drops a dead window's entry.
WindowState* StateOf(HWND hwnd, bool create) {
  Chrome& c = TheChrome();
  auto it = c.windows.find(hwnd);
  if (it != c.windows.end()) return &it->second;
  if (!create) return nullptr;
  return &c.windows[hwnd];
}

void PaintTitleBar(HWND hwnd) {
  Chrome& c = TheChrome();
  PaintDc paint(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  PaintTitleBarOn(paint.get(), rc, c.shownTitle.c_str(), c.boldFont.get(), c.font.get(), c.shownOk, c.okPressed);
}

bool InOkButton(LPARAM lParam) {
  return InTitleBarOk(DeviceScreenWidth(), POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
}

bool OkTapsHeld() {
  Chrome& c = TheChrome();
  if (!c.okHeld) return false;
  // Unsigned difference: right across the tick count's wrap; a clock set
  // back ends the hold rather than stretching it.
  const uint32_t elapsed = DeviceTickCount() - c.okHeldSince;
  // A hold begun at tick 0xFFFFFF00 and tested at 0x64 gives 0x164, or 356 ms, so a 500 ms hold is
  // still on.
  if (elapsed < c.okHeldMs) return true;
  c.okHeld = false;
  return false;
}

LRESULT CALLBACK TitleBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Chrome& c = TheChrome();
  switch (msg) {
    case WM_PAINT:
      PaintTitleBar(hwnd);
      return 0;
    case WM_MOUSEACTIVATE:
      // A tap on the bar must not take activation from the window it is meant for.
      return MA_NOACTIVATE;
    case WM_TIMER:
      if (wParam == kRefreshTimer) chrome::Update();
      return 0;
    case WM_LBUTTONDOWN:
      chrome::Update();  // the button as the current window has it now
      if (c.shownOk && InOkButton(lParam)) {
        c.okPressed = true;
        // With the capture the release arrives here even when the pen has left the bar, so
        // okPressed is cleared and the button is drawn normally again.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_LBUTTONUP:
      if (c.okPressed) {
        c.okPressed = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        InvalidateRect(hwnd, nullptr, FALSE);
        // The window current now, not at the last refresh: the one that
        // showed the button may have ended a moment ago.
        chrome::Update();
        HWND target = c.current;
        // The tap counts only if it ends on the button, the window current now still shows one,
        // and no hold is running.
        if (InOkButton(lParam) && target && IsWindow(target) && ShellOkButtonShown(target) && !OkTapsHeld())
          PostMessageW(target, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
      }
      return 0;
    case WM_DESTROY:
      // Forgetting the handle lets EnsureTitleBar build a new bar on its next call.
      if (c.titleBar == hwnd) c.titleBar = nullptr;
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Every combo box's drop-down list, when it shows, is brought inside the
// device screen once the combo box has placed it where the desktop has room,
// whichever window the combo box is in. Each combo box is met as it is made
// (the combo box class's procedure is wrapped once for the process), and its
// list watched once the box has made it. No hook: under Wine a thread's hook
// costs trips to the server for every message sent (WH_CALLWNDPROC: about a
// third of a Find's tap, 90 ms of a card's opening on a busy machine) or for
// every window made, focused or activated (WH_CBT).
constexpr UINT_PTR kDropListSubclass = 0x444C;  // "DL"
WNDPROC g_comboBoxProc = nullptr;

LRESULT CALLBACK DropListProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR combo) {
  if (msg == WM_WINDOWPOSCHANGED && (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW))
    ShellKeepDropListOnScreenSoon(reinterpret_cast<HWND>(combo));
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(list, &DropListProc, kDropListSubclass);
  return DefSubclassProc(list, msg, wParam, lParam);
}

// A combo box being made: once its WM_CREATE has made the list, the list is
// watched (a simple combo box's list is its child and never drops).
LRESULT CALLBACK WatchedComboBoxProc(HWND combo, UINT msg, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallWindowProcW(g_comboBoxProc, combo, msg, wParam, lParam);
  if (msg == WM_CREATE && result != -1 && (GetWindowLongW(combo, GWL_STYLE) & 3) != CBS_SIMPLE) {
    COMBOBOXINFO info = {};
    info.cbSize = sizeof(info);
    if (GetComboBoxInfo(combo, &info) && info.hwndList)
      SetWindowSubclass(info.hwndList, &DropListProc, kDropListSubclass, reinterpret_cast<DWORD_PTR>(combo));
  }
  return result;
}

// Combo boxes made before this keep the plain procedure: the title bar,
// which calls it, comes before any window of the program.
void WatchComboBoxes() {
  if (g_comboBoxProc) return;
  HWND probe = CreateWindowExW(0, WC_COMBOBOXW, L"", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  if (!probe) return;
  g_comboBoxProc = reinterpret_cast<WNDPROC>(
      SetClassLongPtrW(probe, GCLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchedComboBoxProc)));
  DestroyWindow(probe);
}

HWND EnsureTitleBar() {
  Chrome& c = TheChrome();
  if (c.titleBar && IsWindow(c.titleBar)) return c.titleBar;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  if (!GetClassInfoW(inst, kTitleBarClass, &wc)) {
    wc.lpfnWndProc = TitleBarProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kTitleBarClass;
    if (!RegisterClassW(&wc)) return nullptr;
  }
  chrome::ChromeFont(false);
  int w = DeviceScreenWidth();
  c.titleBar = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kTitleBarClass, L"",
                               WS_POPUP, 0, 0, w, kTitleBarHeight, nullptr, nullptr, inst, nullptr);
  WatchComboBoxes();
  if (c.titleBar) {
    ShowWindow(c.titleBar, SW_SHOWNOACTIVATE);
    SetTimer(c.titleBar, kRefreshTimer, kRefreshMs, nullptr);
  }
  return c.titleBar;
}

BOOL CALLBACK FirstVisible(HWND hwnd, LPARAM lParam) {
  if (!IsWindowVisible(hwnd) || chrome::IsChromeWindow(hwnd)) return TRUE;
  *reinterpret_cast<HWND*>(lParam) = hwnd;
  return FALSE;
}

// The window the chrome follows: the thread's active top-level window; while
// a chrome window or nothing is active, the last one, else the topmost
// visible window of the thread.
// The thread's uppermost window a user could work in: visible, enabled (a
// modal dialog's owner is not), neither chrome nor a menu or tool window.
// A date picker's calendar is a pop-up of its own that takes the
// activation: the title bar stays the one of the window that owns it.
HWND ForTitle(HWND w) {
  wchar_t cls[16] = {};
  if (w && GetClassNameW(w, cls, 16) && lstrcmpW(cls, L"SysMonthCal32") == 0)
    if (HWND owner = GetWindow(w, GW_OWNER)) return owner;
  return w;
}

HWND UppermostOfThread() {
  const DWORD thread = GetCurrentThreadId();
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (GetWindowThreadProcessId(w, nullptr) != thread || !IsWindowVisible(w) || !IsWindowEnabled(w)) continue;
    if (chrome::IsChromeWindow(w) || (GetWindowLongW(w, GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)))
      continue;
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    if (lstrcmpW(cls, L"#32768") == 0) continue;  // a menu being tracked
    return ForTitle(w);
  }
  return nullptr;
}

HWND PickCurrent() {
  Chrome& c = TheChrome();
  HWND active = ForTitle(GetActiveWindow());
  if (active && !chrome::IsChromeWindow(active)) return active;
  // Nothing of ours active (another program has the foreground): a dialog
  // shown since then still counts, not the window it covers.
  if (HWND top = UppermostOfThread()) return top;
  if (c.current && IsWindow(c.current) && IsWindowVisible(c.current)) return c.current;
  HWND top = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FirstVisible, reinterpret_cast<LPARAM>(&top));
  return top;
}

std::wstring CaptionOf(HWND hwnd) {
  // Longer captions are cut to 255 characters.
  wchar_t buf[256];
  int n = GetWindowTextW(hwnd, buf, 256);
  return std::wstring(buf, n > 0 ? n : 0);
}

void SweepDeadWindows() {
  Chrome& c = TheChrome();
  for (auto it = c.windows.begin(); it != c.windows.end();)
    it = IsWindow(it->first) ? std::next(it) : c.windows.erase(it);
  // Bars are collected first and destroyed afterwards: DestroyWindow runs the bar's window
  // procedure at once, and an UnregisterMenuBar call from there would change c.bars under the
  // loop.
  std::vector<HWND> orphans;
  for (auto& b : c.bars)
    if (!IsWindow(b.second)) orphans.push_back(b.first);
  for (HWND bar : orphans) DestroyWindow(bar);
}

HWND BarFor(HWND current) {
  Chrome& c = TheChrome();
  // Climbs from the window through its owners, so a dialog without a bar of its own shows its
  // owner's. At each level the newest bar wins, and a bar registered for a child window counts for
  // that child's top-level window.
  for (HWND w = current; w; w = GetWindow(w, GW_OWNER)) {
    for (auto it = c.bars.rbegin(); it != c.bars.rend(); ++it)
      if (IsWindow(it->second) && GetAncestor(it->second, GA_ROOT) == w) return it->first;
  }
  return nullptr;
}

}  // namespace

namespace chrome {

HFONT ChromeFont(bool bold) {
  Chrome& c = TheChrome();
  if (!c.font) {
    c.font.reset(CreateChromeFont(false));
    c.boldFont.reset(CreateChromeFont(true));
  }
  return bold ? c.boldFont.get() : c.font.get();
}

bool IsChromeWindow(HWND hwnd) {
  wchar_t cls[64];
  if (!GetClassNameW(hwnd, cls, 64)) return false;
  return wcscmp(cls, kTitleBarClass) == 0 || wcscmp(cls, kMenuBarClass) == 0 ||
         wcscmp(cls, kInputPanelClass) == 0;
}

void RegisterMenuBar(HWND bar, HWND owner) {
  // A program's first menu bar also brings up the title bar, and with it the timer that keeps the
  // bars placed.
  EnsureTitleBar();
  TheChrome().bars.emplace_back(bar, owner);
}

void UnregisterMenuBar(HWND bar) {
  auto& bars = TheChrome().bars;
  for (auto it = bars.begin(); it != bars.end(); ++it)
    if (it->first == bar) {
      bars.erase(it);
      break;
    }
}

HWND NewestMenuBarOf(HWND owner) {
  auto& bars = TheChrome().bars;
  for (auto it = bars.rbegin(); it != bars.rend(); ++it)
    if (it->second == owner) return it->first;
  return nullptr;
}

bool InputPanelButtonShown() {
  HWND cur = TheChrome().current;
  WindowState* s = cur ? StateOf(cur, false) : nullptr;
  // With no current window, or one that has recorded nothing, the button is shown.
  return !s || s->sipButton;
}

// Can be called at any time and as often as wanted: it compares what is shown with what should be
// and touches mainly the differences.
void Update() {
  Chrome& c = TheChrome();
  if (!EnsureTitleBar()) return;
  // Dead windows go first, so that neither their state nor their bars take part in the choices
  // below.
  SweepDeadWindows();
  HWND cur = PickCurrent();
  std::wstring title = cur ? ShellTitleOf(cur) : std::wstring();
  bool ok = cur && ShellOkButtonShown(cur);
  int w = DeviceScreenWidth(), h = DeviceScreenHeight();
  RECT tr;
  GetWindowRect(c.titleBar, &tr);
  // The screen's width may have changed since the bar was made.
  if (tr.right - tr.left != w)
    SetWindowPos(c.titleBar, HWND_TOPMOST, 0, 0, w, kTitleBarHeight, SWP_NOACTIVATE);
  // Repaints the title bar only on a change, so the timer does not make it flicker.
  if (cur != c.current || title != c.shownTitle || ok != c.shownOk) {
    c.current = cur;
    c.shownTitle = title;
    c.shownOk = ok;
    InvalidateRect(c.titleBar, nullptr, TRUE);
  }
  // The focus may have moved to a field the input panel covers.
  if (cur && InputPanelShown()) UpdateDialogScroll(cur);
  // Null when no bar belongs to the window or its owners; the loop then hides every bar.
  HWND shown = BarFor(cur);
  for (auto& b : c.bars) {
    if (b.first == shown) {
      RECT br;
      GetWindowRect(b.first, &br);
      // Moved only when hidden, misplaced or of the wrong width, as SetWindowPos on every tick
      // would also keep raising the bar.
      if (!IsWindowVisible(b.first) || br.top != h - kMenuBarHeight || br.right - br.left != w)
        SetWindowPos(b.first, HWND_TOP, 0, h - kMenuBarHeight, w, kMenuBarHeight,
                     SWP_NOACTIVATE | SWP_SHOWWINDOW);
      InvalidateRect(b.first, nullptr, FALSE);
    } else if (IsWindowVisible(b.first)) {
      ShowWindow(b.first, SW_HIDE);
    }
  }
}

}  // namespace chrome

void ShellShowOkButton(HWND hwnd, bool show) {
  if (!IsWindow(hwnd)) return;
  StateOf(hwnd, true)->okButton = show;
  chrome::Update();
}

bool ShellOkButtonShown(HWND hwnd) {
  WindowState* s = StateOf(hwnd, false);
  return s && s->okButton;
}

void ShellHoldOkTaps(uint32_t ms) {
  Chrome& c = TheChrome();
  // A new call replaces the running hold, and 0 ends it. OkTapsHeld notices the expiry when a tap
  // is released, so no timer is needed.
  c.okHeld = ms > 0;
  c.okHeldSince = DeviceTickCount();
  c.okHeldMs = ms;
}

void ShellSetTitle(HWND hwnd, const wchar_t* title) {
  if (!IsWindow(hwnd)) return;
  WindowState* s = StateOf(hwnd, true);
  // A null or empty title drops the override, and ShellTitleOf goes back to the window's own
  // caption.
  s->hasTitle = title && *title;
  s->title = s->hasTitle ? title : L"";
  chrome::Update();
}

std::wstring ShellTitleOf(HWND hwnd) {
  WindowState* s = StateOf(hwnd, false);
  // The flag decides, not the string, so a window without an override follows later changes of its
  // caption.
  if (s && s->hasTitle) return s->title;
  return CaptionOf(hwnd);
}

void ShellShowInputPanelButton(HWND hwnd, bool show) {
  if (!IsWindow(hwnd)) return;
  StateOf(hwnd, true)->sipButton = show;
  chrome::Update();
}

void ShellKeepPopupOnScreen(HWND popup, RECT anchor, bool mayShorten) {
  if (!IsWindow(popup)) return;
  RECT vis = VisibleDesktopRect();
  if (!InputPanelShown()) vis.bottom -= kMenuBarHeight;
  RECT r;
  GetWindowRect(popup, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  if (r.left >= vis.left && r.right <= vis.right && r.top >= vis.top && r.bottom <= vis.bottom) return;
  w = std::min<int>(w, vis.right - vis.left);
  const int left = std::max<int>(vis.left, std::min<int>(r.left, vis.right - w));
  const int below = vis.bottom - anchor.bottom, above = anchor.top - vis.top;
  int top;
  if (h <= below) {
    top = anchor.bottom;
  } else if (h <= above) {
    top = anchor.top - h;
  } else if (h <= vis.bottom - vis.top && (!mayShorten || (below < h / 2 && above < h / 2))) {
    top = vis.bottom - h;  // over the anchor: neither side has half of it
  } else if (below >= above) {
    top = anchor.bottom;
    h = std::min<int>(h, below);
  } else {
    h = std::min<int>(h, above);
    top = anchor.top - h;
  }
  SetWindowPos(popup, nullptr, left, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
constexpr UINT_PTR kDropListTimer = 0x4450;  // "DP"
void CALLBACK KeepDropListTimer(HWND combo, UINT, UINT_PTR id, DWORD) {
  KillTimer(combo, id);
  COMBOBOXINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetComboBoxInfo(combo, &info) || !info.hwndList || !IsWindowVisible(info.hwndList)) return;
  RECT box;
  GetWindowRect(combo, &box);
  ShellKeepPopupOnScreen(info.hwndList, box, true);
}
}  // namespace

void ShellKeepDropListOnScreenSoon(HWND combo) {
  if (IsWindow(combo)) SetTimer(combo, kDropListTimer, 1, &KeepDropListTimer);
}

void ShellFitToScreen(HWND hwnd) {
  if (!IsWindow(hwnd)) return;
  RECT vis = VisibleDesktopRect();
  WindowState* s = StateOf(hwnd, false);
  int bottom = vis.bottom;
  // Leaves room for the menu bar unless the input panel is up or the window asked for no strip.
  // With a visible bottom of 320 the window then ends at 320 - kMenuBarHeight.
  if (!InputPanelShown() && !(s && s->noMenuStrip)) bottom -= kMenuBarHeight;
  ResetDialogScroll(hwnd);  // its own layout on WM_SIZE sees it unscrolled
  SetWindowPos(hwnd, nullptr, vis.left, vis.top, vis.right - vis.left, bottom - vis.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Scrolling is worked out again only now, against the new size.
  UpdateDialogScroll(hwnd);
}

bool ShellInitDialog(HWND hwnd, uint32_t flags) {
  if (!IsWindow(hwnd)) return false;
  // The flags only switch things on: a later call without one of them leaves its earlier effect in
  // place.
  WindowState* s = StateOf(hwnd, true);
  if (flags & (SHELL_DIALOG_OK_BUTTON | SHELL_DIALOG_DONE_BUTTON)) s->okButton = true;
  if (flags & SHELL_DIALOG_NO_MENU_BAR) s->noMenuStrip = true;
  // The panel goes down before the fit below, which reads both its state and noMenuStrip to find
  // the bottom edge.
  if (flags & SHELL_DIALOG_SIP_DOWN) ShowInputPanel(false);
  if (flags & SHELL_DIALOG_FULLSCREEN) {
    EnableDialogScrolling(hwnd);
    // The device draws a full-screen dialog's caption in the title bar, so
    // the window itself has no frame.
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    SetWindowLongPtrW(hwnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME));
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex & ~static_cast<LONG_PTR>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE));
    // Windows applies changed frame styles only on SWP_FRAMECHANGED. This comes before the fit, so
    // the client area is already frameless when the window is sized.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ShellFitToScreen(hwnd);
  }
  if (flags & SHELL_DIALOG_EMPTY_MENU_BAR) CreateEmptyMenuBar(hwnd);
  chrome::Update();
  return true;
}

void InitShellActivateInfo(ShellActivateInfo* info) {
  if (!info) return;
  *info = ShellActivateInfo{};
  // The handlers below refuse a record whose size does not match, so call this once before passing
  // it to them.
  info->size = sizeof(ShellActivateInfo);
}

bool ShellHandleActivate(HWND hwnd, WPARAM wParam, LPARAM, ShellActivateInfo* info) {
  if (!info || info->size != sizeof(ShellActivateInfo) || !IsWindow(hwnd)) return false;
  // Losing activation saves the focus and the panel's state; gaining it puts the panel back as it
  // was. A first activation has nothing saved and leaves the panel alone.
  if (LOWORD(wParam) == WA_INACTIVE) {
    HWND focus = GetFocus();
    bool ours = focus && (focus == hwnd || IsChild(hwnd, focus));
    // Window handles carry only 32 significant bits even in a 64-bit process, so the cast loses
    // nothing.
    info->lastFocus = ours ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(focus)) : 0;
    info->flags = kActivateSaved | (InputPanelShown() ? kActivateSipUp : 0);
  } else if (info->flags & kActivateSaved) {
    ShowInputPanel((info->flags & kActivateSipUp) != 0);
  }
  chrome::Update();
  return true;
}

bool ShellHandleSettingChange(HWND hwnd, WPARAM wParam, LPARAM, ShellActivateInfo* info) {
  if (!info || info->size != sizeof(ShellActivateInfo) || !IsWindow(hwnd)) return false;
  // Besides the input panel's own code, -1 is accepted; any other setting returns false and
  // changes nothing.
  if (wParam != kSettingChangeInputPanel && wParam != static_cast<WPARAM>(-1)) return false;
  // Only top-level windows are fitted: a child's position is relative to its parent, so screen
  // coordinates would misplace it.
  if (GetAncestor(hwnd, GA_ROOT) != hwnd) return false;
  ShellFitToScreen(hwnd);
  return true;
}

HWND ShellTitleBarWindow() { return EnsureTitleBar(); }

void ShellRefreshChrome() {
  chrome::Update();
  Chrome& c = TheChrome();
  // Paints before returning instead of waiting for WM_PAINT, so the screen is up to date when the
  // caller goes on.
  if (c.titleBar) RedrawWindow(c.titleBar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  for (auto& b : c.bars)
    if (IsWindowVisible(b.first)) RedrawWindow(b.first, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

HWND ShellCurrentWindow() {
  // Updates first, so the answer is not left over from the last timer tick.
  chrome::Update();
  return TheChrome().current;
}

void ShellResetForTesting() {
  Chrome& c = TheChrome();
  // Works on a copy of the handles, since destroying a bar can change c.bars. The fonts are kept
  // for the next title bar.
  std::vector<HWND> bars;
  for (auto& b : c.bars) bars.push_back(b.first);
  for (HWND b : bars) DestroyWindow(b);
  c.bars.clear();
  if (c.titleBar) DestroyWindow(c.titleBar);
  c.titleBar = nullptr;
  c.current = nullptr;
  c.shownTitle.clear();
  c.shownOk = false;
  c.okPressed = false;
  c.okHeld = false;
  c.windows.clear();
  ResetInputPanelForTesting();
}

}  // namespace sb
