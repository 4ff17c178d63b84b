#include "setup/device_title_bar.h"

#include "platform/window_slot.h"
#include "setup/chrome_util.h"

namespace sbsetup {
namespace {

struct TitleBar {
  GdiObject titleFont{TahomaFont(12, FW_BOLD)};
  GdiObject okFont{TahomaFont(11, FW_NORMAL)};
  bool pressed = false;
};

TitleBar* TitleBarOf(HWND hwnd) { return reinterpret_cast<TitleBar*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

RECT OkButtonRect(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return RECT{rc.right - 26, 2, rc.right - 4, rc.bottom - 2};
}

bool InOkButton(HWND hwnd, LPARAM lParam) {
  POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  RECT ok = OkButtonRect(hwnd);
  InflateRect(&ok, 2, 2);
  return PtInRect(&ok, pt) != 0;
}

void PaintTitleBar(HWND hwnd, TitleBar* bar) {
  sb::PaintDc paint(hwnd);
  HDC dc = paint.get();
  RECT rc;
  GetClientRect(hwnd, &rc);
  {
    GdiObject blue(CreateSolidBrush(kTitleBlue));
    FillRect(dc, &rc, static_cast<HBRUSH>(blue.get()));
  }
  {  // The start button: a white disc with a blue centre.
    Selected pen(dc, GetStockObject(NULL_PEN));
    Selected white(dc, GetStockObject(WHITE_BRUSH));
    Ellipse(dc, 4, 4, 22, 22);
    GdiObject centre(CreateSolidBrush(RGB(40, 110, 230)));
    Selected inner(dc, centre.get());
    Ellipse(dc, 9, 9, 17, 17);
  }
  SetBkMode(dc, TRANSPARENT);
  wchar_t title[128];
  int n = GetWindowTextW(hwnd, title, 128);
  RECT text{26, 0, rc.right - 30, rc.bottom};
  SetTextColor(dc, kTitleText);
  {
    Selected font(dc, bar->titleFont.get());
    DrawTextW(dc, title, n, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  RECT ok = OkButtonRect(hwnd);
  GdiObject ring(CreatePen(PS_SOLID, 2, kTitleText));
  GdiObject fill(CreateSolidBrush(bar->pressed ? kTitleText : kTitleBlue));
  {
    Selected pen(dc, ring.get());
    Selected brush(dc, fill.get());
    Ellipse(dc, ok.left, ok.top, ok.right, ok.bottom);
  }
  SetTextColor(dc, bar->pressed ? kTitleBlue : kTitleText);
  Selected font(dc, bar->okFont.get());
  DrawTextW(dc, L"ok", -1, &ok, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
}

void OnTitleBarPress(HWND hwnd, TitleBar* bar, LPARAM lParam) {
  if (!InOkButton(hwnd, lParam)) return;
  bar->pressed = true;
  SetCapture(hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// The OK button acts on release inside it, as the device's does.
void OnTitleBarRelease(HWND hwnd, TitleBar* bar, LPARAM lParam) {
  if (!bar->pressed) return;
  bar->pressed = false;
  if (GetCapture() == hwnd) ReleaseCapture();
  InvalidateRect(hwnd, nullptr, FALSE);
  HWND owner = GetWindow(hwnd, GW_OWNER);
  if (owner && InOkButton(hwnd, lParam)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
}

LRESULT CALLBACK TitleBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TitleBar* bar = TitleBarOf(hwnd);
  switch (msg) {
    case WM_NCCREATE:
      sb::AdoptWindowState(hwnd, GWLP_USERDATA, std::make_unique<TitleBar>());
      break;
    case WM_NCDESTROY:
      sb::TakeWindowState<TitleBar>(hwnd, GWLP_USERDATA);
      break;
    case WM_PAINT:
      if (!bar) break;
      PaintTitleBar(hwnd, bar);
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
      if (bar) OnTitleBarPress(hwnd, bar, lParam);
      return 0;
    case WM_LBUTTONUP:
      if (bar) OnTitleBarRelease(hwnd, bar, lParam);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

HWND CreateDeviceTitleBar(HWND owner, const wchar_t* title, int width, int height) {
  return CreateChromeBar(kSetupTitleBarClass, TitleBarProc, title, owner, 0, width, height);
}

}  // namespace sbsetup
