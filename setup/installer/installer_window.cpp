/*
 * Shows a borderless window over the whole device screen and repaints it when its status text
 * changes. The constructor registers the class when needed, builds the Screen and hands its
 * address to CreateWindowExW; the window procedure keeps that pointer in the window's user data,
 * where painting finds it. SetStatus edits the same Screen and forces a repaint. No message loop
 * runs here, so new text appears at once only because UpdateWindow sends WM_PAINT directly.
 */
#include "setup/installer/installer_window.h"

#include "platform/chrome_paint.h"
#include "platform/device_screen.h"
#include "ui/owners.h"

namespace sbinstall {

// The window's own state: what it shows and the fonts it shows it in. The
// InstallerWindow owns it; the window only borrows it.
struct InstallerWindow::Screen {
  std::wstring title;
  std::wstring status;
  sb::FontOwner titleFont{sb::CreateChromeFont(true)};
  sb::FontOwner textFont{sb::CreateChromeFont(false)};
};

namespace {

using Screen = InstallerWindow::Screen;

Screen* ScreenOf(HWND hwnd) { return reinterpret_cast<Screen*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

void Paint(HWND hwnd, Screen* s) {
  sb::PaintDc paint(hwnd);
  HDC dc = paint.get();
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECT strip{0, 0, rc.right, sb::kTitleBarHeight};
  // The temporary brush lives until the end of this statement, past the FillRect that uses it.
  FillRect(dc, &strip, sb::BrushOwner(CreateSolidBrush(sb::kTitleBarBlue)).get());
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(dc, s->titleFont.get());
  SetTextColor(dc, RGB(255, 255, 255));
  strip.left = 8;
  DrawTextW(dc, s->title.c_str(), -1, &strip, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  SelectObject(dc, s->textFont.get());
  SetTextColor(dc, RGB(0, 0, 0));
  RECT body{8, sb::kTitleBarHeight + 12, rc.right - 8, rc.bottom};
  DrawTextW(dc, s->status.c_str(), -1, &body, DT_WORDBREAK | DT_LEFT | DT_NOPREFIX);
  // Puts the DC's first font back, so neither of the Screen's fonts stays selected in it.
  SelectObject(dc, old);
}

LRESULT CALLBACK InstallerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_NCCREATE has stored the pointer and again after WM_NCDESTROY, hence the test
  // before painting.
  Screen* s = ScreenOf(hwnd);
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      // Goes on to DefWindowProcW, whose TRUE lets creation continue; a zero result would make
      // CreateWindowExW fail.
      break;
    }
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
    case WM_PAINT:
      if (!s) break;
      Paint(hwnd, s);
      return 0;
    case WM_CLOSE:
      return 0;  // the installer ends it when its work is done
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

InstallerWindow::InstallerWindow(const wchar_t* title, const wchar_t* status) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  if (!GetClassInfoW(inst, kInstallerWindowClass, &wc)) {
    wc.lpfnWndProc = InstallerProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kInstallerWindowClass;
    // On this path screen_ and hwnd_ both stay null, which is why SetStatus tests hwnd_ before it
    // uses screen_.
    if (!RegisterClassW(&wc)) return;
  }
  screen_.reset(new Screen{title, status});
  RECT r = sb::DeviceScreenRect();
  hwnd_ = CreateWindowExW(0, kInstallerWindowClass, title, WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
                          r.bottom - r.top, nullptr, nullptr, inst, screen_.get());
  if (hwnd_) UpdateWindow(hwnd_);
}

InstallerWindow::~InstallerWindow() {
  if (hwnd_) DestroyWindow(hwnd_);
}

void InstallerWindow::SetStatus(const wchar_t* status) {
  if (hwnd_) {
    screen_->status = status;
    InvalidateRect(hwnd_, nullptr, TRUE);
    UpdateWindow(hwnd_);
  }
}

}  // namespace sbinstall
