#include "setup/device_shape.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "platform/device_screen_size.h"
#include "setup/chrome_util.h"
#include "setup/device_menu_bar.h"
#include "setup/device_title_bar.h"

namespace sbsetup {
namespace {

constexpr int kBoxMargin = 8;
constexpr int kButtonGap = 6;

thread_local HHOOK t_boxHook = nullptr;

bool HasClass(HWND hwnd, const wchar_t* name) {
  wchar_t cls[32] = {};
  GetClassNameW(hwnd, cls, 32);
  return lstrcmpiW(cls, name) == 0;
}

RECT RectIn(HWND parent, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

int TextHeight(HWND text, int width) {
  int len = GetWindowTextLengthW(text);
  std::vector<wchar_t> buf(static_cast<size_t>(len) + 1);
  GetWindowTextW(text, buf.data(), len + 1);
  HDC dc = GetDC(text);
  RECT r{0, 0, width, 0};
  {
    Selected font(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(text, WM_GETFONT, 0, 0)));
    DrawTextW(dc, buf.data(), len, &r, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  }
  ReleaseDC(text, dc);
  return r.bottom - r.top;
}

// Wraps the box's text to the screen's width and lays the icon, the text
// and the row of buttons out again; returns the box's new outer size.
SIZE WrapToWidth(HWND box, int width) {
  RECT outer, client;
  GetWindowRect(box, &outer);
  GetClientRect(box, &client);
  const int frameW = (outer.right - outer.left) - client.right;
  const int frameH = (outer.bottom - outer.top) - client.bottom;
  const int clientW = width - frameW;
  HWND text = nullptr, icon = nullptr;
  std::vector<HWND> buttons;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE)) continue;
    if (HasClass(c, L"Button")) buttons.push_back(c);
    else if (HasClass(c, L"Static") && (GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) icon = c;
    else if (HasClass(c, L"Static") && !text) text = c;
  }
  if (!text) return SIZE{outer.right - outer.left, outer.bottom - outer.top};
  int textX = kBoxMargin, iconH = 0;
  if (icon) {
    RECT ir = RectIn(box, icon);
    iconH = ir.bottom - ir.top;
    SetWindowPos(icon, nullptr, kBoxMargin, kBoxMargin, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    textX += (ir.right - ir.left) + kBoxMargin;
  }
  const int textW = std::max(40, clientW - textX - kBoxMargin);
  const int textH = TextHeight(text, textW);
  SetWindowPos(text, nullptr, textX, kBoxMargin, textW, textH, SWP_NOZORDER | SWP_NOACTIVATE);
  int rowW = 0, rowH = 0;
  for (HWND b : buttons) {
    RECT br = RectIn(box, b);
    rowW += (br.right - br.left) + (rowW ? kButtonGap : 0);
    rowH = std::max(rowH, static_cast<int>(br.bottom - br.top));
  }
  int x = std::max(kBoxMargin, (clientW - rowW) / 2);
  const int y = kBoxMargin + std::max(textH, iconH) + kBoxMargin;
  for (HWND b : buttons) {
    RECT br = RectIn(box, b);
    SetWindowPos(b, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    x += (br.right - br.left) + kButtonGap;
  }
  return SIZE{width, frameH + y + rowH + kBoxMargin};
}

void FitBoxToScreen(HWND box) {
  SIZE screen = DeviceScreenSize();
  const int top = kDeviceBarHeight, areaH = screen.cy - 2 * kDeviceBarHeight;
  RECT r;
  GetWindowRect(box, &r);
  SIZE size{r.right - r.left, r.bottom - r.top};
  if (size.cx > screen.cx) size = WrapToWidth(box, screen.cx);
  size.cy = std::min(size.cy, static_cast<LONG>(areaH));
  SetWindowPos(box, nullptr, (screen.cx - size.cx) / 2, top + std::max(0L, (areaH - size.cy) / 2), size.cx,
               size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The box lays itself out while it handles WM_INITDIALOG, before it is
// shown: fit it as that returns, once.
LRESULT CALLBACK BoxHook(int code, WPARAM wParam, LPARAM lParam) {
  HHOOK hook = t_boxHook;
  const auto* ret = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && ret->message == WM_INITDIALOG && HasClass(ret->hwnd, L"#32770")) {
    UnhookWindowsHookEx(t_boxHook);
    t_boxHook = nullptr;
    FitBoxToScreen(ret->hwnd);
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

SIZE DeviceScreenSize() {
  const sb::DeviceScreenInfo screen = sb::DeviceScreenSetting();
  return SIZE{screen.width, screen.height};
}

void UnregisterChromeClasses() {
  UnregisterClassW(kSetupTitleBarClass, LibraryInstance());
  UnregisterClassW(kSetupMenuBarClass, LibraryInstance());
}

bool MakeFullScreenDialog(HWND dialog, const wchar_t* title) {
  if (!IsWindow(dialog)) return false;
  // The device draws a full-screen dialog's caption in its title bar.
  LONG_PTR style = GetWindowLongPtrW(dialog, GWL_STYLE);
  LONG_PTR ex = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
  SetWindowLongPtrW(dialog, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME | WS_BORDER));
  SetWindowLongPtrW(dialog, GWL_EXSTYLE,
                    ex & ~static_cast<LONG_PTR>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE));
  SIZE screen = DeviceScreenSize();
  SetWindowPos(dialog, nullptr, 0, kDeviceBarHeight, screen.cx, screen.cy - 2 * kDeviceBarHeight,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  HWND titleBar = CreateDeviceTitleBar(dialog, title, screen.cx, kDeviceBarHeight);
  HWND menuBar = CreateEmptyDeviceMenuBar(dialog, screen.cy - kDeviceBarHeight, screen.cx, kDeviceBarHeight);
  return titleBar && menuBar;
}

int DeviceMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) {
  if (!t_boxHook) t_boxHook = SetWindowsHookExW(WH_CALLWNDPROCRET, BoxHook, nullptr, GetCurrentThreadId());
  int answer = MessageBoxW(owner, text, caption, style);
  if (t_boxHook) {
    UnhookWindowsHookEx(t_boxHook);
    t_boxHook = nullptr;
  }
  return answer;
}

}  // namespace sbsetup
