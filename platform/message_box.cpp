#include "platform/message_box.h"

#include <algorithm>
#include <vector>

#include "platform/device_screen.h"
#include "platform/owners.h"

namespace sb {
namespace {

constexpr int kMargin = 8;
constexpr int kMinClientW = 120;  // a one-word box still reads as a box

thread_local HHOOK t_hook = nullptr;

bool IsClass(HWND h, const wchar_t* name) {
  wchar_t cls[32] = {};
  GetClassNameW(h, cls, 32);
  return lstrcmpiW(cls, name) == 0;
}

struct Parts {
  HWND text = nullptr;
  HWND icon = nullptr;
  std::vector<HWND> buttons;
};

Parts FindParts(HWND box) {
  Parts p;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE)) continue;  // the box itself is not shown yet
    if (IsClass(c, L"Button")) {
      p.buttons.push_back(c);
    } else if (IsClass(c, L"Static")) {
      LONG style = GetWindowLongW(c, GWL_STYLE);
      // The desktop keeps an empty icon control in a box without an icon.
      if ((style & SS_TYPEMASK) == SS_ICON) {
        if (SendMessageW(c, STM_GETICON, 0, 0)) p.icon = c;
        else ShowWindow(c, SW_HIDE);
      }
      else if (!p.text) p.text = c;
    }
  }
  return p;
}

RECT ChildRect(HWND box, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The box is laid out when it is first shown, after the system's own layout
// of WM_INITDIALOG is complete; its window procedure is borrowed until then.
const wchar_t kOldProcProp[] = L"SafebinderMax.MsgBoxProc";

LRESULT CALLBACK FitOnShowProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto old = reinterpret_cast<WNDPROC>(GetPropW(box, kOldProcProp));
  if (!old) return DefDlgProcW(box, msg, wParam, lParam);
  if ((msg == WM_SHOWWINDOW && wParam) || msg == WM_NCDESTROY) {
    SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropW(box, kOldProcProp);
    LRESULT r = CallWindowProcW(old, box, msg, wParam, lParam);
    if (msg == WM_SHOWWINDOW) FitMessageBoxToDevice(box);
    return r;
  }
  return CallWindowProcW(old, box, msg, wParam, lParam);
}

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
  HHOOK hook = t_hook;
  if (code == HCBT_CREATEWND) {
    HWND box = reinterpret_cast<HWND>(wParam);
    const CREATESTRUCTW* cs = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    if (IsClass(box, L"#32770") && !(cs->style & WS_CHILD)) {
      // One box per call: later boxes (nested ones) keep their own layout.
      UnhookWindowsHookEx(t_hook);
      t_hook = nullptr;
      LONG_PTR old = SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FitOnShowProc));
      SetPropW(box, kOldProcProp, reinterpret_cast<HANDLE>(old));
    }
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

void FitMessageBoxToDevice(HWND box) {
  RECT area = DeviceWorkArea();
  area.bottom -= kMenuBarHeight;
  const int areaW = area.right - area.left;
  const int areaH = area.bottom - area.top;

  // The device's boxes have no close box in their caption: a stylus answers
  // with the buttons.
  const LONG_PTR style = GetWindowLongPtrW(box, GWL_STYLE);
  if (style & WS_SYSMENU) {
    SetWindowLongPtrW(box, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_SYSMENU));
    SetWindowPos(box, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }

  RECT wr;
  GetWindowRect(box, &wr);
  RECT cr;
  GetClientRect(box, &cr);
  const int frameW = (wr.right - wr.left) - cr.right;
  const int frameH = (wr.bottom - wr.top) - cr.bottom;
  int width = wr.right - wr.left;
  int height = wr.bottom - wr.top;

  // Laid out afresh whatever its size: the desktop's layout indents the
  // text for an icon even when there is none, and grows past the screen.
  Parts parts = FindParts(box);
  if (parts.text) {
    const int maxClientW = areaW - frameW;
    int textX = kMargin;
    int iconH = 0;
    if (parts.icon) {
      RECT ir = ChildRect(box, parts.icon);
      iconH = ir.bottom - ir.top;
      textX = kMargin + (ir.right - ir.left) + kMargin;
    }

    // Measure the wrapped text with the control's own font.
    int len = GetWindowTextLengthW(parts.text);
    std::vector<wchar_t> text(static_cast<size_t>(len) + 1);
    GetWindowTextW(parts.text, text.data(), len + 1);
    RECT tr = {0, 0, std::max(40, maxClientW - textX - kMargin), 0};
    {
      WindowDc dc(parts.text);
      SelectedObject font(dc.get(), reinterpret_cast<HFONT>(SendMessageW(parts.text, WM_GETFONT, 0, 0)));
      DrawTextW(dc.get(), text.data(), len, &tr, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    }
    const int textH = tr.bottom - tr.top;

    int buttonsW = 0, buttonH = 0;
    for (HWND b : parts.buttons) {
      RECT br = ChildRect(box, b);
      buttonsW += br.right - br.left;
      buttonH = std::max(buttonH, static_cast<int>(br.bottom - br.top));
    }
    const int gap = 6;
    buttonsW += gap * static_cast<int>(parts.buttons.size() > 0 ? parts.buttons.size() - 1 : 0);

    const int contentW = std::max({textX + static_cast<int>(tr.right) + kMargin, buttonsW + 2 * kMargin, kMinClientW});
    const int clientW = std::min(maxClientW, contentW);
    const int textW = std::max(40, clientW - textX - kMargin);
    // The icon beside the first line, the text from the left margin when
    // there is no icon.
    if (parts.icon)
      SetWindowPos(parts.icon, nullptr, kMargin, kMargin, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const int textY = kMargin + (iconH > textH ? (iconH - textH) / 2 : 0);
    SetWindowPos(parts.text, nullptr, textX, textY, textW, textH, SWP_NOZORDER | SWP_NOACTIVATE);

    // Buttons in one row, centred, below the text and the icon.
    int x = std::max(kMargin, (clientW - buttonsW) / 2);
    const int y = kMargin + std::max(textH, iconH) + kMargin;
    for (HWND b : parts.buttons) {
      RECT br = ChildRect(box, b);
      SetWindowPos(b, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      x += (br.right - br.left) + gap;
    }
    width = clientW + frameW;
    height = std::min(areaH, frameH + y + buttonH + kMargin);
  }
  const int left = area.left + std::max(0, (areaW - width) / 2);
  const int top = area.top + std::max(0, (areaH - height) / 2);
  SetWindowPos(box, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int DeviceMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) {
  if (!t_hook) t_hook = SetWindowsHookExW(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
  int result = MessageBoxW(owner, text, caption, style);
  if (t_hook) {
    UnhookWindowsHookEx(t_hook);
    t_hook = nullptr;
  }
  return result;
}

}  // namespace sb
