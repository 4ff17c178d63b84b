// The display page (page 2 of the card window, template 526, or 556 on
// screens 320 pixels wide and more): the card's four colours and icon, its
// layout, bold values and labels, the notes text size and how hidden values
// open. Every change goes into the card buffer at once; the viewer and the
// notes page show it when they become active again.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include "cards/card_context.h"
#include "cards/card_pages.h"
#include "cards/card_services.h"
#include "cards/card_sheet.h"
#include "card_model/card_buffer.h"
#include "cards/page_ids.h"
#include "dialogs/icon_picker.h"
#include "platform/dialog_tag.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "res/resource.h"
#include "ui/owners.h"

namespace sb {

namespace {

constexpr int kLabelFont = 7;
constexpr int kIconButtonSize = 36;
// Position in this table is the value stored in notesSizeChoice, so reordering the texts changes
// what stored cards mean. FillLists adds one more entry after these five, at index 5.
constexpr int kNotesSizes = 5;
const wchar_t* const kSizeTexts[kNotesSizes] = {L"75%", L"100%", L"150%", L"200%", L"300%"};

CardBuffer& Card(CardContext& cards) { return cards.model.buffer; }

// Maps a colour button to its field in the card buffer, so painting and picking work on the same
// value. The null for other ids is how OnDrawItem tells a colour button from the icon button. The
// pointer goes straight into the buffer, so a write through it changes the card.
uint32_t* ColourOf(CardContext& cards, UINT id) {
  switch (id) {
    case IDC_DISPLAY_CARD_BACK: return &Card(cards).cardBackColour;
    case IDC_DISPLAY_NOTES_BACK: return &Card(cards).notesBackColour;
    case IDC_DISPLAY_CARD_TEXT: return &Card(cards).cardTextColour;
    case IDC_DISPLAY_NOTES_TEXT: return &Card(cards).notesTextColour;
  }
  return nullptr;
}

void Fill(HDC dc, RECT r, COLORREF colour) {
  BrushOwner brush(CreateSolidBrush(colour));
  FillRect(dc, &r, brush.get());
}

void ResetList(HWND page, UINT id) { SendDlgItemMessageW(page, id, CB_RESETCONTENT, 0, 0); }
void AddItem(HWND page, UINT id, const wchar_t* text) {
  SendDlgItemMessageW(page, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}
// CB_SETCURSEL sends no selection notification to the page, so filling the lists never runs
// OnListChosen.
void Select(HWND page, UINT id, int index) { SendDlgItemMessageW(page, id, CB_SETCURSEL, index, 0); }
int Selected(HWND page, UINT id) { return static_cast<int>(SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0)); }

// The three lists, refilled every time the page becomes active.
void FillLists(HWND page) {
  CardContext& cards = CardContextOf(page);
  CardBuffer& c = Card(cards);
  // Emptied first because both OnInit and OnSetActive come through here; without it each
  // activation would add the same entries again.
  ResetList(page, IDC_DISPLAY_NOTES_SIZE);
  for (const wchar_t* text : kSizeTexts) AddItem(page, IDC_DISPLAY_NOTES_SIZE, text);
  AddItem(page, IDC_DISPLAY_NOTES_SIZE, W(ResText(IDS_NOTES_SIZE_LAST)));
  // The corrected value goes into the buffer itself, not just into the list, so merely showing the
  // page can change an out-of-range choice in the card.
  if (c.notesSizeChoice > kNotesSizeFollowLast) c.notesSizeChoice = kNotesSize100;
  Select(page, IDC_DISPLAY_NOTES_SIZE, c.notesSizeChoice);

  ResetList(page, IDC_DISPLAY_LAYOUT);
  // The loop relies on the layout string ids being consecutive and in order: the text of
  // IDS_LAYOUT_0 + 2 lands at index 2, which is stored as layoutStyle 2.
  for (UINT id = IDS_LAYOUT_0; id <= IDS_LAYOUT_3; ++id) AddItem(page, IDC_DISPLAY_LAYOUT, W(ResText(id)));
  if (c.layoutStyle > 3) c.layoutStyle = 0;
  Select(page, IDC_DISPLAY_LAYOUT, c.layoutStyle);

  ResetList(page, IDC_DISPLAY_HIDDEN_MODE);
  // Without hidden fields the list stays empty and disabled, and the early return leaves the
  // card's hiddenMode and hiddenShown as they are.
  const bool hidden = CardContextOf(page).model.view.hasHiddenFields != 0;
  EnableWindow(GetDlgItem(page, IDC_DISPLAY_HIDDEN_MODE), hidden);
  EnableWindow(GetDlgItem(page, IDC_DISPLAY_HIDDEN_LABEL), hidden);
  if (!hidden) return;
  for (UINT id = IDS_HIDDEN_MASKED; id <= IDS_HIDDEN_AS_LAST; ++id)
    AddItem(page, IDC_DISPLAY_HIDDEN_MODE, W(ResText(id)));
  // A mode the list does not have would select nothing: it becomes 1, as
  // an out-of-range shown flag does.
  if (c.hiddenShown > 2) c.hiddenShown = 1;
  if (c.hiddenMode > 2) c.hiddenMode = 1;
  Select(page, IDC_DISPLAY_HIDDEN_MODE, c.hiddenMode);
}

// Runs once for the page's lifetime, while the sheet can be hidden and reused for another card.
// Whatever depends on the card must therefore also be refreshed in OnSetActive.
BOOL OnInit(HWND page) {
  CardContext& cards = CardContextOf(page);
  TagDialogTemplate(page, DisplayPageTemplate());  // which of its two templates it was made from
  for (UINT id : {IDC_DISPLAY_COLOURS_LABEL, IDC_DISPLAY_CARD_LABEL, IDC_DISPLAY_NOTES_LABEL, IDC_DISPLAY_ICON_LABEL})
    SendDlgItemMessageW(page, id, WM_SETFONT, reinterpret_cast<WPARAM>(GetAppFont(kLabelFont)), FALSE);
  SetWindowPos(GetDlgItem(page, IDC_DISPLAY_ICON), nullptr, 0, 0, kIconButtonSize, kIconButtonSize,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CheckDlgButton(page, IDC_DISPLAY_BOLD_VALUES, Card(cards).boldValues ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, IDC_DISPLAY_BOLD_LABELS, Card(cards).boldLabels ? BST_CHECKED : BST_UNCHECKED);
  FillLists(page);
  return TRUE;
}

void OnSetActive(HWND page) {
  CardContext& cards = CardContextOf(page);
  CheckDlgButton(page, IDC_DISPLAY_BOLD_VALUES, Card(cards).boldValues ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, IDC_DISPLAY_BOLD_LABELS, Card(cards).boldLabels ? BST_CHECKED : BST_UNCHECKED);
  FillLists(page);
  // These buttons hold no value of their own: OnDrawItem reads colour and icon from the buffer, so
  // a repaint is enough to bring them up to date.
  for (UINT id : {IDC_DISPLAY_CARD_BACK, IDC_DISPLAY_NOTES_BACK, IDC_DISPLAY_CARD_TEXT, IDC_DISPLAY_NOTES_TEXT,
                  IDC_DISPLAY_ICON})
    InvalidateRect(GetDlgItem(page, id), nullptr, TRUE);
}

// Expects one of the four colour button ids, since the pointer from ColourOf is used without a
// null check; OnCommand passes no others.
void OnColourButton(HWND page, UINT id) {
  uint32_t* colour = ColourOf(CardContextOf(page), id);
  *colour = PickColour(page, *colour);  // a cancel gives the colour back
  InvalidateRect(GetDlgItem(page, id), nullptr, TRUE);
}

void OnIcon(HWND page) {
  CardContext& cards = CardContextOf(page);
  // The picker works on a local copy, so the card's icon changes only when it returns 1.
  uint32_t icon = Card(cards).icon;
  if (IconPicker(page, &icon) == 1) {
    Card(cards).icon = icon;
    InvalidateRect(GetDlgItem(page, IDC_DISPLAY_ICON), nullptr, TRUE);
  }
}

// A confirmed choice of a list: none selected gives the list's default.
void OnListChosen(HWND page, UINT id) {
  CardContext& cards = CardContextOf(page);
  // With nothing selected this is CB_ERR, which is -1; cast to uint16_t it would be stored as
  // 65535, hence the test for a negative index in each case.
  const int index = Selected(page, id);
  switch (id) {
    case IDC_DISPLAY_NOTES_SIZE:
      Card(cards).notesSizeChoice = static_cast<uint16_t>(index < 0 ? kNotesSize100 : index);
      break;
    case IDC_DISPLAY_HIDDEN_MODE:
      Card(cards).hiddenMode = static_cast<uint16_t>(index < 0 ? 1 : index);
      break;
    case IDC_DISPLAY_LAYOUT:
      Card(cards).layoutStyle = static_cast<uint16_t>(index < 0 ? 0 : index);
      break;
  }
}

INT_PTR OnCommand(HWND page, WPARAM wParam, LPARAM lParam) {
  CardContext& cards = CardContextOf(page);
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case IDC_DISPLAY_BOLD_VALUES:
    case IDC_DISPLAY_BOLD_LABELS:
      // Other notifications of the button are left unhandled, so they neither count as user
      // activity nor touch the card.
      if (code != BN_CLICKED) return FALSE;
      NoteActivity();
      (id == IDC_DISPLAY_BOLD_VALUES ? Card(cards).boldValues : Card(cards).boldLabels) =
          IsDlgButtonChecked(page, id) == BST_CHECKED ? 1 : 0;
      return TRUE;
    case IDC_DISPLAY_CARD_BACK:
    case IDC_DISPLAY_NOTES_BACK:
    case IDC_DISPLAY_CARD_TEXT:
    case IDC_DISPLAY_NOTES_TEXT:
      if (code != BN_CLICKED) return FALSE;
      NoteActivity();
      OnColourButton(page, id);
      return TRUE;
    case IDC_DISPLAY_ICON:
      if (code != BN_CLICKED) return FALSE;
      NoteActivity();
      OnIcon(page);
      return TRUE;
    case IDC_DISPLAY_NOTES_SIZE:
    case IDC_DISPLAY_HIDDEN_MODE:
    case IDC_DISPLAY_LAYOUT:
      // Sent when the user confirms an entry, not while they move through the open list, so a list
      // closed by cancelling leaves the card unchanged. The other notifications of these lists
      // stop here too and do not reach SharedPageMessage.
      if (code == CBN_SELENDOK) {
        NoteActivity();
        OnListChosen(page, id);
      }
      return TRUE;
  }
  return SharedPageMessage(page, WM_COMMAND, wParam, lParam, IDR_MENUBAR_CARD_PAGE, nullptr);
}

// Paints the owner-drawn buttons straight from the card buffer. The whole rectangle is filled
// black and then the inside, one pixel smaller on each side, in its own colour, which leaves a
// one-pixel frame: a 36 by 36 button keeps a 34 by 34 inside.
INT_PTR OnDrawItem(const DRAWITEMSTRUCT* item) {
  CardContext& cards = CardContextOf(item->hwndItem);
  HDC dc = item->hDC;
  RECT inside = item->rcItem;
  InflateRect(&inside, -1, -1);
  Fill(dc, item->rcItem, 0);
  if (const uint32_t* colour = ColourOf(cards, item->CtlID)) {
    Fill(dc, inside, *colour);
    return TRUE;
  }
  if (item->CtlID != IDC_DISPLAY_ICON) return FALSE;
  Fill(dc, inside, RGB(255, 255, 255));
  // Without an image list the button remains a framed white square.
  if (HIMAGELIST icons = GetLargeImageList())
    ImageList_Draw(icons, static_cast<int>(Card(cards).icon), dc, item->rcItem.left + 2, item->rcItem.top + 2,
                   ILD_TRANSPARENT);
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK DisplayPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      // Must come before OnInit, which already looks up the context through the page.
      AdoptPageCardContext(page, lParam);
      return OnInit(page);
    case WM_COMMAND:
      return OnCommand(page, wParam, lParam);
    case WM_DRAWITEM:
      return OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_NOTIFY:
      if (reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE) {
        // Shared handling of the activation comes first and its result is what the sheet receives;
        // OnSetActive only refreshes the controls.
        const INT_PTR r = SharedPageMessage(page, msg, wParam, lParam, IDR_MENUBAR_CARD_PAGE, nullptr);
        OnSetActive(page);
        return r;
      }
      break;
  }
  return SharedPageMessage(page, msg, wParam, lParam, IDR_MENUBAR_CARD_PAGE, nullptr);
}

}  // namespace sb
