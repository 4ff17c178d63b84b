// The fields page: page 0 of the card window, the card's name and fields in
// view mode (the viewer) or edit mode (the field editor). This file routes
// the page's messages to the half of the current mode.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <memory>

#include "cards/card_commands.h"
#include "cards/card_context.h"
#include "cards/card_pages.h"
#include "cards/card_services.h"
#include "cards/card_sheet.h"
#include "cards/fields_page.h"
#include "card_model/card_buffer.h"
#include "platform/menu_bar.h"
#include "platform/tap_hold.h"
#include "platform/window_slot.h"
#include "res/resource.h"

namespace sb {

namespace {

// Sorts the page's messages by the mode held in the card model, which is read anew for each
// message, so a switch to edit mode takes effect with the next one. The per-page state hangs on
// the dialog window from WM_INITDIALOG to WM_NCDESTROY, and a message that finds no state is left
// unhandled. Activation places the page, fits the list and then enters the current mode. Leaving,
// applying and MSG_CARD_TAKE_EDITS go through TakeEdits, which brings the list's contents into the
// card buffer.
bool InEditMode(CardContext& cards) { return cards.model.view.mode == SheetMode::Edit; }
bool Filled(CardContext& cards) { return cards.model.view.pageFilled[kFieldsPage] != 0; }

// A dialog procedure's own return value only says that the message was handled; the sender reads
// its answer from DWLP_MSGRESULT. Set it last, just before returning TRUE, because nested messages
// can overwrite it.
void SetResult(HWND page, LONG_PTR result) { SetWindowLongPtrW(page, DWLP_MSGRESULT, result); }

BOOL OnInitDialog(HWND page, LPARAM lParam) {
  AdoptPageCardContext(page, lParam);
  FieldsPageState* s = AdoptWindowState(page, DWLP_USER, std::make_unique<FieldsPageState>());
  s->cards = FindCardContext(page);
  s->page = page;
  s->list = GetDlgItem(page, IDC_CARD_LIST);
  ListView_SetExtendedListViewStyle(s->list, LVS_EX_FULLROWSELECT);
  EnableTapAndHold(s->list, TapHoldMode::Notify);
  return TRUE;
}

void OnSetActive(FieldsPageState& s) {
  CardContext& cards = *s.cards;
  // The page is placed first because the list takes its size from the page's client area.
  PlaceCardPage(s.page);
  FitListToPage(s);
  if (InEditMode(cards))
    EnterEditMode(s);
  else
    EnterViewMode(s);
}

// Leaving the page and applying both take the edits into the model, but
// only while the list holds this opening's card.
void TakeEdits(FieldsPageState& s) {
  CardContext& cards = *s.cards;
  if (!InEditMode(cards) || !Filled(cards)) return;
  // The in-place edit is ended before the list is read, so that the copy is made from a settled
  // list.
  CommitEdit(s);
  CopyListToBuffer(s);
  cards.model.view.editRow = -1;
}

void OnApply(FieldsPageState& s) {
  CardContext& cards = *s.cards;
  TakeEdits(s);
  // Posted rather than sent: PSN_APPLY gets its result before the owner acts on the message. It
  // goes out in view mode too, where TakeEdits does nothing.
  if (HWND owner = CardWindowOwner(cards))
    PostMessageW(owner, MSG_CARD_DONE, static_cast<WPARAM>(CARD_DONE_ACCEPTED), kFieldsPage);
}

// OnNotify hands the returned value to the list as the message result. Custom draw depends on
// this, since the list reads its CDRF_ flags there; 0 asks for default handling.
LRESULT OnListNotify(FieldsPageState& s, NMHDR* hdr) {
  CardContext& cards = *s.cards;
  switch (hdr->code) {
    case NM_CUSTOMDRAW: {
      auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
      return InEditMode(cards) ? EditCustomDraw(s, cd) : ViewCustomDraw(s, cd);
    }
    case NM_CLICK: {
      NoteActivity();
      POINT pt = reinterpret_cast<NMITEMACTIVATE*>(hdr)->ptAction;
      if (InEditMode(cards))
        TapRow(s, pt);
      else
        ViewTap(s, pt);
      return 0;
    }
    case NM_SETFOCUS:
      if (InEditMode(cards)) OnEditListFocus(s);
      return 0;
    case NM_CONTEXTGESTURE: {
      NoteActivity();
      const auto* info = reinterpret_cast<const ContextGestureInfo*>(hdr);
      // In the editor a held press is still the tap it began as.
      if (InEditMode(cards))
        TapRow(s, info->ptClient);
      else
        ViewContextGesture(s, info->ptClient, info->ptScreen);
      return 0;
    }
  }
  return 0;
}

INT_PTR OnNotify(FieldsPageState& s, NMHDR* hdr) {
  if (hdr->idFrom == IDC_CARD_LIST) {
    SetResult(s.page, OnListNotify(s, hdr));
    return TRUE;
  }
  if (hdr->idFrom == IDC_CARD_DATE_EDITOR) {
    OnPickerNotify(s, hdr);
    return FALSE;
  }
  switch (hdr->code) {
    case PSN_SETACTIVE:
      OnSetActive(s);
      SetResult(s.page, 0);
      return TRUE;
    case PSN_KILLACTIVE:
      TakeEdits(s);
      DestroyPageMenuBar(s.page);
      // FALSE lets the page lose activation; TRUE would hold the user on it.
      SetResult(s.page, FALSE);
      return TRUE;
    case PSN_APPLY:
      OnApply(s);
      SetResult(s.page, PSNRET_NOERROR);
      return TRUE;
  }
  return FALSE;
}

// The Edit command of view mode: the sheet goes to edit mode for the rest
// of this opening.
void OnEditCommand(FieldsPageState& s) {
  CardContext& cards = *s.cards;
  if (InEditMode(cards)) return;
  DestroyPageMenuBar(s.page);
  cards.model.view.mode = SheetMode::Edit;
  // The list still holds the viewer's rows while the mode is already Edit. Were the flag left set,
  // TakeEdits could copy those rows into the card buffer.
  cards.model.view.pageFilled[kFieldsPage] = 0;
  EnterEditMode(s);
}

INT_PTR OnCommand(FieldsPageState& s, WPARAM wParam, LPARAM lParam) {
  CardContext& cards = *s.cards;
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  // Notifications of the in-place editors are passed on before NoteActivity, so they do not count
  // as activity here.
  if (id == IDC_CARD_TEXT_EDITOR || id == IDC_CARD_YESNO_EDITOR) {
    OnEditorCommand(s, id, code);
    return TRUE;
  }
  NoteActivity();
  switch (id) {
    case CMD_CARD_EDIT:
      OnEditCommand(s);
      return TRUE;
    case CMD_CARD_SHOW_HIDDEN:
      if (!InEditMode(cards)) ShowHidden(s, true);
      return TRUE;
  }
  return SharedPageMessage(s.page, WM_COMMAND, wParam, lParam, 0, VisibleTextEditor(s));
}

void OnSize(FieldsPageState& s) {
  CardContext& cards = *s.cards;
  if (InEditMode(cards))
    EditResize(s);
  else
    ViewResize(s);
}

}  // namespace

// Null for a null handle, and also for a page whose WM_INITDIALOG has not yet stored its state.
FieldsPageState* FieldsStateOf(HWND page) {
  return page ? reinterpret_cast<FieldsPageState*>(GetWindowLongPtrW(page, DWLP_USER)) : nullptr;
}

HWND FieldsPageHandle(CardContext& cards) {
  HWND sheet = CardWindowHandle(cards);
  return sheet ? PropSheet_IndexToHwnd(sheet, kFieldsPage) : nullptr;
}

// Repeats the whole activation path without a PSN_SETACTIVE from the sheet; does nothing if the
// page has no state.
void RefreshFieldsPage(HWND page) {
  if (FieldsPageState* s = FieldsStateOf(page)) OnSetActive(*s);
}

void FitListToPage(FieldsPageState& s) {
  RECT rc;
  GetClientRect(s.page, &rc);
  MoveWindow(s.list, 0, 0, rc.right, rc.bottom + 1, TRUE);
  // lastColumn stays -1 until FitLastColumn has been called once, so an earlier fit only moves the
  // list.
  if (s.lastColumn >= 0) FitLastColumn(s, s.lastColumn, s.lastColumnWidth);
  // A list scrolled to its end moves its rows down when it grows (the input
  // panel going) without drawing them again: all of it is drawn afresh.
  InvalidateRect(s.list, nullptr, TRUE);
}

void FitLastColumn(FieldsPageState& s, int column, int width) {
  // The wanted width is remembered, not the reduced one, so the column can grow back when the list
  // gets wider.
  s.lastColumn = column;
  s.lastColumnWidth = width;
  RECT rc;
  GetWindowRect(s.list, &rc);
  int others = 0;
  for (int i = 0; i < column; ++i) others += ListView_GetColumnWidth(s.list, i);
  // With a list 240 wide, a scroll bar of 17 and other columns of 90, room is 133: a wanted 150
  // becomes 133, while 120 stays 120. If room is 0 or less, the wanted width is kept.
  const int room = (rc.right - rc.left) - GetSystemMetrics(SM_CXVSCROLL) - others;
  ListView_SetColumnWidth(s.list, column, room > 0 && width > room ? room : width);
}

void ListText(HWND list, int row, int column, wchar_t* out, int capacity) {
  // Leaves an empty string if the list writes nothing; capacity must be at least 1.
  out[0] = 0;
  ListView_GetItemText(list, row, column, out, capacity);
}

uint32_t RowData(HWND list, int row) {
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  // A row that cannot be read gives 0, the same value as slot 0 with no flags.
  if (!ListView_GetItem(list, &item)) return 0;
  return static_cast<uint32_t>(item.lParam);
}

// Only ends the edit in the list; copying the list to the buffer is left to TakeEdits.
void EndFieldsPageEdit(CardContext& cards) {
  if (FieldsPageState* s = FieldsStateOf(FieldsPageHandle(cards)))
    if (cards.model.view.mode == SheetMode::Edit) CommitEdit(*s);
}

INT_PTR CALLBACK FieldsPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return OnInitDialog(page, lParam);
  FieldsPageState* s = FieldsStateOf(page);
  if (!s) return FALSE;
  switch (msg) {
    case WM_NOTIFY:
      return OnNotify(*s, reinterpret_cast<NMHDR*>(lParam));
    case WM_COMMAND:
      return OnCommand(*s, wParam, lParam);
    case WM_INITMENUPOPUP:
      InitSharedMenu(page, reinterpret_cast<HMENU>(wParam), VisibleTextEditor(*s));
      return TRUE;
    case WM_SIZE:
      OnSize(*s);
      return TRUE;
    case MSG_CARD_TAKE_EDITS:
      TakeEdits(*s);
      return TRUE;
    case MSG_REFIT_LIST:
      FitListToPage(*s);
      InvalidateRect(s->list, nullptr, TRUE);
      return TRUE;
    // The last message a window receives, so the state stays available to those sent earlier in
    // its destruction.
    case WM_NCDESTROY:
      TakeWindowState<FieldsPageState>(page, DWLP_USER);
      return FALSE;
  }
  return FALSE;
}

}  // namespace sb
