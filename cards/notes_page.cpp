// The notes page (page 1 of the card window, template 524): the card's free
// text in one text box that fills the page, in the notes colours, at one of
// five sizes. The text is loaded once per opening of the window and goes
// back to the card only on apply.
#include <windows.h>
#include <prsht.h>

#include <string>

#include "cards/card_commands.h"
#include "cards/card_context.h"
#include "cards/card_pages.h"
#include "cards/card_services.h"
#include "cards/card_sheet.h"
#include "card_model/card_buffer.h"
#include "cards/page_ids.h"
#include "platform/wide.h"
#include "platform/window_slot.h"
#include "res/resource.h"
#include "ui/owners.h"

namespace sb {

namespace {

// Shows the card's notes in an edit control and writes them back into the card model. The model's
// page-filled flag ties the two directions together: the first activation of an opening loads the
// text and sets the flag, later ones keep what the user typed, and storing is skipped while the
// flag is clear. Storing happens on PSN_APPLY and on MSG_CARD_TAKE_EDITS. Colours and text size
// are read from the card buffer whenever they are needed, and messages not dealt with here mostly
// go on to the handler shared by the card pages.
constexpr int kFirstNotesFont = 8;  // sizes 0..4 use fonts 8..12
constexpr int kNotesSizes = 5;
constexpr int kLeftMargin = 3;

struct NotesPageState {
  CardContext* cards = nullptr;  // the card window's, through the sheet
  HWND text = nullptr;
  // The page must own this brush: the system paints with it after the colour message returns and
  // does not delete it.
  BrushOwner brush;  // the notes background, remade when the colour changes
  COLORREF brushColour = CLR_INVALID;
};

NotesPageState* StateOf(HWND page) { return reinterpret_cast<NotesPageState*>(GetWindowLongPtrW(page, DWLP_USER)); }
CardBuffer& Card(CardContext& cards) { return cards.model.buffer; }
bool Filled(CardContext& cards) { return cards.model.view.pageFilled[kNotesPage] != 0; }

// A stored size outside 0..4 counts as 1: 7 gives font 9, while 4 gives font 12.
int SizeInUse(CardContext& cards) {
  const int size = Card(cards).notesSizeInUse;
  return size >= 0 && size < kNotesSizes ? size : 1;
}

void ApplyFont(NotesPageState& s) {
  const HFONT font = GetAppFont(kFirstNotesFont + SizeInUse(*s.cards));
  SendMessageW(s.text, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // Set after the font, since an edit control can change its margins when it gets a new one.
  // EC_LEFTMARGIN makes the control ignore the right value.
  SendMessageW(s.text, EM_SETMARGINS, EC_LEFTMARGIN, MAKELPARAM(kLeftMargin, 0));
}

// A choice of 0..4 is the size; 5 follows the size last used.
void TakeSizeChoice(CardContext& cards) {
  if (Card(cards).notesSizeChoice != kNotesSizeFollowLast && Card(cards).notesSizeChoice < kNotesSizes)
    Card(cards).notesSizeInUse = Card(cards).notesSizeChoice;
}

HBRUSH Brush(NotesPageState& s) {
  CardContext& cards = *s.cards;
  const COLORREF colour = Card(cards).notesBackColour;
  // Colour messages come with each repaint, so the brush is remade only for a new colour.
  if (!s.brush || s.brushColour != colour) {
    s.brush.reset(CreateSolidBrush(colour));
    s.brushColour = colour;
  }
  return s.brush.get();
}

void FitText(HWND page, NotesPageState& s) {
  RECT r;
  GetClientRect(page, &r);
  SetWindowPos(s.text, nullptr, 0, 0, r.right, r.bottom + 1, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL OnInit(HWND page, LPARAM lParam) {
  AdoptPageCardContext(page, lParam);
  NotesPageState* s = AdoptWindowState(page, DWLP_USER, std::make_unique<NotesPageState>());
  s->cards = FindCardContext(page);
  s->text = GetDlgItem(page, IDC_NOTES_TEXT);
  // Stays hidden until OnSetActive has loaded the text.
  ShowWindow(s->text, SW_HIDE);
  TakeSizeChoice(*s->cards);
  ApplyFont(*s);
  FitText(page, *s);
  return TRUE;
}

void OnSetActive(HWND page, NotesPageState& s) {
  CardContext& cards = *s.cards;
  ShowWindow(s.text, SW_HIDE);
  // Loading again on a return to the page would throw away what was typed since the first visit.
  if (!Filled(cards)) {
    cards.model.view.pageFilled[kNotesPage] = 1;
    TakeSizeChoice(cards);
    ApplyFont(s);
    SetWindowTextW(s.text, cards.model.hasNotes ? W(cards.model.notes.c_str()) : L"");
  }
  const int length = GetWindowTextLengthW(s.text);
  // Equal ends put the caret after the last character with nothing selected. Posting makes this
  // run after the focus change below, where dialog handling might otherwise select the whole text.
  PostMessageW(s.text, EM_SETSEL, length, length);
  FitText(page, s);
  ShowWindow(s.text, SW_SHOW);
  SetFocus(s.text);
}

// Emptied notes are stored as none.
void OnApply(NotesPageState& s) {
  CardContext& cards = *s.cards;
  // A page not shown in this opening has an empty box; storing that would erase the card's notes.
  if (!Filled(cards)) return;
  CardModelState& m = cards.model;
  const int length = GetWindowTextLengthW(s.text);
  // Overwritten first, because clear() only drops the length and leaves the characters in memory.
  WipeMemory(&m.notes[0], m.notes.size() * sizeof(char16_t));
  m.notes.clear();
  m.hasNotes = false;
  if (length <= 0) return;
  std::wstring text(static_cast<size_t>(length) + 2, L'\0');
  // The count includes the terminating null: for 5 characters the buffer holds 7, the call may
  // write 6 and returns 5.
  const int got = GetWindowTextW(s.text, &text[0], length + 1);
  if (got <= 0) return;
  m.notes.assign(U(text.c_str()), static_cast<size_t>(got));
  WipeMemory(&text[0], text.size() * sizeof(wchar_t));
  m.hasNotes = true;
}

INT_PTR OnNotify(HWND page, NotesPageState& s, WPARAM wParam, LPARAM lParam) {
  const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr->code == PSN_APPLY) {
    OnApply(s);
    SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
    return TRUE;
  }
  const INT_PTR r = SharedPageMessage(page, WM_NOTIFY, wParam, lParam, IDR_MENUBAR_CARD_NOTES, s.text);
  // Runs after the shared handling, so the focus ends up in the text box; the shared result is
  // still what is returned.
  if (hdr->code == PSN_SETACTIVE) OnSetActive(page, s);
  return r;
}

INT_PTR OnCommand(HWND page, NotesPageState& s, WPARAM wParam, LPARAM lParam) {
  CardContext& cards = *s.cards;
  const UINT id = LOWORD(wParam);
  if (id >= CMD_NOTES_SIZE_FIRST && id <= CMD_NOTES_SIZE_LAST) {
    NoteActivity();
    // CMD_NOTES_SIZE_FIRST + 3 stores 3 and selects font 11. Only the size in use changes, so a
    // fixed size choice replaces it at the next opening.
    Card(cards).notesSizeInUse = static_cast<uint16_t>(id - CMD_NOTES_SIZE_FIRST);
    ApplyFont(s);
    return TRUE;
  }
  // The text box's own notifications stop here and do not reach the shared handler.
  if (id == IDC_NOTES_TEXT) return FALSE;
  return SharedPageMessage(page, WM_COMMAND, wParam, lParam, IDR_MENUBAR_CARD_NOTES, s.text);
}

INT_PTR OnColour(NotesPageState& s, WPARAM wParam) {
  CardContext& cards = *s.cards;
  HDC dc = reinterpret_cast<HDC>(wParam);
  SetTextColor(dc, Card(cards).notesTextColour);
  SetBkColor(dc, Card(cards).notesBackColour);
  SetBkMode(dc, OPAQUE);
  // Colour messages are an exception among dialog messages: the brush is returned directly, not
  // through DWLP_MSGRESULT.
  return reinterpret_cast<INT_PTR>(Brush(s));
}

}  // namespace

INT_PTR CALLBACK NotesPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return OnInit(page, lParam);
  NotesPageState* s = StateOf(page);
  if (!s) return FALSE;
  switch (msg) {
    case WM_NOTIFY:
      return OnNotify(page, *s, wParam, lParam);
    case WM_COMMAND:
      return OnCommand(page, *s, wParam, lParam);
    case MSG_CARD_TAKE_EDITS:
      OnApply(*s);
      return TRUE;
    case WM_INITMENUPOPUP:
      InitSharedMenu(page, reinterpret_cast<HMENU>(wParam), s->text);
      // Uses SizeInUse, as ApplyFont does, so the marked entry matches the font shown even for a
      // stored size out of range.
      CheckMenuRadioItem(reinterpret_cast<HMENU>(wParam), CMD_NOTES_SIZE_FIRST, CMD_NOTES_SIZE_LAST,
                         CMD_NOTES_SIZE_FIRST + SizeInUse(*s->cards), MF_BYCOMMAND);
      return TRUE;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORDLG:
      return OnColour(*s, wParam);
    case WM_SIZE:
      FitText(page, *s);
      return FALSE;
    case WM_NCDESTROY:
      TakeWindowState<NotesPageState>(page, DWLP_USER);
      return FALSE;
  }
  return SharedPageMessage(page, msg, wParam, lParam, IDR_MENUBAR_CARD_NOTES, s->text);
}

}  // namespace sb
