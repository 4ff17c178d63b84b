/*
 * Builds the bar as a toolbar, fits its texts to the screen and paints the lock status.
 * CreateNavBar attaches a NavBarState and then calls SetNavTexts, which keeps both widths there
 * and gives the spacer the pixels left over, so the status sits at the right and either text can
 * change alone. NavBarCustomDraw draws the status from the lock flag it is given, not from the
 * button's text, so the caller must keep the two in step.
 */
#include "app/nav_bar.h"

#include <string>

#include "app/messages.h"
#include "platform/device_screen.h"
#include "res/resource.h"
#include "ui/fonts.h"
#include "ui/owners.h"
#include "ui/resources.h"
#include "ui/window_state.h"

namespace sb {

namespace {

// The desktop's toolbar draws the drop-down arrow wider than the device's,
// so the title button gets this much more than the device's 18 pixels.
constexpr int kArrowAllowance = 12;

constexpr UINT_PTR kNavStateId = 0x5343;

// The bar's own state: the widths its title and status last took.
struct NavBarState {
  // Includes the room for the arrow, not just the text.
  int titleWidth = 0;
  int statusWidth = 0;
  void Observe(HWND, UINT, WPARAM, LPARAM) {}
};

// Measures in the font selected into dc, so the caller selects the bar's font first; a failed call
// gives 0.
int TextWidth(HDC dc, const std::wstring& text) {
  SIZE size = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}


// Finds the button by command id; a null text leaves its text alone. A negative width becomes 0,
// since a WORD would turn -1 into 65535.
void SetButton(HWND bar, UINT id, const std::wstring* text, int width) {
  TBBUTTONINFOW info = {};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_SIZE | (text ? TBIF_TEXT : 0);
  info.cx = static_cast<WORD>(width < 0 ? 0 : width);
  info.pszText = text ? const_cast<wchar_t*>(text->c_str()) : nullptr;
  SendMessageW(bar, TB_SETBUTTONINFOW, id, reinterpret_cast<LPARAM>(&info));
}

std::wstring ButtonText(HWND bar, UINT id) {
  wchar_t buf[128] = {};
  TBBUTTONINFOW info = {};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT;
  info.pszText = buf;
  info.cchText = 127;
  if (SendMessageW(bar, TB_GETBUTTONINFOW, id, reinterpret_cast<LPARAM>(&info)) < 0) return L"";
  return buf;
}

}  // namespace

// Measures again with the dots after each dropped character: "Travel" is tried as "Trave..", then
// "Trav..". If even the dots alone are too wide, the result is still ".." and the returned width
// exceeds the limit.
int FitText(HDC dc, std::wstring* text, int limit) {
  int width = TextWidth(dc, *text);
  if (width <= limit) return width;
  while (!text->empty()) {
    text->pop_back();
    width = TextWidth(dc, *text + L"..");
    if (width <= limit) break;
  }
  *text += L"..";
  return TextWidth(dc, *text);
}

HWND CreateNavBar(HWND parent) {
  RECT rc;
  GetClientRect(parent, &rc);
  HWND bar = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"SafebinderMax.NavBar",
                             WS_CHILD | WS_VISIBLE | CCS_TOP | CCS_NORESIZE | CCS_NODIVIDER | TBSTYLE_FLAT |
                                 TBSTYLE_LIST | TBSTYLE_CUSTOMERASE,
                             0, 0, rc.right, kNavBarHeight, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_NAVBAR)),
                             reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
  if (!bar) return nullptr;
  // Attached before the first texts are set, because SetNavTexts returns at once without it.
  AttachWindowState<NavBarState>(bar, kNavStateId);
  SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageW(bar, WM_SETFONT, reinterpret_cast<WPARAM>(GetAppFont(0)), FALSE);
  // In a list-style toolbar, mixed buttons show text only where BTNS_SHOWTEXT is set: here the
  // title and the status.
  SendMessageW(bar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS);
  SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
  // The button widths below leave 18 pixels for the arrow and the edges;
  // the common controls' default padding would take more and cut the text.
  SendMessageW(bar, TB_SETPADDING, 0, MAKELPARAM(2, 6));
  static wchar_t empty[] = L"";
  TBBUTTON buttons[4] = {};
  const UINT ids[4] = {CMD_CATEGORY_TITLE, CMD_NAV_SPACER, CMD_NAV_STATUS, 0};
  const BYTE states[4] = {TBSTATE_ENABLED, 0, TBSTATE_ENABLED, 0};
  const BYTE styles[4] = {BTNS_DROPDOWN | BTNS_SHOWTEXT, BTNS_BUTTON, BTNS_AUTOSIZE | BTNS_SHOWTEXT, BTNS_BUTTON};
  for (int i = 0; i < 4; ++i) {
    buttons[i].iBitmap = I_IMAGENONE;
    buttons[i].idCommand = static_cast<int>(ids[i]);
    buttons[i].fsState = states[i];
    buttons[i].fsStyle = styles[i];
    buttons[i].iString = reinterpret_cast<INT_PTR>(empty);
  }
  SendMessageW(bar, TB_ADDBUTTONSW, 4, reinterpret_cast<LPARAM>(buttons));
  SetNavTexts(bar, ResString(IDS_NAV_CATEGORIES), L"");
  return bar;
}

void SetNavTexts(HWND bar, const wchar_t* title, const wchar_t* status) {
  NavBarState* state = WindowStateOf<NavBarState>(bar, kNavStateId);
  if (!state) return;
  const int w = DeviceScreenWidth();
  WindowDc barDc(bar);
  HDC dc = barDc.get();
  SelectedObject font(dc, GetAppFont(0));
  if (title) {
    std::wstring text = title;
    // On a 240-pixel screen the limit is 240 / 2 - 10 = 110, and a text that fills it gives a
    // button of 110 + 18 + 12 = 140.
    int fitted = FitText(dc, &text, w / 2 - 10);
    state->titleWidth = fitted + 18 + kArrowAllowance;
    SetButton(bar, CMD_CATEGORY_TITLE, &text, state->titleWidth);
  }
  if (status) {
    std::wstring text = status;
    int fitted = FitText(dc, &text, (w - (w / 2 - 10) - 18) - 16);
    SetButton(bar, CMD_NAV_STATUS, &text, fitted);
    RECT rc = {};
    // TB_GETITEMRECT wants an index, not a command id. The status button sizes itself, so its real
    // width can differ from the one asked for.
    int index = static_cast<int>(SendMessageW(bar, TB_COMMANDTOINDEX, CMD_NAV_STATUS, 0));
    if (SendMessageW(bar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rc)))
      state->statusWidth = rc.right - rc.left + 1;
    else
      state->statusWidth = fitted;
  }
  // The status keeps a few pixels from the screen's right edge.
  constexpr int kRightMargin = 4;
  int sum = state->statusWidth + state->titleWidth + kRightMargin;
  // With w = 240, a title of 110 and a status of 60, the sum is 174 and the spacer gets 66.
  SetButton(bar, CMD_NAV_SPACER, nullptr, sum < w ? w - sum : 0);
}

std::wstring NavTitle(HWND bar) { return ButtonText(bar, CMD_CATEGORY_TITLE); }
std::wstring NavStatus(HWND bar) { return ButtonText(bar, CMD_NAV_STATUS); }

LRESULT NavBarCustomDraw(HWND bar, NMTBCUSTOMDRAW* draw, bool walletLocked) {
  switch (draw->nmcd.dwDrawStage) {
    // Without this answer the toolbar sends no item stages, and the status would be drawn like an
    // ordinary button.
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      break;
    default:
      return CDRF_DODEFAULT;
  }
  if (draw->nmcd.dwItemSpec == CMD_CATEGORY_TITLE) {
    if (draw->nmcd.uItemState == CDIS_SELECTED || draw->nmcd.uItemState == CDIS_FOCUS)
      InflateRect(&draw->nmcd.rc, -2, -2);
    return TBCDRF_NOEDGES;  // 8
  }
  if (draw->nmcd.dwItemSpec != CMD_NAV_STATUS) return CDRF_DODEFAULT;
  HDC dc = draw->nmcd.hdc;
  SelectedObject font(dc, GetAppFont(0));
  COLORREF colour = RGB(0, 0, 0);
  // A count from 1 to 16 keeps the text black.
  if (DisplayColourCount() == 0 || DisplayColourCount() > 16)
    colour = walletLocked ? RGB(255, 0, 0) : RGB(0, 128, 0);
  SetTextColor(dc, colour);
  // The bar's top-left pixel serves as the text background, so the words do not stand in a box of
  // another colour.
  SetBkColor(dc, GetPixel(WindowDc(bar).get(), 0, 0));
  const wchar_t* text = ResString(walletLocked ? IDS_NAV_LOCKED : IDS_NAV_UNLOCKED);
  DrawTextW(dc, text, -1, &draw->nmcd.rc, DT_VCENTER | DT_NOCLIP | DT_SINGLELINE);
  // Keeps the toolbar from drawing the button's own text as well.
  return CDRF_SKIPDEFAULT;
}

}  // namespace sb
