/*
 * Builds a strip of buttons as a pop-up window, paints it and turns taps into WM_COMMAND messages
 * for the owner. The creation functions fill a MenuBarData and hand it to MakeBar, which ties it
 * to the window through the window's user data; the public functions fetch it again with DataOf,
 * and WM_NCDESTROY deletes it. A tap is recorded at WM_LBUTTONDOWN and carried out at WM_LBUTTONUP
 * by Activate, which MenuBarPressButton calls directly. Painting and hit testing both read the
 * rectangles Layout stored, so a change of text or image must be followed by Layout.
 */
#include "platform/menu_bar.h"

#include <commctrl.h>

#include <cwchar>
#include <memory>
#include <vector>

#include "platform/chrome_internal.h"
#include "platform/chrome_paint.h"
#include "platform/device_screen.h"
#include "platform/input_panel.h"
#include "platform/owners.h"
#include "platform/popup_menu.h"

namespace sb {
namespace {

// The resource: 16-bit little-endian words (res/menubars/README.md).
constexpr uint16_t kFormatVersion = 1;
// Version, menu number and button count.
constexpr size_t kHeaderWords = 3;
// Command, image, state, style, text string, tip string and pop-up position, in that order.
constexpr size_t kButtonWords = 7;
constexpr size_t kMaxButtons = 32;
// In the image word it means no image, in the pop-up word no menu.
constexpr uint16_t kNone = 0xFFFF;
constexpr uint16_t kStateDisabled = 0x0001;
constexpr uint16_t kStyleButton = 0;
constexpr uint16_t kStylePopup = 1;
constexpr uint16_t kStyleGap = 2;
constexpr int kSipButtonWidth = 30;

struct Button {
  UINT command = 0;
  int image = -1;
  bool enabled = true;
  uint16_t style = kStyleButton;
  std::wstring text;
  std::wstring tip;
  int popup = -1;
  RECT rc{};
};

struct MenuBarData {
  HWND owner = nullptr;
  // The buttons' pop-ups are submenus of this menu, so they are valid only as long as it is.
  MenuOwner menu;  // loaded from the resource; goes with the bar
  ImageListOwner images;
  int imageW = 0, imageH = 0;
  std::vector<Button> buttons;
  // Index of the button drawn inverted, both while it is held down and while its menu is open; -1
  // for none.
  int pressed = -1;
  bool sipPressed = false;
  // The pop-up button whose menu closed last, and when: the tap on that
  // button that closed the menu must not open it again.
  int closedIndex = -1;
  // In GetTickCount milliseconds, the clock GetMessageTime also uses, so the two can be compared.
  DWORD closedAt = 0;
  bool ownedByBar = false;  // set once the bar exists; WM_NCDESTROY deletes it then
};

MenuBarData* DataOf(HWND bar) {
  wchar_t cls[64];
  // The class check keeps another window's user data from being read as a MenuBarData. Callers
  // must still expect null, which also comes back once WM_NCDESTROY has cleared the pointer.
  if (!bar || !GetClassNameW(bar, cls, 64) || wcscmp(cls, kMenuBarClass) != 0) return nullptr;
  return reinterpret_cast<MenuBarData*>(GetWindowLongPtrW(bar, GWLP_USERDATA));
}

// The first match wins when two buttons share a command. Gaps are skipped because their command
// word may hold any number.
int IndexOf(const MenuBarData* d, UINT command) {
  for (size_t i = 0; i < d->buttons.size(); ++i)
    if (d->buttons[i].style != kStyleGap && d->buttons[i].command == command) return static_cast<int>(i);
  return -1;
}

std::wstring LoadText(HINSTANCE inst, UINT id) {
  if (!id) return std::wstring();
  const wchar_t* p = nullptr;
  // With a buffer length of 0, LoadStringW returns a pointer into the resource itself. That text
  // need not be terminated, so only the returned count bounds it.
  int n = LoadStringW(inst, id, reinterpret_cast<LPWSTR>(&p), 0);
  while (n > 0 && p && p[n - 1] == L'\0') --n;  // tables that store the terminator
  return n > 0 && p ? std::wstring(p, n) : std::wstring();
}

// i counts words, not bytes. Putting the value together from bytes needs no alignment of the
// resource data.
uint16_t Word(const uint8_t* p, size_t i) {
  return static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
}

// Reads the resource into d; false for a missing or malformed one.
bool ParseMenuBar(HINSTANCE inst, UINT id, MenuBarData* d) {
  HRSRC res = FindResourceW(inst, MAKEINTRESOURCEW(id), kMenuBarResourceType);
  if (!res) return false;
  DWORD size = SizeofResource(inst, res);
  HGLOBAL h = LoadResource(inst, res);
  const uint8_t* p = h ? static_cast<const uint8_t*>(LockResource(h)) : nullptr;
  if (!p || size < kHeaderWords * 2) return false;
  if (Word(p, 0) != kFormatVersion) return false;
  UINT menuId = Word(p, 1);
  size_t count = Word(p, 2);
  // The count is limited first, then the size must cover every button: 2 buttons need (3 + 14) * 2
  // = 34 bytes. The loop below reads words without further checks on the strength of this.
  if (count > kMaxButtons || size < (kHeaderWords + count * kButtonWords) * 2) return false;
  if (menuId) {
    d->menu.reset(LoadMenuW(inst, MAKEINTRESOURCEW(menuId)));
    if (!d->menu) return false;
  }
  // Without a menu this is 0, so any pop-up button in the resource is refused below.
  int popups = d->menu ? GetMenuItemCount(d->menu.get()) : 0;
  for (size_t i = 0; i < count; ++i) {
    size_t at = kHeaderWords + i * kButtonWords;
    Button b;
    b.command = Word(p, at);
    uint16_t image = Word(p, at + 1);
    b.image = image == kNone ? -1 : image;
    b.enabled = (Word(p, at + 2) & kStateDisabled) == 0;
    b.style = Word(p, at + 3);
    b.text = LoadText(inst, Word(p, at + 4));
    b.tip = LoadText(inst, Word(p, at + 5));
    uint16_t popup = Word(p, at + 6);
    if (b.style > kStyleGap) return false;
    if (b.style == kStylePopup) {
      // The position must name an item that really opens a submenu, not a plain command. On
      // failure d may be partly filled, and the caller discards it.
      if (popup == kNone || static_cast<int>(popup) >= popups || !GetSubMenu(d->menu.get(), popup)) return false;
      b.popup = popup;
    }
    d->buttons.push_back(b);
  }
  return true;
}

bool LoadImages(HINSTANCE inst, UINT bitmapId, int images, MenuBarData* d) {
  // Having no images is a success: d->images stays empty, and Layout and Paint fall back to the
  // text.
  if (!bitmapId || images <= 0) return true;
  BitmapOwner bmp(
      static_cast<HBITMAP>(LoadImageW(inst, MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  if (!bmp) return false;
  BITMAP info{};
  GetObjectW(bmp.get(), sizeof(info), &info);
  // Fewer pixels than images would make each image 0 wide.
  if (info.bmWidth < images) return false;
  d->imageW = info.bmWidth / images;
  d->imageH = info.bmHeight;
  // The strip's top-left pixel gives its transparent colour.
  COLORREF transparent = RGB(255, 0, 255);
  // Without a memory DC the magenta set above remains the transparent colour.
  MemoryDcOwner mem(CreateCompatibleDC(nullptr));
  if (mem) {
    SelectedObject strip(mem.get(), bmp.get());
    transparent = GetPixel(mem.get(), 0, 0);
  }
  d->images.reset(ImageList_Create(d->imageW, d->imageH, ILC_COLOR24 | ILC_MASK, images, 0));
  if (d->images) ImageList_AddMasked(d->images.get(), bmp.get(), transparent);
  return static_cast<bool>(d->images);
}

void Layout(HWND bar, MenuBarData* d) {
  WindowDc window(bar);
  HDC dc = window.get();
  // Must be the font Paint uses, or the measured widths would not fit the drawn text.
  SelectedObject font(dc, chrome::ChromeFont(true));
  int x = 2;
  for (auto& b : d->buttons) {
    int w;
    if (b.style == kStyleGap) {
      w = 6;
    } else if (b.image >= 0 && d->images) {
      // A 16-pixel image gives a width of 26, so a first button spans 2 to 28 and the next starts
      // at 29. Paint uses the same image-or-text test.
      w = d->imageW + 10;
    } else {
      SIZE sz{};
      GetTextExtentPoint32W(dc, b.text.c_str(), static_cast<int>(b.text.size()), &sz);
      w = sz.cx + 14;
      // Keeps a button with little or no text wide enough to tap.
      if (w < 30) w = 30;
    }
    b.rc = RECT{x, 2, x + w, kMenuBarHeight - 2};
    x += w + 1;
  }
}

// Worked out from the client area on each call, so that painting and hit testing agree. A width of
// 240 gives 210 to 238.
RECT SipButtonRect(HWND bar) {
  RECT rc;
  GetClientRect(bar, &rc);
  return RECT{rc.right - kSipButtonWidth, 2, rc.right - 2, rc.bottom - 2};
}

void PaintKeyboardGlyph(HDC dc, RECT r) {
  RECT body{r.left + 5, r.top + 6, r.right - 5, r.bottom - 6};
  FrameRect(dc, &body, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Two rows of 2 x 2 keys, 4 pixels apart; the loop's condition keeps each key inside the frame's
  // right edge.
  for (int row = 0; row < 2; ++row)
    for (int x = body.left + 2; x + 2 < body.right; x += 4) {
      RECT key{x, body.top + 2 + row * 4, x + 2, body.top + 4 + row * 4};
      FillRect(dc, &key, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
}

void Paint(HWND bar, MenuBarData* d) {
  PaintDc paint(bar);
  HDC dc = paint.get();
  RECT rc;
  GetClientRect(bar, &rc);
  PaintMenuBarGroundOn(dc, rc);
  SetBkMode(dc, TRANSPARENT);
  SelectedObject font(dc, chrome::ChromeFont(true));
  for (size_t i = 0; i < d->buttons.size(); ++i) {
    // Indexes here are those of d->buttons, gaps included, as for pressed and HitTest.
    const Button& b = d->buttons[i];
    if (b.style == kStyleGap) continue;
    RECT r = b.rc;
    if (static_cast<int>(i) == d->pressed) {
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      SetTextColor(dc, RGB(255, 255, 255));
    } else {
      SetTextColor(dc, b.enabled ? RGB(0, 0, 0) : RGB(140, 140, 140));
    }
    if (b.image >= 0 && d->images) {
      int x = r.left + (r.right - r.left - d->imageW) / 2;
      int y = r.top + (r.bottom - r.top - d->imageH) / 2;
      ImageList_DrawEx(d->images.get(), b.image, dc, x, y, 0, 0, CLR_NONE, CLR_DEFAULT,
                       b.enabled ? ILD_TRANSPARENT : ILD_TRANSPARENT | ILD_BLEND50);
    } else {
      DrawTextW(dc, b.text.c_str(), -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    }
  }
  if (chrome::InputPanelButtonShown()) {
    RECT s = SipButtonRect(bar);
    if (d->sipPressed || InputPanelShown()) InvertRect(dc, &s);
    PaintKeyboardGlyph(dc, s);
  }
}

bool Activate(HWND bar, MenuBarData* d, int index) {
  if (index < 0 || index >= static_cast<int>(d->buttons.size())) return false;
  Button& b = d->buttons[index];
  if (!b.enabled || b.style == kStyleGap) return false;
  // Kept in a local so that the sends below need not read d for it.
  HWND owner = d->owner;
  if (b.style == kStylePopup) {
    HMENU sub = GetSubMenu(d->menu.get(), b.popup);
    if (!sub) return false;
    // Sent by hand because TPM_NONOTIFY below suppresses the menu's own notifications; it gives
    // the owner its chance to update the items before they show.
    SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(b.popup, FALSE));
    // The point is the button's left edge at the bar's top, and with TPM_BOTTOMALIGN the menu
    // stands above it.
    POINT pt{b.rc.left, 0};
    ClientToScreen(bar, &pt);
    d->pressed = index;
    InvalidateRect(bar, nullptr, FALSE);
    // Does not return until the menu has closed. TPM_RETURNCMD makes the result the chosen
    // command, or 0 when nothing was chosen.
    UINT cmd = TrackPopup(sub, TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD | TPM_NONOTIFY, pt.x, pt.y,
                          GetAncestor(owner, GA_ROOT));
    // The bar may have gone while its menu was open.
    if (!IsWindow(bar)) return cmd != 0;
    // Noted for WM_LBUTTONDOWN, which uses both values to recognise the tap that closed this menu.
    d->closedIndex = index;
    d->closedAt = GetTickCount();
    d->pressed = -1;
    InvalidateRect(bar, nullptr, FALSE);
    // This must stay the last step: the handler may destroy the bar, and d and b go with it.
    if (cmd && IsWindow(owner)) SendMessageW(owner, WM_COMMAND, MAKEWPARAM(cmd, 0), 0);
    return true;
  }
  // As above, nothing may touch d or b after the send.
  SendMessageW(owner, WM_COMMAND, MAKEWPARAM(b.command, 0), reinterpret_cast<LPARAM>(bar));
  return true;
}

int HitTest(MenuBarData* d, LPARAM lParam) {
  // The casts keep the sign, since a captured mouse can report positions left of or above the bar,
  // which as unsigned values would be large positive ones.
  POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  for (size_t i = 0; i < d->buttons.size(); ++i)
    if (d->buttons[i].style != kStyleGap && PtInRect(&d->buttons[i].rc, pt)) return static_cast<int>(i);
  return -1;
}

bool InSipButton(HWND bar, LPARAM lParam) {
  POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  RECT s = SipButtonRect(bar);
  return chrome::InputPanelButtonShown() && PtInRect(&s, pt);
}

LRESULT SetToolTips(MenuBarData* d, WPARAM count, LPARAM lParam) {
  auto texts = reinterpret_cast<const wchar_t* const*>(lParam);
  if (!texts) return FALSE;
  size_t n = 0;
  for (auto& b : d->buttons) {
    // Gaps use up no text: for button, gap, button, the second text goes to the third entry.
    // Buttons beyond count keep their tips, while a null text clears one.
    if (b.style == kStyleGap) continue;
    if (n >= count) break;
    const wchar_t* t = texts[n++];
    b.tip = t ? std::wstring(t, wcsnlen(t, 80)) : std::wstring();
  }
  return TRUE;
}

LRESULT CALLBACK MenuBarProc(HWND bar, UINT msg, WPARAM wParam, LPARAM lParam) {
  MenuBarData* d = reinterpret_cast<MenuBarData*>(GetWindowLongPtrW(bar, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    auto cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    // Stored at WM_NCCREATE so that later messages find the data. Messages arriving before this,
    // or after WM_NCDESTROY, see null and take the default path below.
    SetWindowLongPtrW(bar, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return DefWindowProcW(bar, msg, wParam, lParam);
  }
  if (!d) return DefWindowProcW(bar, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT:
      Paint(bar, d);
      return 0;
    case WM_MOUSEACTIVATE:
      // A tap on the bar must not take activation from the owner's window.
      return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
      // A press no later than closedAt is dropped: closed at 1005, a press stamped 1000 gives -5
      // and is ignored, while one at 1200 gives 195 and opens the menu. The signed difference also
      // holds when the tick count wraps.
      d->pressed = HitTest(d, lParam);
      // A press made while the button's own menu was open closed that menu.
      if (d->pressed >= 0 && d->pressed == d->closedIndex &&
          static_cast<LONG>(static_cast<DWORD>(GetMessageTime()) - d->closedAt) <= 0)
        d->pressed = -1;
      // Cleared on every press, so one closing refuses one press at most.
      d->closedIndex = -1;
      // Tested before the next line clears pressed for a disabled button, so a press on such a
      // button is not taken for one on the panel button where they overlap.
      d->sipPressed = d->pressed < 0 && InSipButton(bar, lParam);
      if (d->pressed >= 0 && !d->buttons[d->pressed].enabled) d->pressed = -1;
      // With the capture, the release reaches the bar even when the pointer has left it, and the
      // highlight gets cleared.
      if (d->pressed >= 0 || d->sipPressed) SetCapture(bar);
      InvalidateRect(bar, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: {
      // The state is copied and reset before Activate, which may set pressed itself or end with
      // the bar destroyed.
      int was = d->pressed;
      bool sip = d->sipPressed;
      d->pressed = -1;
      d->sipPressed = false;
      if (GetCapture() == bar) ReleaseCapture();
      InvalidateRect(bar, nullptr, FALSE);
      // The release counts only over the button first pressed, so sliding off cancels the tap.
      if (was >= 0 && HitTest(d, lParam) == was) Activate(bar, d, was);
      else if (sip && InSipButton(bar, lParam)) ShowInputPanel(!InputPanelShown());
      return 0;
    }
    case MBM_ENABLEBUTTON:
      return MenuBarEnableButton(bar, static_cast<UINT>(wParam), lParam != 0);
    case MBM_ISBUTTONENABLED:
      return MenuBarIsButtonEnabled(bar, static_cast<UINT>(wParam));
    case MBM_BUTTONCOUNT:
      return static_cast<LRESULT>(d->buttons.size());
    case MBM_CHANGEBITMAP:
      return MenuBarSetButtonImage(bar, static_cast<UINT>(wParam), static_cast<int>(lParam));
    case MBM_GETBITMAP:
      return MenuBarButtonImage(bar, static_cast<UINT>(wParam));
    case MBM_SETTOOLTIPS:
      return SetToolTips(d, wParam, lParam);
    case MBM_GETSUBMENU:
      return reinterpret_cast<LRESULT>(MenuBarGetSubMenu(bar, static_cast<UINT>(lParam)));
    case WM_DESTROY:
      // WM_DESTROY comes before WM_NCDESTROY, so the data is still in place while the bar is
      // unregistered.
      chrome::UnregisterMenuBar(bar);
      return 0;
    case WM_NCDESTROY:
      // The menu and images go with the data.
      SetWindowLongPtrW(bar, GWLP_USERDATA, 0);
      // The temporary deletes d at once. When creation fails after WM_NCCREATE the flag is still
      // false and MakeBar's unique_ptr still owns d; deleting it here too would free it twice.
      if (d->ownedByBar) std::unique_ptr<MenuBarData>{d};
      return DefWindowProcW(bar, msg, wParam, lParam);
  }
  return DefWindowProcW(bar, msg, wParam, lParam);
}

bool RegisterBarClass(HINSTANCE inst) {
  WNDCLASSW wc{};
  // A second bar finds the class registered already, so MakeBar can call this each time.
  if (GetClassInfoW(inst, kMenuBarClass, &wc)) return true;
  wc.lpfnWndProc = MenuBarProc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kMenuBarClass;
  return RegisterClassW(&wc) != 0;
}

// The bar takes the data over once it exists (WM_NCDESTROY deletes it);
// when it cannot be made, the data goes here.
HWND MakeBar(HWND owner, std::unique_ptr<MenuBarData> d) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  HWND root = GetAncestor(owner, GA_ROOT);
  if (!RegisterBarClass(inst) || !root) return nullptr;
  d->owner = owner;
  int w = DeviceScreenWidth(), h = DeviceScreenHeight();
  // On a 320-pixel-high screen the 26-pixel bar starts at 294. It is created without WS_VISIBLE,
  // as showing bars is the chrome's work.
  HWND bar = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kMenuBarClass, L"", WS_POPUP, 0,
                             h - kMenuBarHeight, w, kMenuBarHeight, root, nullptr, inst, d.get());
  if (!bar) return nullptr;
  // Set before release() below, so that from there on WM_NCDESTROY is the one place that deletes
  // the data.
  d->ownedByBar = true;
  // Runs after creation because measuring text needs the window's DC.
  Layout(bar, d.release());
  // Registered before the update, so that the chrome already counts this bar.
  chrome::RegisterMenuBar(bar, owner);
  chrome::Update();
  return bar;
}

}  // namespace

namespace chrome {
HWND MenuBarOwner(HWND bar) {
  MenuBarData* d = DataOf(bar);
  return d ? d->owner : nullptr;
}
}  // namespace chrome

HWND CreateMenuBar(HWND owner, HINSTANCE resInst, UINT menuBarId, UINT bitmapId, int bitmapImages) {
  if (!IsWindow(owner)) return nullptr;
  // If parsing or image loading fails, this pointer frees whatever was loaded, and no window has
  // been made yet.
  auto d = std::make_unique<MenuBarData>();
  if (!ParseMenuBar(resInst, menuBarId, d.get()) || !LoadImages(resInst, bitmapId, bitmapImages, d.get()))
    return nullptr;
  return MakeBar(owner, std::move(d));
}

HWND CreateEmptyMenuBar(HWND owner) {
  if (!IsWindow(owner)) return nullptr;
  return MakeBar(owner, std::make_unique<MenuBarData>());
}

HWND CreateTextMenuBar(HWND owner, const MenuBarTextButton* buttons, size_t count) {
  // A null array is accepted only with a count of 0.
  if (!IsWindow(owner) || (count && !buttons) || count > kMaxButtons) return nullptr;
  auto d = std::make_unique<MenuBarData>();
  for (size_t i = 0; i < count; ++i) {
    // The image stays at -1 and the style a plain button, so these are drawn as text.
    Button b;
    b.command = buttons[i].command;
    b.text = buttons[i].text ? buttons[i].text : L"";
    d->buttons.push_back(b);
  }
  return MakeBar(owner, std::move(d));
}

void DestroyMenuBar(HWND bar) {
  // A handle that is not a live menu bar is ignored.
  if (DataOf(bar)) DestroyWindow(bar);
}

HWND MenuBarOf(HWND owner) { return chrome::NewestMenuBarOf(owner); }

// Returns whether the button was found, not its earlier state. Widths do not depend on it, so a
// repaint is enough.
bool MenuBarEnableButton(HWND bar, UINT command, bool enable) {
  MenuBarData* d = DataOf(bar);
  int i = d ? IndexOf(d, command) : -1;
  if (i < 0) return false;
  d->buttons[i].enabled = enable;
  InvalidateRect(bar, nullptr, FALSE);
  return true;
}

bool MenuBarIsButtonEnabled(HWND bar, UINT command) {
  MenuBarData* d = DataOf(bar);
  int i = d ? IndexOf(d, command) : -1;
  // False means disabled or not found; the caller cannot tell which.
  return i >= 0 && d->buttons[i].enabled;
}

bool MenuBarSetButtonImage(HWND bar, UINT command, int image) {
  MenuBarData* d = DataOf(bar);
  int i = d ? IndexOf(d, command) : -1;
  // -1 takes the image away and brings the text back. The upper limit is checked only when there
  // is an image list; without one the index is stored, but the text is still drawn.
  if (i < 0 || image < -1 || (d->images && image >= ImageList_GetImageCount(d->images.get()))) return false;
  d->buttons[i].image = image;
  // Changing between image and text alters this button's width and so moves those to its right.
  Layout(bar, d);
  InvalidateRect(bar, nullptr, FALSE);
  return true;
}

bool MenuBarSetButtonText(HWND bar, UINT command, const wchar_t* text) {
  MenuBarData* d = DataOf(bar);
  int i = d ? IndexOf(d, command) : -1;
  if (i < 0) return false;
  // wcsnlen bounds both the read and the stored length; null clears the text.
  d->buttons[i].text = text ? std::wstring(text, wcsnlen(text, 80)) : std::wstring();
  Layout(bar, d);
  InvalidateRect(bar, nullptr, FALSE);
  return true;
}

int MenuBarButtonImage(HWND bar, UINT command) {
  MenuBarData* d = DataOf(bar);
  int i = d ? IndexOf(d, command) : -1;
  // -1 stands for a button without an image as well as for an unknown command.
  return i < 0 ? -1 : d->buttons[i].image;
}

// Gaps count too, matching the indexes the functions below take.
int MenuBarButtonCount(HWND bar) {
  MenuBarData* d = DataOf(bar);
  return d ? static_cast<int>(d->buttons.size()) : 0;
}

std::wstring MenuBarButtonText(HWND bar, int index) {
  MenuBarData* d = DataOf(bar);
  if (!d || index < 0 || index >= static_cast<int>(d->buttons.size())) return std::wstring();
  return d->buttons[index].text;
}

UINT MenuBarButtonCommand(HWND bar, int index) {
  MenuBarData* d = DataOf(bar);
  // 0 for an index out of range.
  if (!d || index < 0 || index >= static_cast<int>(d->buttons.size())) return 0;
  return d->buttons[index].command;
}

std::wstring MenuBarToolTip(HWND bar, int index) {
  MenuBarData* d = DataOf(bar);
  if (!d || index < 0 || index >= static_cast<int>(d->buttons.size())) return std::wstring();
  return d->buttons[index].tip;
}

HMENU MenuBarGetSubMenu(HWND bar, UINT command) {
  MenuBarData* d = DataOf(bar);
  int i = d ? IndexOf(d, command) : -1;
  if (i < 0 || d->buttons[i].popup < 0) return nullptr;
  return GetSubMenu(d->menu.get(), d->buttons[i].popup);
}

RECT MenuBarButtonRect(HWND bar, int index) {
  MenuBarData* d = DataOf(bar);
  if (!d || index < 0 || index >= static_cast<int>(d->buttons.size())) return RECT{};
  return d->buttons[index].rc;
}

// Skips the hit test and the just-closed check, but a disabled button still gives false. For a
// pop-up button the call returns once the menu has closed, with true even if nothing was chosen,
// provided the bar still exists.
bool MenuBarPressButton(HWND bar, UINT command) {
  MenuBarData* d = DataOf(bar);
  int i = d ? IndexOf(d, command) : -1;
  return i >= 0 && Activate(bar, d, i);
}

}  // namespace sb
