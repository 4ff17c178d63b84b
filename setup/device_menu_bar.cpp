#include "setup/device_menu_bar.h"

#include "setup/chrome_util.h"

namespace sbsetup {
namespace {

constexpr COLORREF kBarGrey = RGB(214, 211, 206);
constexpr COLORREF kBarLine = RGB(132, 130, 132);

void PaintMenuBar(HWND hwnd) {
  sb::PaintDc paint(hwnd);
  HDC dc = paint.get();
  RECT rc;
  GetClientRect(hwnd, &rc);
  GdiObject grey(CreateSolidBrush(kBarGrey));
  FillRect(dc, &rc, static_cast<HBRUSH>(grey.get()));
  GdiObject line(CreatePen(PS_SOLID, 1, kBarLine));
  Selected pen(dc, line.get());
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, rc.right, 0);
}

LRESULT CALLBACK MenuBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      PaintMenuBar(hwnd);
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

HWND CreateEmptyDeviceMenuBar(HWND owner, int y, int width, int height) {
  return CreateChromeBar(kSetupMenuBarClass, MenuBarProc, L"", owner, y, width, height);
}

}  // namespace sbsetup
