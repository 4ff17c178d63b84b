#include "platform/input_panel.h"

#include <vector>

#include "platform/chrome_internal.h"
#include "platform/device_screen.h"
#include "platform/owners.h"

namespace sb {
namespace {

constexpr wchar_t kInputPanelClass[] = L"SafebinderMax.InputPanel";

bool g_shown = false;
HWND g_panel = nullptr;

void PaintPanel(HWND hwnd) {
  PaintDc paint(hwnd);
  HDC dc = paint.get();
  RECT rc;
  GetClientRect(hwnd, &rc);
  BrushOwner back(CreateSolidBrush(RGB(198, 195, 198)));
  FillRect(dc, &rc, back.get());
  // Four rows of keys, drawn as plain raised boxes.
  static const wchar_t* kRows[4] = {L"1234567890", L"qwertyuiop", L"asdfghjkl", L"zxcvbnm,."};
  SetBkMode(dc, TRANSPARENT);
  SelectedObject font(dc, chrome::ChromeFont(false));
  int keyW = (rc.right - 4) / 12, keyH = (rc.bottom - 4) / 4;
  for (int r = 0; r < 4; ++r) {
    int x = 2 + r * keyW / 3;
    for (const wchar_t* k = kRows[r]; *k; ++k, x += keyW) {
      RECT key{x, 2 + r * keyH, x + keyW - 1, 2 + (r + 1) * keyH - 1};
      FillRect(dc, &key, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      FrameRect(dc, &key, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
      DrawTextW(dc, k, 1, &key, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    }
  }
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      PaintPanel(hwnd);
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_DESTROY:
      if (g_panel == hwnd) g_panel = nullptr;
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void PlacePanel() {
  RECT r = InputPanelRect();
  if (!g_panel) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    if (!GetClassInfoW(inst, kInputPanelClass, &wc)) {
      wc.lpfnWndProc = PanelProc;
      wc.hInstance = inst;
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      wc.lpszClassName = kInputPanelClass;
      RegisterClassW(&wc);
    }
    g_panel = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kInputPanelClass, L"",
                              WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                              inst, nullptr);
  }
  if (!g_panel) return;
  SetWindowPos(g_panel, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOACTIVATE | (g_shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM lParam) {
  if (!chrome::IsChromeWindow(hwnd)) reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
  return TRUE;
}

}  // namespace

bool InputPanelShown() { return g_shown; }

bool ShowInputPanel(bool show) {
  if (show == g_shown) return false;
  g_shown = show;
  PlacePanel();
  // Collect first: a window that handles the change may create or destroy
  // other windows.
  std::vector<HWND> targets;
  EnumThreadWindows(GetCurrentThreadId(), CollectTopLevel, reinterpret_cast<LPARAM>(&targets));
  for (HWND w : targets)
    if (IsWindow(w)) SendMessageW(w, WM_SETTINGCHANGE, kSettingChangeInputPanel, 0);
  chrome::Update();
  return true;
}

RECT InputPanelRect() {
  DeviceScreenInfo s = DeviceScreen();
  int bottom = s.height - kMenuBarHeight;
  return RECT{0, bottom - kInputPanelHeight, s.width, bottom};
}

RECT VisibleDesktopRect() {
  DeviceScreenInfo s = DeviceScreen();
  RECT r{0, kTitleBarHeight, s.width, s.height};
  if (g_shown) r.bottom = InputPanelRect().top;
  return r;
}

void ResetInputPanelForTesting() {
  g_shown = false;
  if (g_panel) DestroyWindow(g_panel);
  g_panel = nullptr;
}

}  // namespace sb
