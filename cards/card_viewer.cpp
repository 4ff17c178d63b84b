// The card viewer: view mode of the fields page. The card is drawn entirely
// here over a report-view list whose rows carry what they show in their item
// data: the name, the header fields, a separator, labels and values in one
// of four layouts, in the card's colours and the shared fonts.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "cards/card_commands.h"
#include "cards/card_context.h"
#include "cards/card_host.h"
#include "cards/card_pages.h"
#include "cards/card_picture.h"
#include "cards/card_services.h"
#include "cards/card_sheet.h"
#include "cards/draw_helpers.h"
#include "cards/fields_page.h"
#include "card_model/card_buffer.h"
#include "card_model/media/picture_image.h"
#include "cards/value_clipboard.h"
#include "platform/device_info.h"
#include "platform/device_screen.h"
#include "platform/input_panel.h"
#include "platform/launcher.h"
#include "platform/menu_bar.h"
#include "platform/owners.h"
#include "platform/popup_menu.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store/card_types.h"
#include "ui/owners.h"

namespace sb {

namespace {

// Fonts of the table by role.
constexpr int kListFont = 6;
constexpr int kNameFont = 4;
constexpr int kHeaderFont = 4, kHeaderBoldFont = 1;
constexpr int kLabelFont = 2, kLabelBoldFont = 7;
constexpr int kValueFont = 3, kValueBoldFont = 1;
constexpr int kLinkFont = 13, kLinkBoldFont = 14;

const CardBuffer& Card(CardContext& cards) { return cards.model.buffer; }

// Stored styles outside 1 to 3 become 0, the layout that shows values without labels; a stored 7
// is drawn as 0, for example. Style 1 puts the label right of the value, 2 on a row above it, 3
// left of it.
int LayoutStyle(CardContext& cards) {
  const int style = Card(cards).layoutStyle;
  return style >= 1 && style <= 3 ? style : 0;
}

int ScreenWidth() { return DeviceScreenWidth(); }
// Only a screen exactly 320 wide gets 210. In layouts 1 and 3 the label column takes the rest less
// 13: 320 - 13 - 210 = 97, or 240 - 13 - 153 = 74.
int ValueWidth() { return ScreenWidth() == 320 ? 210 : 153; }

bool HyperlinksOn(CardContext& cards) { return cards.host.hyperlinksOn && cards.host.hyperlinksOn(); }
PhoneMakeCallFn DialEntry(CardContext& cards) { return cards.host.dialEntry ? cards.host.dialEntry() : nullptr; }

// A hidden value reads as the mask until the view shows hidden values. Rows are filled and
// refreshed through this, so a cell's text may be the mask and not the value.
const wchar_t* ValueText(CardContext& cards, const FieldSlot& slot) {
  if (slot.hidden && !cards.model.view.hiddenShownNow) return kMaskedValue;
  return W(slot.value);
}

void InsertColumn(HWND list, int index, int width, int format) {
  LVCOLUMNW col = {};
  col.mask = LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
  col.fmt = format;
  col.cx = width;
  col.iSubItem = index;
  ListView_InsertColumn(list, index, &col);
}

// Appends after the last row, so call order is display order. The item data, not the row number,
// tells later drawing and taps which slot a row shows, since empty fields are left out and labels
// may take rows of their own.
int AddRow(HWND list, const wchar_t* text, uint32_t data) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = ListView_GetItemCount(list);
  item.pszText = const_cast<wchar_t*>(text);
  item.lParam = static_cast<LPARAM>(data);
  return ListView_InsertItem(list, &item);
}

void SetCell(HWND list, int row, int column, const wchar_t* text) {
  ListView_SetItemText(list, row, column, const_cast<wchar_t*>(text));
}

void InsertLayoutColumns(CardContext& cards, HWND list) {
  const int w = ScreenWidth();
  const int v = ValueWidth();
  switch (LayoutStyle(cards)) {
    case 1:
      InsertColumn(list, 0, v, LVCFMT_LEFT);
      InsertColumn(list, 1, (w - 13) - v, LVCFMT_RIGHT);
      break;
    case 3:
      InsertColumn(list, 0, (w - 13) - v, LVCFMT_LEFT);  // column 0 is always left-aligned in a list
      InsertColumn(list, 1, v, LVCFMT_LEFT);
      break;
    default:
      InsertColumn(list, 0, w - 13, LVCFMT_LEFT);
      break;
  }
}

// In layout 2 the label gets its own row marked kRowLabel, and only the value row below carries
// the slot index and the hidden flag, so showing or masking hidden values leaves the labels alone.
void AddValueRow(CardContext& cards, HWND list, uint32_t index, const FieldSlot& slot) {
  char16_t label[kCardTextChars];
  CardLabel(slot, label);
  const uint32_t data = index | (slot.hidden ? kRowHidden : 0);
  switch (LayoutStyle(cards)) {
    case 1: {
      int row = AddRow(list, ValueText(cards, slot), data);
      SetCell(list, row, 1, W(label));
      break;
    }
    case 3: {
      int row = AddRow(list, W(label), data);
      SetCell(list, row, 1, ValueText(cards, slot));
      break;
    }
    case 2:
      AddRow(list, W(label), kRowLabel);
      AddRow(list, ValueText(cards, slot), data);
      break;
    default:
      AddRow(list, ValueText(cards, slot), data);
      break;
  }
}

HFONT ValueFont(CardContext& cards, uint32_t slot) {
  const bool bold = Card(cards).boldValues != 0;
  if (IsLinkSlot(cards, slot)) return GetAppFont(bold ? kLinkBoldFont : kLinkFont);
  return GetAppFont(bold ? kValueBoldFont : kValueFont);
}

HFONT LabelFont(CardContext& cards) { return GetAppFont(Card(cards).boldLabels ? kLabelBoldFont : kLabelFont); }

// The font is selected before FitText, which is given the device context to fit the text in.
// DT_NOPREFIX keeps an ampersand in a name or value from turning into an underline.
void DrawFitted(HDC dc, HFONT font, const wchar_t* text, RECT r, UINT align) {
  wchar_t fitted[kCellTextChars + 2];
  HGDIOBJ old = SelectObject(dc, font);
  FitText(text, dc, nullptr, r.right - r.left, true, fitted, kCellTextChars + 2);
  DrawTextW(dc, fitted, -1, &r, align | DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX);
  SelectObject(dc, old);
}

// Lasts for the drawing of one row or cell: it reads the old colours before setting the card's and
// puts them back on every return path. The transparent mode lets the picture drawn earlier show
// between the letters.
struct SavedColours {
  HDC dc;
  COLORREF text, back;
  int mode;
  SavedColours(CardContext& cards, HDC d) : dc(d), text(GetTextColor(d)), back(GetBkColor(d)), mode(GetBkMode(d)) {
    SetTextColor(dc, Card(cards).cardTextColour);
    SetBkColor(dc, Card(cards).cardBackColour);
    SetBkMode(dc, TRANSPARENT);
  }
  ~SavedColours() {
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    SetBkMode(dc, mode);
  }
};

RECT RowBounds(HWND list, int row) {
  RECT r = {};
  r.left = LVIR_BOUNDS;
  ListView_GetItemRect(list, row, &r, LVIR_BOUNDS);
  return r;
}

// The picture behind the rows. When every row fits, the picture composed
// for the whole window is drawn once at pre-paint; otherwise each row draws
// its own slice of the plain image, so the picture scrolls with the rows
// and scrolling costs slice copies only.
int PicturePosition(CardContext& cards) {
  const PictureAttachment& p = cards.model.picture;
  return p.Present() && p.position >= 1 && p.position <= kPictureTiled ? p.position : 0;
}

// Client size and the rows' content height T.
void ViewGeometry(const FieldsPageState& s, int* W, int* H, int* T) {
  RECT client;
  GetClientRect(s.list, &client);
  *W = client.right;
  *H = client.bottom;
  *T = 0;
  const int rows = ListView_GetItemCount(s.list);
  // Item rectangles move with scrolling but their difference does not: a first top of -40 and a
  // last bottom of 259 give 259 + 40 + 1 = 300. An empty list keeps T at 0.
  if (rows > 0) *T = RowBounds(s.list, rows - 1).bottom - RowBounds(s.list, 0).top + 1;
}

void BlitImage(HDC dc, HBITMAP image, int x, int y, int w, int h, int srcY) {
  MemoryDcOwner source(CreateCompatibleDC(dc));
  if (!source) return;
  HGDIOBJ old = SelectObject(source.get(), image);
  BitBlt(dc, x, y, w, h, source.get(), 0, srcY, SRCCOPY);
  SelectObject(source.get(), old);
}

void DrawPictureBehindList(FieldsPageState& s, HDC dc) {
  CardContext& cards = *s.cards;
  // Cleared first, so the early returns below leave the rows to draw their own slices.
  SetPictureWholeWindow(cards, false);
  const int position = PicturePosition(cards);
  if (!position) return;
  int W, H, T;
  ViewGeometry(s, &W, &H, &T);
  // Rows exactly as tall as the window still count as fitting. With T of 300 and H of 268 the list
  // scrolls, and each row draws its slice instead.
  if (T > H) return;
  SetPictureWholeWindow(cards, true);
  if (HBITMAP image = PictureImage(cards, position, W, H, true, Card(cards).cardBackColour))
    BlitImage(dc, image, 0, 0, W, H, 0);
}

// Relies on the pre-paint stage having set or cleared the whole-window flag for this paint.
void DrawPictureSlice(FieldsPageState& s, HDC dc, int row, RECT r) {
  CardContext& cards = *s.cards;
  const int position = PicturePosition(cards);
  if (!position || PictureWholeWindow(cards)) return;
  int W, H, T;
  ViewGeometry(s, &W, &H, &T);
  int pw = 0, ph = 0;
  if (!PictureBitmap(cards, &pw, &ph)) return;
  // A tiled image already covers the whole content, so its size replaces that of the single
  // picture when the slice is worked out.
  if (position == kPictureTiled) {
    pw = W;
    ph = T;
  }
  // The key is the same for each row of a paint, so the one cached image serves them all.
  HBITMAP image = PictureImage(cards, position, W, std::max(T, H), false, Card(cards).cardBackColour);
  if (!image) return;
  const int h = r.bottom - r.top + 1;
  // The row's distance from the first row's top stays the same while scrolling: tops of -32 and 16
  // give y0 = 48.
  const int y0 = row == 0 ? 0 : std::abs(r.top - RowBounds(s.list, 0).top);
  const RowSlice slice = PictureRowSlice(position, W, T, pw, ph, y0, h);
  if (!slice.visible) return;
  SetBkColor(dc, Card(cards).cardBackColour);
  BlitImage(dc, image, slice.x, r.top + slice.dstTop, slice.width, slice.lines, slice.srcTop);
}

// Draws the rows that are one piece: name, header fields and separator. Label and value rows get
// just their picture slice here; their text waits for the cell stage requested by the return
// value.
LRESULT OnItemPrePaint(FieldsPageState& s, NMLVCUSTOMDRAW* cd) {
  CardContext& cards = *s.cards;
  const int row = static_cast<int>(cd->nmcd.dwItemSpec);
  const uint32_t data = static_cast<uint32_t>(cd->nmcd.lItemlParam);
  HDC dc = cd->nmcd.hdc;
  RECT r = RowBounds(s.list, row);
  const int h = r.bottom - r.top + 1;
  DrawPictureSlice(s, dc, row, r);
  SavedColours colours(cards, dc);
  wchar_t text[kCellTextChars];
  // Slot 0 as an ordinary, unhidden field also has item data 0, so the row number is needed to
  // tell the name apart.
  if (row == 0 && data == 0) {
    ListText(s.list, row, 0, text, kCellTextChars);
    RECT t = r;
    t.left += 4;
    DrawFitted(dc, GetAppFont(kNameFont), text, t, DT_LEFT);
  } else if (data & kRowHeader) {
    ListText(s.list, row, 0, text, kCellTextChars);
    RECT t = r;
    t.left += 4;
    DrawFitted(dc, GetAppFont(Card(cards).boldValues ? kHeaderBoldFont : kHeaderFont), text, t, DT_LEFT);
  } else if (data == kRowSeparator) {
    const int y = r.top + (h / 2) - 1;
    DrawLine(dc, PS_SOLID, 1, Card(cards).cardTextColour, 0, y, r.right + 20, y);
  }
  return CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT;
}

// Draws one label or value cell. The rectangle is that of the whole row, and each branch cuts its
// column out of it by the width of column 0.
LRESULT OnCellPrePaint(FieldsPageState& s, NMLVCUSTOMDRAW* cd) {
  CardContext& cards = *s.cards;
  const int row = static_cast<int>(cd->nmcd.dwItemSpec);
  const uint32_t data = static_cast<uint32_t>(cd->nmcd.lItemlParam);
  if ((row == 0 && data == 0) || (data & (kRowHeader | kRowSeparator))) return CDRF_SKIPDEFAULT;
  const int column = cd->iSubItem;
  HDC dc = cd->nmcd.hdc;
  const RECT bounds = RowBounds(s.list, row);
  const int col0 = ListView_GetColumnWidth(s.list, 0);
  const uint32_t slot = data & kRowSlotMask;
  wchar_t text[kCellTextChars];
  ListText(s.list, row, column, text, kCellTextChars);
  SavedColours colours(cards, dc);
  RECT r = bounds;
  if (LayoutStyle(cards) == 3) {
    if (column == 0) {
      // Room for the longest cell text of kCellTextChars - 1 characters, the colon and the
      // terminator.
      wchar_t label[kCellTextChars + 1];
      std::swprintf(label, kCellTextChars + 1, L"%ls:", text);
      r.right = col0 - 1;
      DrawFitted(dc, LabelFont(cards), label, r, DT_RIGHT);
    } else {
      // The label ends 1 pixel before the column edge and the value starts 8 after it: with a
      // first column of 74, the label stops at 73 and the value begins at 82.
      r.left = col0 + 8;
      DrawFitted(dc, ValueFont(cards, slot), text, r, DT_LEFT);
    }
    return CDRF_SKIPDEFAULT;
  }
  // Layout 3 has returned above, so a second column here means layout 1, with the label at the
  // right.
  if (column == 1) {
    r.left = bounds.left + col0;
    r.right -= 3;
    DrawFitted(dc, LabelFont(cards), text, r, DT_RIGHT);
    return CDRF_SKIPDEFAULT;
  }
  r.right = col0 - 3;
  if (data == kRowLabel) {
    r.left += 4;
    DrawFitted(dc, LabelFont(cards), text, r, DT_LEFT);
  } else {
    r.left += LayoutStyle(cards) == 2 ? 14 : 4;
    DrawFitted(dc, ValueFont(cards, slot), text, r, DT_LEFT);
  }
  return CDRF_SKIPDEFAULT;
}

bool LaunchMail(const wchar_t* address) {
  wchar_t command[kCellTextChars + 16];
  std::swprintf(command, kCellTextChars + 16, L"-to \"%ls\"", address);
  return LaunchProgram(DeviceIsPocketPc3() ? L"tmail.exe" : L"pmail.exe", command);
}

void Dial(CardContext& cards, const wchar_t* number) {
  PhoneMakeCallFn dial = DialEntry(cards);
  if (!dial) return;
  PhoneCallRequest request = {};
  request.size = sizeof(PhoneCallRequest);
  request.flags = kPhoneCallDefault;
  request.destination = number;
  request.appName = nullptr;
  request.calledParty = L"";
  request.comment = nullptr;
  dial(&request);
}

}  // namespace

// Only layout 3 puts the label in the first column. Header rows keep their value in column 0 in
// each layout, so callers test kRowHeader before asking this.
int ViewValueColumn(CardContext& cards) { return LayoutStyle(cards) == 3 ? 1 : 0; }

// Decides how ValueFont draws a value. ViewTap does not call it but checks the hyperlink setting
// and the field kind itself, so a new kind of link must be added in both places.
bool IsLinkSlot(CardContext& cards, uint32_t slot) {
  if (slot >= Card(cards).fieldCount || !HyperlinksOn(cards)) return false;
  switch (static_cast<FieldKind>(Card(cards).fields[slot].kind)) {
    case FieldKind::Url:
    case FieldKind::Email:
      return true;
    case FieldKind::Telephone:
      return DialEntry(cards) != nullptr;
    default:
      return false;
  }
}

// The menu bar is made before ShowHidden, which sets the text of its command. The list is filled
// on the first entry and again when the layout differs from the last one recorded; otherwise the
// old rows stay and ShowHidden refreshes the hidden cells.
void EnterViewMode(FieldsPageState& s) {
  CardContext& cards = *s.cards;
  CardModelState& m = cards.model;
  ShowInputPanel(false);
  CreatePageMenuBar(s.page, m.view.hasHiddenFields ? IDR_MENUBAR_CARD_VIEW_HIDDEN : IDR_MENUBAR_CARD_VIEW);
  if (!m.view.pageFilled[kFieldsPage]) {
    m.view.pageFilled[kFieldsPage] = 1;
    // 255 matches none of the layouts 0 to 3, so the next entry refills the list and records the
    // layout.
    s.lastLayout = 255;
    SetFirstTabText(cards, ResString(IDS_TAB_VIEW));
    SendMessageW(s.list, WM_SETFONT, reinterpret_cast<WPARAM>(GetAppFont(kListFont)), FALSE);
    FillViewList(s);
  } else if (LayoutStyle(cards) != s.lastLayout) {
    FillViewList(s);
    s.lastLayout = LayoutStyle(cards);
  }
  ShowHidden(s, false);
  ListView_SetBkColor(s.list, m.buffer.cardBackColour);
  ListView_SetTextBkColor(s.list, m.buffer.cardBackColour);
  ListView_SetTextColor(s.list, m.buffer.cardTextColour);
  InvalidateRect(s.list, nullptr, TRUE);
}

void FillViewList(FieldsPageState& s) {
  CardContext& cards = *s.cards;
  HWND list = s.list;
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(list);
  // Each deletion moves the next column to index 0, so the loop ends when none is left.
  while (ListView_DeleteColumn(list, 0)) {
  }
  InsertLayoutColumns(cards, list);
  const int last = LayoutStyle(cards) == 1 || LayoutStyle(cards) == 3 ? 1 : 0;
  FitLastColumn(s, last, ListView_GetColumnWidth(list, last));
  const CardBuffer& b = Card(cards);
  // This must stay the first row: drawing, taps and copying recognise the name by its place at row
  // 0.
  AddRow(list, W(b.name), 0);
  bool separated = false;
  for (uint32_t i = 0; i < b.fieldCount; ++i) {
    const FieldSlot& slot = b.fields[i];
    if (i < b.headerFieldCount) {
      if (slot.hasValue) AddRow(list, ValueText(cards, slot), i | kRowHeader | (slot.hidden ? kRowHidden : 0));
      continue;
    }
    // The separator comes once, at the first slot past the header fields even if that slot is
    // empty: with 2 header fields of 5 it precedes slot 2, and with 2 of 2 there is none.
    if (!separated) {
      AddRow(list, L"", kRowSeparator);
      separated = true;
    }
    if (slot.hasValue) AddValueRow(cards, list, i, slot);
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

// With toggle false it only brings the menu text and the hidden cells in line with the current
// state. Cells are rewritten in place, so no rows are added or removed.
void ShowHidden(FieldsPageState& s, bool toggle) {
  CardContext& cards = *s.cards;
  CardModelState& m = cards.model;
  if (toggle) m.view.hiddenShownNow = !m.view.hiddenShownNow;
  if (HWND bar = MenuBarOf(s.page))
    MenuBarSetButtonText(bar, CMD_CARD_SHOW_HIDDEN, ResString(m.view.hiddenShownNow ? IDS_HIDE_HIDDEN : IDS_SHOW_HIDDEN));
  const int rows = ListView_GetItemCount(s.list);
  for (int row = 0; row < rows; ++row) {
    const uint32_t data = RowData(s.list, row);
    if (!(data & kRowHidden)) continue;
    const uint32_t slot = data & kRowSlotMask;
    if (slot >= m.buffer.fieldCount) continue;
    // A header row holds its value in its only cell, whatever the layout.
    const int column = (data & kRowHeader) ? 0 : ViewValueColumn(cards);
    SetCell(s.list, row, column, ValueText(cards, m.buffer.fields[slot]));
  }
  m.buffer.hiddenShown = static_cast<uint16_t>(m.view.hiddenShownNow ? 1 : 0);
  if (toggle) InvalidateRect(s.list, nullptr, TRUE);
}

// Each stage's return value asks for the next: without CDRF_NOTIFYITEMDRAW no row would reach this
// code, and without CDRF_NOTIFYSUBITEMDRAW from the row stage no label or value cell would.
LRESULT ViewCustomDraw(FieldsPageState& s, NMLVCUSTOMDRAW* cd) {
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      DrawPictureBehindList(s, cd->nmcd.hdc);
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      return OnItemPrePaint(s, cd);
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
      return OnCellPrePaint(s, cd);
  }
  return CDRF_DODEFAULT;
}

// A tap counts only on the value's own cell, not on its label. The launched text is read from that
// cell, so a masked value must be turned away before it is read.
void ViewTap(FieldsPageState& s, POINT client) {
  CardContext& cards = *s.cards;
  if (!HyperlinksOn(cards)) return;
  LVHITTESTINFO hit = {};
  hit.pt = client;
  const int row = ListView_SubItemHitTest(s.list, &hit);
  if (row < 0 || hit.iItem < 0) return;
  const uint32_t data = RowData(s.list, row);
  if (row == 0 || data == kRowLabel || data == kRowSeparator) return;
  const int valueColumn = (data & kRowHeader) ? 0 : ViewValueColumn(cards);
  if (hit.iSubItem != valueColumn) return;
  const uint32_t slot = data & kRowSlotMask;
  if (slot >= Card(cards).fieldCount) return;
  // A masked value holds "*****": there is nothing to launch.
  if ((data & kRowHidden) && !cards.model.view.hiddenShownNow) return;
  wchar_t text[kCellTextChars];
  ListText(s.list, row, valueColumn, text, kCellTextChars);
  switch (static_cast<FieldKind>(Card(cards).fields[slot].kind)) {
    // A tap that starts nothing says so rather than doing nothing visible.
    case FieldKind::Url:
      if (!LaunchProgram(L"iexplore.exe", text))
        ResMessageBox(s.page, IDS_NO_PROGRAM_FOR_LINK, IDS_TITLE, MB_OK | MB_ICONINFORMATION);
      break;
    case FieldKind::Email:
      if (!LaunchMail(text)) ResMessageBox(s.page, IDS_NO_PROGRAM_FOR_MAIL, IDS_TITLE, MB_OK | MB_ICONINFORMATION);
      break;
    case FieldKind::Telephone:
      Dial(cards, text);
      break;
    default:
      break;
  }
}

// Unlike a tap, copying works with hyperlinks off and from any column of the row.
void ViewContextGesture(FieldsPageState& s, POINT client, POINT screen) {
  CardContext& cards = *s.cards;
  LVHITTESTINFO hit = {};
  hit.pt = client;
  const int row = ListView_SubItemHitTest(s.list, &hit);
  if (row < 0 || hit.iItem < 0) return;
  const uint32_t data = RowData(s.list, row);
  if (data == kRowLabel || data == kRowSeparator) return;
  // The name row (0, item data 0) copies the card's name; any other row its
  // value, masked or not: the copy is the value itself, never "*****".
  const bool nameRow = row == 0 && data == 0;
  const uint32_t slot = data & kRowSlotMask;
  if (!nameRow && slot >= Card(cards).fieldCount) return;
  ListView_SetItemState(s.list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  RECT item = RowBounds(s.list, row);
  // The menu opens under the row, so the row's rectangle is turned into the screen coordinates a
  // popup needs.
  MapWindowPoints(s.list, HWND_DESKTOP, reinterpret_cast<POINT*>(&item), 2);
  MenuOwner menu(LoadMenuW(ResourceInstance(), MAKEINTRESOURCEW(IDM_CARD_VALUE_CONTEXT)));
  HMENU popup = menu ? GetSubMenu(menu.get(), 0) : nullptr;
  if (!popup) return;
  const UINT chosen = TrackPopup(popup, TPM_RETURNCMD | TPM_VERTICAL, screen.x, item.bottom, s.page, &item);
  ListView_SetItemState(s.list, row, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (chosen != CMD_CARD_COPY_VALUE) return;
  const wchar_t* text = nameRow ? W(Card(cards).name) : W(Card(cards).fields[slot].value);
  const unsigned seconds =
      cards.host.copiedValueSeconds ? cards.host.copiedValueSeconds() : kDefaultCopiedValueSeconds;
  cards.copied.Copy(s.page, text, seconds);
}

// With a picture the refit is posted and runs after the current message is done; without one it
// happens at once.
void ViewResize(FieldsPageState& s) {
  CardContext& cards = *s.cards;
  if (cards.model.picture.Present())
    PostMessageW(s.page, MSG_REFIT_LIST, 0, 0);
  else
    FitListToPage(s);
}

}  // namespace sb
