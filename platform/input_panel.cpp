/*
 * Paints a soft keyboard in a window that refuses activation and turns taps into messages sent to
 * the focused control of the same thread. Row's key table is the one source of geometry: KeyRectIn
 * derives rectangles from it for painting, hit testing and the label lookup, so what is drawn is
 * what is hit. A tap runs from OnButtonDown, which records the key, to OnButtonUp, which hands it
 * to PressKey if released over that key. All state sits in one static Panel without a lock, so
 * calls must stay on the user-interface thread.
 */
#include "platform/input_panel.h"

#include <vector>

#include "platform/chrome_internal.h"
#include "platform/device_screen.h"
#include "platform/owners.h"

namespace sb {
namespace {

enum class KeyKind { Char, Back, Tab, Enter, Shift, Caps, Space };

struct Key {
  KeyKind kind;
  wchar_t ch;       // the unshifted character (Char keys)
  wchar_t shifted;  // with Shift
  int units;        // width in half-keys; every row has kRowUnits
};

constexpr int kRows = 5;
// The units of a row must add up to this: in the top row twelve characters of 2 and Back of 4 make
// 28. A row with less would leave a gap at the right edge, one with more would run past it.
constexpr int kRowUnits = 28;

Key C(wchar_t ch, wchar_t shifted) { return Key{KeyKind::Char, ch, shifted, 2}; }
// Right for a to z alone, since the capital is found by offset: q lies 16 past a, so its capital
// lies 16 past A.
Key L(wchar_t ch) { return Key{KeyKind::Char, ch, static_cast<wchar_t>(ch - L'a' + L'A'), 2}; }
Key M(KeyKind kind, int units) { return Key{kind, 0, 0, units}; }

// A US layout, as the device's own panel: what Shift gives comes with each key.
const std::vector<Key>& Row(int r) {
  // Built on the first call and kept, so the references handed out stay valid. r is not checked
  // and must lie in 0 to kRows - 1.
  static const std::vector<Key> rows[kRows] = {
      {C('1', '!'), C('2', '@'), C('3', '#'), C('4', '$'), C('5', '%'), C('6', '^'), C('7', '&'),
       C('8', '*'), C('9', '('), C('0', ')'), C('-', '_'), C('=', '+'), M(KeyKind::Back, 4)},
      {M(KeyKind::Tab, 4), L('q'), L('w'), L('e'), L('r'), L('t'), L('y'), L('u'), L('i'), L('o'), L('p'),
       C('[', '{'), C(']', '}')},
      {M(KeyKind::Caps, 3), L('a'), L('s'), L('d'), L('f'), L('g'), L('h'), L('j'), L('k'), L('l'),
       C(';', ':'), C('\'', '"'), M(KeyKind::Enter, 3)},
      {M(KeyKind::Shift, 4), L('z'), L('x'), L('c'), L('v'), L('b'), L('n'), L('m'), C(',', '<'),
       C('.', '>'), C('/', '?'), M(KeyKind::Shift, 4)},
      {{KeyKind::Char, '`', '~', 3}, {KeyKind::Char, '\\', '|', 3}, M(KeyKind::Space, 22)},
  };
  return rows[r];
}

// pressedRow and pressedKey are both -1 while no key is held down. shown is kept apart from window
// because hiding the panel keeps its window for the next time.
struct Panel {
  HWND window = nullptr;
  bool shown = false;
  bool shift = false;
  bool caps = false;
  int pressedRow = -1;
  int pressedKey = -1;
};

Panel& ThePanel() {
  static Panel p;
  return p;
}

bool IsLetter(wchar_t c) { return c >= L'a' && c <= L'z'; }

// What a Char key types now, with Shift and Caps as they are.
wchar_t Typed(const Key& k) {
  const Panel& p = ThePanel();
  // For letters Shift and Caps cancel out: with both on, a stays a. Other characters ignore Caps,
  // so 1 gives ! with Shift alone.
  if (IsLetter(k.ch)) return (p.shift != p.caps) ? k.shifted : k.ch;
  return p.shift ? k.shifted : k.ch;
}

// In a client of 240 by 80, q (row 1, index 1) has 4 units before it and 6 up to its end, so it
// spans x 34 to 51 and y 16 to 32. Neighbours work out their common edge from the same unit count,
// so rounding makes neither gaps nor overlaps.
RECT KeyRectIn(const RECT& client, int r, int i) {
  const std::vector<Key>& row = Row(r);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  int before = 0;
  for (int j = 0; j < i; ++j) before += row[static_cast<size_t>(j)].units;
  const int after = before + row[static_cast<size_t>(i)].units;
  // Edges are rounded from the units, so the last key of a row ends at the
  // right edge whatever the width.
  return RECT{client.left + before * width / kRowUnits, client.top + r * height / kRows,
              client.left + after * width / kRowUnits, client.top + (r + 1) * height / kRows};
}

// Without a window the size comes from InputPanelRect, so InputPanelKeyRect can answer before the
// panel was first shown. Both sizes agree because the window is a popup without a border.
RECT PanelClient() {
  Panel& p = ThePanel();
  RECT rc{0, 0, 0, 0};
  if (p.window) {
    GetClientRect(p.window, &rc);
  } else {
    RECT r = InputPanelRect();
    rc.right = r.right - r.left;
    rc.bottom = r.bottom - r.top;
  }
  return rc;
}

// Leaves row and index untouched when it returns false. PtInRect excludes the right and bottom
// edges, so a point on a common edge belongs to the key on the right or below.
bool HitKey(POINT pt, int* row, int* index) {
  RECT client = PanelClient();
  for (int r = 0; r < kRows; ++r)
    for (int i = 0; i < static_cast<int>(Row(r).size()); ++i) {
      RECT k = KeyRectIn(client, r, i);
      if (PtInRect(&k, pt)) {
        *row = r;
        *index = i;
        return true;
      }
    }
  return false;
}

// Serves the painting and the lookup in InputPanelKeyRect alike, so a changed text also changes
// the name a key is found by.
const wchar_t* KindLabel(KeyKind kind) {
  switch (kind) {
    case KeyKind::Back: return L"Back";
    case KeyKind::Tab: return L"Tab";
    case KeyKind::Enter: return L"Enter";
    case KeyKind::Shift: return L"Shift";
    case KeyKind::Caps: return L"Caps";
    case KeyKind::Space: return L"Space";
    case KeyKind::Char: break;
  }
  return L"";
}

// ---- Typing ------------------------------------------------------------

HWND TypingTarget() {
  HWND focus = GetFocus();
  if (focus) return focus;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(GetCurrentThreadId(), &info)) return info.hwndFocus;
  return nullptr;
}

// #32770 is the system's window class for dialog boxes. A longer class name is cut to 15
// characters here and still cannot compare equal.
bool IsDialog(HWND hwnd) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  return lstrcmpW(cls, L"#32770") == 0;
}

// A key as the keyboard would give it: down, its character, up. Sent, so
// each key is done before the next tap resolves its own target.
void SendKey(HWND target, UINT vk, UINT scan, wchar_t ch) {
  // The low word is the repeat count and the scan code starts at bit 16, so Backspace with scan
  // 0x0E gives 0x000E0001. The release also sets bits 30 and 31 (was down, is going up), which
  // gives 0xC00E0001.
  const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
  const LPARAM up = static_cast<LPARAM>(0xC0000001u) | (static_cast<LPARAM>(scan) << 16);
  SendMessageW(target, WM_KEYDOWN, vk, down);
  if (ch) SendMessageW(target, WM_CHAR, ch, down);
  SendMessageW(target, WM_KEYUP, vk, up);
}

// Tab and Enter belong to the dialog first (focus moves, the default button
// is pressed), as its message loop's IsDialogMessage would see them; a
// control that wants them (a multi-line edit) still gets them through it.
void SendNavigationKey(HWND target, UINT vk, UINT scan, wchar_t ch) {
  // GA_ROOT climbs parents but not owners, so a control in a dialog leads to that dialog and not
  // to the window owning it.
  HWND root = GetAncestor(target, GA_ROOT);
  if (root && IsDialog(root)) {
    MSG msg{target, WM_KEYDOWN, vk, 1 | (static_cast<LPARAM>(scan) << 16), GetTickCount(), {0, 0}};
    // A nonzero result means the dialog has dealt with the key; going on to SendKey would make it
    // act twice.
    if (IsDialogMessageW(root, &msg)) return;
  }
  SendKey(target, vk, scan, ch);
}

void PressKey(const Key& k) {
  Panel& p = ThePanel();
  // Shift and Caps are switched before a target is looked for, so they work with no focus at all
  // and send nothing.
  if (k.kind == KeyKind::Shift) {
    p.shift = !p.shift;
    return;
  }
  if (k.kind == KeyKind::Caps) {
    p.caps = !p.caps;
    return;
  }
  HWND target = TypingTarget();
  // Shift holds for one key, as on the device.
  const wchar_t typed = k.kind == KeyKind::Char ? Typed(k) : 0;
  // Cleared after Typed has read it but before anything is sent, as the receiver may run a message
  // loop in which the next tap arrives. Shift is used up even when there is no target.
  p.shift = false;
  if (!target) return;
  switch (k.kind) {
    case KeyKind::Char: SendMessageW(target, WM_CHAR, typed, 1); break;
    case KeyKind::Space: SendMessageW(target, WM_CHAR, L' ', 1); break;
    case KeyKind::Back: SendKey(target, VK_BACK, 0x0E, VK_BACK); break;
    case KeyKind::Tab: SendNavigationKey(target, VK_TAB, 0x0F, L'\t'); break;
    case KeyKind::Enter: SendNavigationKey(target, VK_RETURN, 0x1C, L'\r'); break;
    default: break;
  }
}

// ---- Painting ----------------------------------------------------------

void DrawArrow(HDC dc, const RECT& key, bool enter) {
  const int cx = (key.left + key.right) / 2, cy = (key.top + key.bottom) / 2;
  const int half = (key.right - key.left) / 4;
  const int head = 3;
  int tipX = cx - half;
  if (enter) {
    // A hooked arrow: down from the right, then left to the tip.
    POINT hook[] = {{cx + half, cy - 4}, {cx + half, cy}, {tipX, cy}};
    Polyline(dc, hook, 3);
  } else {
    MoveToEx(dc, cx + half, cy, nullptr);
    LineTo(dc, tipX, cy);
  }
  // Polyline does not draw its last point, so the lower end is set one pixel further. The shaft
  // stops short of the tip for the same reason, and this stroke fills it in.
  POINT arrow[] = {{tipX + head, cy - head}, {tipX, cy}, {tipX + head, cy + head + 1}};
  Polyline(dc, arrow, 3);
}

void PaintKey(HDC dc, const RECT& cell, const Key& k, bool pressed) {
  const Panel& p = ThePanel();
  // The pixel left free at the left and top lets the grey background show as a line between the
  // keys.
  RECT key{cell.left + 1, cell.top + 1, cell.right, cell.bottom};
  const bool latched = (k.kind == KeyKind::Shift && p.shift) || (k.kind == KeyKind::Caps && p.caps);
  COLORREF fill = pressed ? RGB(0, 0, 0) : latched ? RGB(96, 96, 96) : RGB(255, 255, 255);
  COLORREF ink = (pressed || latched) ? RGB(255, 255, 255) : RGB(0, 0, 0);
  BrushOwner brush(CreateSolidBrush(fill));
  FillRect(dc, &key, brush.get());
  FrameRect(dc, &key, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  SetTextColor(dc, ink);
  if (k.kind == KeyKind::Back || k.kind == KeyKind::Enter) {
    PenOwner pen(CreatePen(PS_SOLID, 1, ink));
    SelectedObject selected(dc, pen.get());
    DrawArrow(dc, key, k.kind == KeyKind::Enter);
    return;
  }
  wchar_t text[2] = {0, 0};
  const wchar_t* label = text;
  if (k.kind == KeyKind::Char) {
    // Must keep to the rule in Typed, or a key would show one character and type another.
    const bool upper = IsLetter(k.ch) ? (p.shift != p.caps) : p.shift;
    text[0] = upper ? k.shifted : k.ch;
  } else if (k.kind == KeyKind::Space) {
    label = L"";
  } else if (k.kind == KeyKind::Caps) {
    // Differs from KindLabel on purpose of lookup: InputPanelKeyRect finds this key as "Caps", not
    // by the text drawn.
    label = L"CAP";
  } else {
    label = KindLabel(k.kind);
  }
  DrawTextW(dc, label, -1, &key, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
}

void PaintPanel(HWND hwnd) {
  Panel& p = ThePanel();
  PaintDc paint(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  // Drawn off-screen first: a tap repaints the whole panel without flicker.
  MemoryDcOwner dc(CreateCompatibleDC(paint.get()));
  BitmapOwner bitmap(CreateCompatibleBitmap(paint.get(), rc.right, rc.bottom));
  if (!dc || !bitmap) return;
  // Declared after the DC and the bitmap, so it is destroyed before them; GDI objects should not
  // be deleted while selected.
  SelectedObject selectedBitmap(dc.get(), bitmap.get());
  BrushOwner back(CreateSolidBrush(RGB(206, 206, 206)));
  FillRect(dc.get(), &rc, back.get());
  SetBkMode(dc.get(), TRANSPARENT);
  SelectedObject font(dc.get(), chrome::ChromeFont(false));
  for (int r = 0; r < kRows; ++r)
    for (int i = 0; i < static_cast<int>(Row(r).size()); ++i)
      PaintKey(dc.get(), KeyRectIn(rc, r, i), Row(r)[static_cast<size_t>(i)],
               r == p.pressedRow && i == p.pressedKey);
  BitBlt(paint.get(), 0, 0, rc.right, rc.bottom, dc.get(), 0, 0, SRCCOPY);
}

// ---- The window --------------------------------------------------------

void OnButtonDown(HWND hwnd, LPARAM lParam) {
  Panel& p = ThePanel();
  // The casts to short keep the sign: with the mouse captured, a point left of or above the panel
  // has negative coordinates, and 0xFFFB must read as -5.
  POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  int r, i;
  if (!HitKey(pt, &r, &i)) return;
  p.pressedRow = r;
  p.pressedKey = i;
  // With the capture the release arrives here even when the stylus has left the panel, so a key
  // cannot stay drawn as pressed.
  SetCapture(hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// The key acts on release over it, once the capture is gone: what it types
// may open a message box, which needs the stylus.
void OnButtonUp(HWND hwnd, LPARAM lParam) {
  Panel& p = ThePanel();
  // Copied and cleared before anything else, since the key's message can let further input in here
  // and that must find no key held.
  const int row = p.pressedRow, key = p.pressedKey;
  p.pressedRow = p.pressedKey = -1;
  if (GetCapture() == hwnd) ReleaseCapture();
  InvalidateRect(hwnd, nullptr, FALSE);
  POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  int r, i;
  // row is negative when no press on a key came before. Sliding to another key before lifting
  // types nothing.
  if (row < 0 || !HitKey(pt, &r, &i) || r != row || i != key) return;
  PressKey(Row(r)[static_cast<size_t>(i)]);
  // Shift or Caps may have changed by now, and with them the labels of many keys.
  InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: PaintPanel(hwnd); return 0;
    // PaintPanel fills the whole client area, so erasing it first would just add flicker.
    case WM_ERASEBKGND: return 1;
    // Wine's DefWindowProc ignores WS_EX_NOACTIVATE: the panel must say it.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
    // CS_DBLCLKS turns the second of two quick taps into a double click. It counts as a press, or
    // typing a doubled letter fast would lose one.
    case WM_LBUTTONDBLCLK: OnButtonDown(hwnd, lParam); return 0;
    case WM_LBUTTONUP: OnButtonUp(hwnd, lParam); return 0;
    case WM_DESTROY:
      if (ThePanel().window == hwnd) ThePanel().window = nullptr;
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void PlacePanel() {
  Panel& p = ThePanel();
  RECT r = InputPanelRect();
  if (!p.window) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    // The class outlives the window, so a panel created again after ResetInputPanelForTesting
    // finds it registered.
    if (!GetClassInfoW(inst, kInputPanelClass, &wc)) {
      wc.style = CS_DBLCLKS;
      wc.lpfnWndProc = PanelProc;
      wc.hInstance = inst;
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      wc.lpszClassName = kInputPanelClass;
      RegisterClassW(&wc);
    }
    p.window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kInputPanelClass, L"",
                               WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                               inst, nullptr);
  }
  if (!p.window) return;
  // Runs at every change of state, so the panel also takes up a screen size that changed since the
  // last one.
  SetWindowPos(p.window, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOACTIVATE | (p.shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM lParam) {
  if (!chrome::IsChromeWindow(hwnd)) reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
  return TRUE;
}

}  // namespace

bool InputPanelShown() { return ThePanel().shown; }

bool ShowInputPanel(bool show) {
  Panel& p = ThePanel();
  if (show == p.shown) return false;
  // Set before PlacePanel, which reads it, and before the messages, so that a window asking for
  // VisibleDesktopRect in its handler gets the new area.
  p.shown = show;
  PlacePanel();
  // Collect first: a window that handles the change may create or destroy
  // other windows.
  std::vector<HWND> targets;
  EnumThreadWindows(GetCurrentThreadId(), CollectTopLevel, reinterpret_cast<LPARAM>(&targets));
  // A handler may destroy a window further down the list, hence the IsWindow test before each
  // send.
  for (HWND w : targets)
    if (IsWindow(w)) SendMessageW(w, WM_SETTINGCHANGE, kSettingChangeInputPanel, 0);
  chrome::Update();
  return true;
}

// If the screen were 240 by 320 and the menu bar 26 high, bottom would be 294 and the panel would
// run from 214 to 294.
RECT InputPanelRect() {
  DeviceScreenInfo s = DeviceScreen();
  int bottom = s.height - kMenuBarHeight;
  return RECT{0, bottom - kInputPanelHeight, s.width, bottom};
}

RECT VisibleDesktopRect() {
  DeviceScreenInfo s = DeviceScreen();
  RECT r{0, kTitleBarHeight, s.width, s.height};
  if (ThePanel().shown) r.bottom = InputPanelRect().top;
  return r;
}

HWND InputPanelWindow() { return ThePanel().window; }

RECT InputPanelKeyRect(const wchar_t* label) {
  RECT none{0, 0, 0, 0};
  if (!label || !*label) return none;
  RECT client = PanelClient();
  for (int r = 0; r < kRows; ++r)
    for (int i = 0; i < static_cast<int>(Row(r).size()); ++i) {
      const Key& k = Row(r)[static_cast<size_t>(i)];
      // A character key needs a label of exactly its unshifted character, so "A" finds nothing.
      // Shift occurs twice in the table, and the left one is met first.
      const bool match = k.kind == KeyKind::Char ? (label[0] == k.ch && label[1] == 0)
                                                 : lstrcmpW(label, KindLabel(k.kind)) == 0;
      if (match) return KeyRectIn(client, r, i);
    }
  return none;
}

bool InputPanelShiftOn() { return ThePanel().shift; }
bool InputPanelCapsOn() { return ThePanel().caps; }

void ResetInputPanelForTesting() {
  Panel& p = ThePanel();
  // WM_DESTROY clears p.window during this call, and the assignment below resets the rest. No
  // window is told that the panel went away.
  if (p.window) DestroyWindow(p.window);
  p = Panel{};
}

}  // namespace sb
