// The Display page (512): the display defaults of new cards, the tree and
// list font and ClearType.
#include <windows.h>
#include <commctrl.h>

#include "dialogs/options_ids.h"
#include "dialogs/options_pages.h"
#include "platform/dialog_tag.h"
#include "res/resource.h"
#include "ui/activity.h"
#include "ui/fonts.h"
#include "ui/owners.h"
#include "ui/resources.h"

namespace sb {
namespace options {

namespace {

constexpr int kLabelFont = 7;
constexpr uint32_t kTextSizes = 5;
constexpr uint32_t kLayouts = 4;
constexpr int kFontEntries = 8;
// The position in this list is the stored textSizeIndex: 1 means 100%, 4 means 300%. A new entry
// needs kTextSizes raised with it, and a changed order would change what stored values mean.
const wchar_t* const kTextSizeNames[kTextSizes] = {L" 75%", L" 100%", L" 150%", L" 200%", L" 300%"};

// Ties a control to the colour it shows through a pointer to member, so drawing and picking work
// from the same table.
struct Swatch {
  int control;
  uint32_t CardDefaults::*colour;
};
const Swatch kSwatches[] = {
    {IDC_OPT_CARD_TEXT, &CardDefaults::cardTextColour},
    {IDC_OPT_NOTES_TEXT, &CardDefaults::notesTextColour},
    {IDC_OPT_CARD_BACK, &CardDefaults::cardBackColour},
    {IDC_OPT_NOTES_BACK, &CardDefaults::notesBackColour},
};

// Null for any other control; DrawSwatch and OnCommand use that to ignore controls that are not
// swatches.
const Swatch* SwatchOf(int control) {
  for (const Swatch& s : kSwatches) {
    if (s.control == control) return &s;
  }
  return nullptr;
}

// Needs a stored context. The page procedure tests for one before it calls anything that comes
// here.
OptionsCopies& CopiesOf(HWND page) { return *PageContextOf(page)->copies; }

// Sorts a font size into one of four classes, which stand for 7, 8, 9 and 10. A size of 12 falls
// in class 3 and is stored as 10 when the page is left.
int FontClass(unsigned size) { return size < 8 ? 0 : size == 8 ? 1 : size == 9 ? 2 : 3; }

int Selected(HWND page, int id, int none) {
  const LRESULT sel = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
  return sel == CB_ERR ? none : static_cast<int>(sel);
}

void AddEntry(HWND page, int id, const wchar_t* text) { SendDlgItemMessageW(page, id, CB_ADDSTRING, 0, (LPARAM)text); }

void OnInit(HWND page) {
  TagDialogTemplate(page, IDD_OPTIONS_DISPLAY);
  OptionsCopies& c = CopiesOf(page);
  for (const wchar_t* name : kTextSizeNames) AddEntry(page, IDC_OPT_TEXT_SIZE, name);
  for (int i = 0; i < kFontEntries; ++i) AddEntry(page, IDC_OPT_TREE_FONT, ResString(IDS_FONT_7 + i));
  for (uint32_t i = 0; i < kLayouts; ++i) AddEntry(page, IDC_OPT_LAYOUT, ResString(IDS_LAYOUT_0 + i));
  // Values no list offers are brought back into range first.
  if (c.defaults.textSizeIndex >= kTextSizes) c.defaults.textSizeIndex = 1;
  if (c.defaults.layoutStyle >= kLayouts) c.defaults.layoutStyle = 0;
  SendDlgItemMessageW(page, IDC_OPT_TEXT_SIZE, CB_SETCURSEL, c.defaults.textSizeIndex, 0);
  // The list has two entries for each size, plain then bold. Size 9 in bold gives 2 * 2 + 1 = 5,
  // and OnKillActive turns 5 back into 7 + 5 / 2 = 9 with 5 % 2 = 1 for bold.
  const int font = 2 * FontClass(c.treeFontSize) + (c.treeFontBold ? 1 : 0);
  SendDlgItemMessageW(page, IDC_OPT_TREE_FONT, CB_SETCURSEL, font, 0);
  SendDlgItemMessageW(page, IDC_OPT_LAYOUT, CB_SETCURSEL, c.defaults.layoutStyle, 0);
  CheckDlgButton(page, IDC_OPT_CLEARTYPE, c.clearType ? BST_CHECKED : BST_UNCHECKED);
  if (HFONT labels = GetAppFont(kLabelFont)) {
    for (int id : {IDC_OPT_LABEL_CARD, IDC_OPT_LABEL_NOTES, IDC_OPT_LABEL_VIEW}) {
      SendDlgItemMessageW(page, id, WM_SETFONT, (WPARAM)labels, FALSE);
    }
  }
}

// Reads the lists and the check box back into the copies when the page is left. The colours are
// not read here, because PickSwatch has stored them already.
void OnKillActive(HWND page) {
  OptionsCopies& c = CopiesOf(page);
  c.defaults.textSizeIndex = static_cast<uint32_t>(Selected(page, IDC_OPT_TEXT_SIZE, 1));
  c.defaults.layoutStyle = static_cast<uint16_t>(Selected(page, IDC_OPT_LAYOUT, 1));
  // Without a selection entry 2 is taken, which is size 8, plain.
  const int font = Selected(page, IDC_OPT_TREE_FONT, 2);
  c.treeFontSize = static_cast<uint16_t>(7 + font / 2);
  c.treeFontBold = static_cast<uint16_t>(font % 2);
  c.clearType = IsDlgButtonChecked(page, IDC_OPT_CLEARTYPE) == BST_CHECKED ? 1 : 0;
}

// The swatch: its colour inside a black frame, one pixel in.
void DrawSwatch(HWND page, const DRAWITEMSTRUCT* item) {
  const Swatch* s = SwatchOf(static_cast<int>(item->CtlID));
  if (!s) return;
  RECT rc = item->rcItem;
  FillRect(item->hDC, &rc, (HBRUSH)GetStockObject(BLACK_BRUSH));
  InflateRect(&rc, -1, -1);
  // The top byte is masked off because a COLORREF with a value there is no longer a plain RGB
  // colour to GDI.
  BrushOwner brush(CreateSolidBrush(CopiesOf(page).defaults.*(s->colour) & 0xFFFFFF));
  if (brush) FillRect(item->hDC, &rc, brush.get());
}

// Writes straight into the copies through the reference. The repaint comes back as WM_DRAWITEM,
// and no erase is asked for because DrawSwatch paints the whole rectangle.
void PickSwatch(HWND page, const Swatch& s) {
  uint32_t& colour = CopiesOf(page).defaults.*(s.colour);
  colour = PickColour(page, colour);
  InvalidateRect(GetDlgItem(page, s.control), nullptr, FALSE);
}

INT_PTR OnNotify(HWND page, const NMHDR* hdr) {
  NoteActivity();
  switch (hdr->code) {
    case PSN_SETACTIVE:
      OnPageActive(page, true);
      return PageResult(page, 0);
    case PSN_KILLACTIVE:
      OnKillActive(page);
      return PageResult(page, FALSE);
  }
  return FALSE;
}

void OnCommand(HWND page, int id, int code) {
  NoteActivity();
  // Changes in the lists send other codes and are dropped here; their values wait for
  // OnKillActive.
  if (code != BN_CLICKED) return;
  if (const Swatch* s = SwatchOf(id)) PickSwatch(page, *s);
}

}  // namespace

INT_PTR CALLBACK DisplayPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      if (!InitPageContext(page, lParam)) return FALSE;
      OnInit(page);
      return TRUE;
    case WM_NOTIFY:
      return PageContextOf(page) ? OnNotify(page, reinterpret_cast<const NMHDR*>(lParam)) : FALSE;
    case WM_COMMAND:
      if (PageContextOf(page)) OnCommand(page, LOWORD(wParam), HIWORD(wParam));
      return FALSE;
    case WM_DRAWITEM:
      if (!PageContextOf(page)) return FALSE;
      DrawSwatch(page, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
  }
  return FALSE;
}

}  // namespace options
}  // namespace sb
