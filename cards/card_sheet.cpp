/*
 * Lets a page act on the sheet around it through the handle and owner kept in the card context.
 * Applying and destroying are posted, not sent, so the page handler that asks for them can return
 * before the sheet acts. An asked cancel first has the pages hand over their edits, then compares
 * the card with its opening state, and only then hides the sheet and queues its destruction.
 */
#include "cards/card_sheet.h"

#include <commctrl.h>
#include <prsht.h>

#include "cards/card_commands.h"
#include "cards/card_context.h"
#include "card_model/card_buffer.h"
#include "platform/device_screen.h"
#include "platform/dialog_scroll.h"
#include "res/resource.h"
#include "ui/resources.h"

namespace sb {

unsigned DisplayPageTemplate() { return DeviceScreenWidth() < 320 ? IDD_CARD_DISPLAY : IDD_CARD_DISPLAY_WIDE; }

HWND CardWindowHandle(const CardContext& cards) {
  HWND s = cards.sheet.sheet;
  // A recorded handle can outlive its window, so callers get null instead of a dead handle.
  return s && IsWindow(s) ? s : nullptr;
}

HWND CardWindowOwner(const CardContext& cards) { return cards.sheet.owner; }

void PlaceCardPage(HWND page) {
  HWND sheet = GetParent(page);
  HWND tab = sheet ? PropSheet_GetTabControl(sheet) : nullptr;
  if (!tab) return;
  RECT r;
  GetClientRect(tab, &r);
  TabCtrl_AdjustRect(tab, FALSE, &r);
  // The rectangle is in the tab control's coordinates, but the page is a child of the sheet and is
  // placed in the sheet's.
  MapWindowPoints(tab, sheet, reinterpret_cast<POINT*>(&r), 2);
  // The fields and notes pages fit their list and text to the page; the
  // others scroll when the input panel leaves them too little room.
  if (PropSheet_HwndToIndex(sheet, page) >= kDisplayPage)
    PlaceScrollingPage(page, r);
  else
    SetWindowPos(page, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
}

void ApplyCardWindow(CardContext& cards) {
  if (HWND sheet = CardWindowHandle(cards)) PostMessageW(sheet, PSM_APPLY, 0, 0);
}

void CancelCardWindow(CardContext& cards) {
  HWND sheet = CardWindowHandle(cards);
  if (!sheet) return;
  if (HWND owner = cards.sheet.owner) PostMessageW(owner, MSG_CARD_DONE, static_cast<WPARAM>(CARD_DONE_CANCELLED), 0);
  ShowWindow(sheet, SW_HIDE);
  cards.sheet.shown = false;
  PostMessageW(sheet, MSG_DESTROY_CARD_SHEET, 0, 0);
}

void CancelCardWindowAsking(HWND page) {
  CardContext& cards = CardContextOf(page);
  HWND sheet = CardWindowHandle(cards);
  if (!sheet) return;
  // A page not yet visited has no window, so its index gives null and it is skipped.
  for (int i = 0; i < kCardPageCount; ++i)
    if (HWND p = PropSheet_IndexToHwnd(sheet, i)) SendMessageW(p, MSG_CARD_TAKE_EDITS, 0, 0);
  if (CardChangedSinceOpening(cards.model) &&
      ResMessageBox(page, IDS_ASK_DISCARD_CARD_CHANGES, IDS_TITLE, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  CancelCardWindow(cards);
}

void SetFirstTabText(CardContext& cards, const wchar_t* text) {
  HWND sheet = CardWindowHandle(cards);
  HWND tab = sheet ? PropSheet_GetTabControl(sheet) : nullptr;
  if (!tab) return;
  TCITEMW item = {};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<wchar_t*>(text);
  TabCtrl_SetItem(tab, 0, &item);
}

}  // namespace sb
