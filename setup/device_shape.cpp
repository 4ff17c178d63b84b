#include "setup/device_shape.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "setup/setup_text.h"

namespace sbsetup {
namespace {

constexpr SIZE kDefaultScreen = {240, 320};
constexpr COLORREF kTitleBlue = RGB(0, 36, 120);
constexpr COLORREF kTitleText = RGB(255, 255, 255);
constexpr COLORREF kBarGrey = RGB(214, 211, 206);
constexpr COLORREF kBarLine = RGB(132, 130, 132);
constexpr int kBoxMargin = 8;
constexpr int kButtonGap = 6;

// Owns one GDI object.
class GdiObject {
 public:
  explicit GdiObject(HGDIOBJ h = nullptr) : h_(h) {}
  ~GdiObject() { if (h_) DeleteObject(h_); }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  HGDIOBJ get() const { return h_; }

 private:
  HGDIOBJ h_;
};

// Selects an object into a DC for one scope.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
  ~Selected() { SelectObject(dc_, old_); }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

HFONT TahomaFont(int height, int weight) {
  return CreateFontW(-height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, L"Tahoma");
}

// ---- Title bar -------------------------------------------------------------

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
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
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
  EndPaint(hwnd, &ps);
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
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TitleBar));
      break;
    case WM_NCDESTROY:
      delete bar;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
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

// ---- Empty menu bar --------------------------------------------------------

void PaintMenuBar(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  GdiObject grey(CreateSolidBrush(kBarGrey));
  FillRect(dc, &rc, static_cast<HBRUSH>(grey.get()));
  GdiObject line(CreatePen(PS_SOLID, 1, kBarLine));
  Selected pen(dc, line.get());
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, rc.right, 0);
  EndPaint(hwnd, &ps);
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

bool EnsureClass(const wchar_t* name, WNDPROC proc) {
  HINSTANCE inst = LibraryInstance();
  WNDCLASSW wc{};
  if (GetClassInfoW(inst, name, &wc)) return true;
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  return RegisterClassW(&wc) != 0;
}

HWND MakeBar(const wchar_t* cls, WNDPROC proc, const wchar_t* text, HWND owner, int y, int width) {
  if (!EnsureClass(cls, proc)) return nullptr;
  return CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, cls, text, WS_POPUP | WS_VISIBLE, 0, y, width,
                         kDeviceBarHeight, owner, nullptr, LibraryInstance(), nullptr);
}

// ---- Message boxes ---------------------------------------------------------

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

bool ParseNumber(const wchar_t** p, long* out) {
  wchar_t* end = nullptr;
  *out = wcstol(*p, &end, 10);
  if (end == *p) return false;
  *p = end;
  return true;
}

}  // namespace

SIZE DeviceScreenSize() {
  wchar_t buf[64];
  DWORD n = GetEnvironmentVariableW(L"SAFEBINDER_DEVICE", buf, 64);
  if (n == 0 || n >= 64) return kDefaultScreen;
  const wchar_t* p = buf;
  long w, h, bpp;
  if (!ParseNumber(&p, &w) || *p++ != L'x' || !ParseNumber(&p, &h) || *p++ != L'x' || !ParseNumber(&p, &bpp) || *p)
    return kDefaultScreen;
  const bool depthOk = bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
  if (w < 64 || w > 4096 || h < 64 || h > 4096 || !depthOk) return kDefaultScreen;
  return SIZE{w, h};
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
  HWND titleBar = MakeBar(kSetupTitleBarClass, TitleBarProc, title, dialog, 0, screen.cx);
  HWND menuBar = MakeBar(kSetupMenuBarClass, MenuBarProc, L"", dialog, screen.cy - kDeviceBarHeight, screen.cx);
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
