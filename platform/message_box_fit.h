// The layout of a message box on the device screen, for every module that
// shows one: the program (platform/message_box.h) and the install-hook
// library, which links nothing of the program and so takes this header alone.
//
// The desktop's message box sizes itself for a 1024-pixel desktop: a long
// text makes it wider than the 240-pixel device and runs off its edge, and
// its text sits indented for an icon even when there is none. Here every box
// is laid out afresh: as wide as its text and buttons need, the screen's
// width at most, the text wrapped to that width from the left margin (or
// beside the icon), the buttons centred in one row below, the box centred on
// the visible desktop (the screen between the title bar and the menu bar),
// and no close box in its caption: a stylus answers with the buttons.
//
// FittedMessageBox takes MessageBoxW's arguments and the screen to fit, and
// returns the button pressed. It works by a thread-local hook for the one box
// it shows, so other threads' boxes and nested boxes keep their own layout;
// each module that includes this header has its own hook. The box is laid
// out when it is first shown, once the system's own layout is done.
//
// Header-only, on user32 and gdi32 alone. Threads: any thread with a message
// queue; a box is laid out on the thread that shows it.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/device_screen_size.h"
#include "platform/owners.h"

namespace sb {
namespace message_box_detail {

constexpr int kMargin = 8;
constexpr int kButtonGap = 6;
constexpr int kMinClientW = 120;  // a one-word box still reads as a box
constexpr int kMinTextW = 40;

inline bool IsClass(HWND h, const wchar_t* name) {
  wchar_t cls[32] = {};
  GetClassNameW(h, cls, 32);
  return lstrcmpiW(cls, name) == 0;
}

inline RECT ChildRect(HWND box, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

struct Parts {
  HWND text = nullptr;
  HWND icon = nullptr;
  std::vector<HWND> buttons;
};

inline Parts FindParts(HWND box) {
  Parts p;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE)) continue;  // the box itself is not shown yet
    if (IsClass(c, L"Button")) {
      p.buttons.push_back(c);
    } else if (IsClass(c, L"Static")) {
      // The desktop keeps an empty icon control in a box without an icon.
      if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        if (SendMessageW(c, STM_GETICON, 0, 0)) p.icon = c;
        else ShowWindow(c, SW_HIDE);
      } else if (!p.text) {
        p.text = c;
      }
    }
  }
  return p;
}

// The size of the control's text wrapped at `width`, in its own font.
inline SIZE WrappedTextSize(HWND text, int width) {
  const int len = GetWindowTextLengthW(text);
  std::vector<wchar_t> buf(static_cast<size_t>(len) + 1);
  GetWindowTextW(text, buf.data(), len + 1);
  RECT r = {0, 0, width, 0};
  WindowDc dc(text);
  SelectedObject font(dc.get(), reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)));
  DrawTextW(dc.get(), buf.data(), len, &r, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

inline void RemoveCloseBox(HWND box) {
  const LONG_PTR style = GetWindowLongPtrW(box, GWL_STYLE);
  if (!(style & WS_SYSMENU)) return;
  SetWindowLongPtrW(box, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_SYSMENU));
  SetWindowPos(box, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Places the icon, the text and the buttons for a client area at most
// `maxClientW` wide; returns the client size they take.
inline SIZE PlaceParts(HWND box, const Parts& parts, int maxClientW) {
  int textX = kMargin, iconH = 0;
  if (parts.icon) {
    const RECT ir = ChildRect(box, parts.icon);
    iconH = ir.bottom - ir.top;
    textX = kMargin + (ir.right - ir.left) + kMargin;
  }
  const SIZE need = WrappedTextSize(parts.text, std::max(kMinTextW, maxClientW - textX - kMargin));

  int buttonsW = 0, buttonH = 0;
  for (HWND b : parts.buttons) {
    const RECT br = ChildRect(box, b);
    buttonsW += br.right - br.left;
    buttonH = std::max(buttonH, static_cast<int>(br.bottom - br.top));
  }
  if (!parts.buttons.empty()) buttonsW += kButtonGap * static_cast<int>(parts.buttons.size() - 1);

  const int clientW =
      std::min(maxClientW, std::max({textX + static_cast<int>(need.cx) + kMargin, buttonsW + 2 * kMargin, kMinClientW}));
  // The icon beside the first line, the text from the left margin when
  // there is no icon.
  if (parts.icon)
    SetWindowPos(parts.icon, nullptr, kMargin, kMargin, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  const int textH = need.cy;
  const int textY = kMargin + (iconH > textH ? (iconH - textH) / 2 : 0);
  SetWindowPos(parts.text, nullptr, textX, textY, std::max(kMinTextW, clientW - textX - kMargin), textH,
               SWP_NOZORDER | SWP_NOACTIVATE);

  int x = std::max(kMargin, (clientW - buttonsW) / 2);
  const int y = kMargin + std::max(textH, iconH) + kMargin;
  for (HWND b : parts.buttons) {
    const RECT br = ChildRect(box, b);
    SetWindowPos(b, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    x += (br.right - br.left) + kButtonGap;
  }
  return SIZE{clientW, y + buttonH + kMargin};
}

}  // namespace message_box_detail

// Lays a message box out for a device screen of `screen`'s size (what
// FittedMessageBox does as the box is first shown); exposed for tests.
inline void FitMessageBoxToScreen(HWND box, const DeviceScreenInfo& screen) {
  using namespace message_box_detail;
  const RECT area = {0, kTitleBarHeight, screen.width, screen.height - kMenuBarHeight};
  const int areaW = area.right - area.left;
  const int areaH = area.bottom - area.top;
  RemoveCloseBox(box);

  RECT wr, cr;
  GetWindowRect(box, &wr);
  GetClientRect(box, &cr);
  const int frameW = (wr.right - wr.left) - cr.right;
  const int frameH = (wr.bottom - wr.top) - cr.bottom;
  int width = wr.right - wr.left;
  int height = wr.bottom - wr.top;
  const Parts parts = FindParts(box);
  if (parts.text) {
    const SIZE client = PlaceParts(box, parts, areaW - frameW);
    width = client.cx + frameW;
    height = std::min(areaH, static_cast<int>(client.cy) + frameH);
  }
  const int left = area.left + std::max(0, (areaW - width) / 2);
  const int top = area.top + std::max(0, (areaH - height) / 2);
  SetWindowPos(box, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace message_box_detail {

// The hook of this thread's FittedMessageBox until its box is created.
inline thread_local HHOOK t_hook = nullptr;
inline thread_local DeviceScreenInfo t_screen = kDefaultDeviceScreen;

// The box's window procedure is borrowed until it is first shown; its own
// and the screen to fit it to ride on the box as properties.
constexpr wchar_t kOldProcProp[] = L"SafebinderMax.MsgBoxProc";
constexpr wchar_t kScreenProp[] = L"SafebinderMax.MsgBoxScreen";

inline HANDLE PackScreen(const DeviceScreenInfo& s) {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(static_cast<uint32_t>(s.width) << 16 |
                                                         static_cast<uint32_t>(s.height)));
}

inline DeviceScreenInfo UnpackScreen(HANDLE h) {
  const auto v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
  return DeviceScreenInfo{static_cast<int>(v >> 16), static_cast<int>(v & 0xFFFF), 0};
}

inline LRESULT CALLBACK FitOnShowProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto old = reinterpret_cast<WNDPROC>(GetPropW(box, kOldProcProp));
  if (!old) return DefDlgProcW(box, msg, wParam, lParam);
  if ((msg == WM_SHOWWINDOW && wParam) || msg == WM_NCDESTROY) {
    const DeviceScreenInfo screen = UnpackScreen(GetPropW(box, kScreenProp));
    SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropW(box, kOldProcProp);
    RemovePropW(box, kScreenProp);
    const LRESULT r = CallWindowProcW(old, box, msg, wParam, lParam);
    if (msg == WM_SHOWWINDOW) FitMessageBoxToScreen(box, screen);
    return r;
  }
  return CallWindowProcW(old, box, msg, wParam, lParam);
}

inline LRESULT CALLBACK FitHook(int code, WPARAM wParam, LPARAM lParam) {
  HHOOK hook = t_hook;
  if (code == HCBT_CREATEWND) {
    HWND box = reinterpret_cast<HWND>(wParam);
    const CREATESTRUCTW* cs = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    if (IsClass(box, L"#32770") && !(cs->style & WS_CHILD)) {
      // One box per call: later boxes (nested ones) keep their own layout.
      UnhookWindowsHookEx(t_hook);
      t_hook = nullptr;
      const LONG_PTR old = SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FitOnShowProc));
      SetPropW(box, kOldProcProp, reinterpret_cast<HANDLE>(old));
      SetPropW(box, kScreenProp, PackScreen(t_screen));
    }
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace message_box_detail

// MessageBoxW, laid out for a device screen of `screen`'s size. Returns the
// button pressed.
inline int FittedMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style,
                            const DeviceScreenInfo& screen) {
  using namespace message_box_detail;
  if (!t_hook) t_hook = SetWindowsHookExW(WH_CBT, FitHook, nullptr, GetCurrentThreadId());
  t_screen = screen;
  const int result = MessageBoxW(owner, text, caption, style);
  if (t_hook) {
    UnhookWindowsHookEx(t_hook);
    t_hook = nullptr;
  }
  return result;
}

}  // namespace sb
