/*
 * Runs the title bar as a small button machine: a press on OK takes the mouse capture, and the
 * release decides whether the owner gets IDOK. The pressed flag and the fonts live in a TitleBar
 * attached to the window from WM_NCCREATE to WM_NCDESTROY. Each change of the flag invalidates the
 * bar, and the next WM_PAINT shows it.
 */
#include "setup/device_title_bar.h"

#include "platform/chrome_paint.h"
#include "platform/owners.h"
#include "platform/window_slot.h"
#include "setup/chrome_util.h"

namespace sbsetup {
namespace {

struct TitleBar {
  sb::FontOwner titleFont{sb::CreateChromeFont(true)};
  sb::FontOwner okFont{sb::CreateChromeFont(false)};
  bool pressed = false;
};

TitleBar* TitleBarOf(HWND hwnd) { return reinterpret_cast<TitleBar*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

bool InOkButton(HWND hwnd, LPARAM lParam) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // The casts keep the sign, since captured mouse positions can lie left of or above the bar: x =
  // -5 arrives as 65531 and must become -5 again.
  return sb::InTitleBarOk(rc.right, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
}

// Drawn as the program's title bar is, the OK button always shown.
void PaintTitleBar(HWND hwnd, TitleBar* bar) {
  sb::PaintDc paint(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  wchar_t title[128];
  GetWindowTextW(hwnd, title, 128);
  sb::PaintTitleBarOn(paint.get(), rc, title, bar->titleFont.get(), bar->okFont.get(), true, bar->pressed);
}

void OnTitleBarPress(HWND hwnd, TitleBar* bar, LPARAM lParam) {
  if (!InOkButton(hwnd, lParam)) return;
  bar->pressed = true;
  // The capture brings the release here even when the pointer has left the bar.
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
  // Posted, not sent, so the dialog can close and take this bar with it only after this handler
  // has returned.
  if (owner && InOkButton(hwnd, lParam)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
}

LRESULT CALLBACK TitleBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TitleBar* bar = TitleBarOf(hwnd);
  switch (msg) {
    case WM_NCCREATE:
      sb::AdoptWindowState(hwnd, GWLP_USERDATA, std::make_unique<TitleBar>());
      // DefWindowProcW must still see this message, as it stores the title that painting reads
      // back.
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
