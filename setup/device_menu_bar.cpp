/*
 * Puts up a bare strip that paints only its background and leaves nearly everything else to
 * DefWindowProcW, keeping no state per window.
 */
#include "setup/device_menu_bar.h"

#include "platform/chrome_paint.h"
#include "platform/owners.h"
#include "setup/chrome_util.h"

namespace sbsetup {
namespace {

void PaintMenuBar(HWND hwnd) {
  sb::PaintDc paint(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  sb::PaintMenuBarGroundOn(paint.get(), rc);
}

LRESULT CALLBACK MenuBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      PaintMenuBar(hwnd);
      return 0;
    case WM_MOUSEACTIVATE:
      // Refuses activation on a tap, so the dialog keeps the focus.
      return MA_NOACTIVATE;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

HWND CreateEmptyDeviceMenuBar(HWND owner, int y, int width, int height) {
  return CreateChromeBar(kSetupMenuBarClass, MenuBarProc, L"", owner, y, width, height);
}

}  // namespace sbsetup
