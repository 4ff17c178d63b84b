// The field editor: edit mode of the fields page. A two-column form (labels,
// values) with one row for the name and one per field slot; a tap opens the
// editor of the field's kind over the value cell (a text box with automatic
// capitals, a yes/no drop-down list or a date or time picker), and its text
// goes back into the list when the editor is left. The list is the working
// copy; CopyListToBuffer puts it back into the card model.
#include <windows.h>
#include <commctrl.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "cards/card_context.h"
#include "cards/card_pages.h"
#include "cards/card_services.h"
#include "cards/card_sheet.h"
#include "cards/draw_helpers.h"
#include "cards/fields_page.h"
#include "card_model/card_buffer.h"
#include "platform/autocap_edit.h"
#include "platform/device_screen.h"
#include "platform/shell.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store/card_types.h"

namespace sb {

namespace {

constexpr int kEditListFont = 5;
constexpr int kEditLabelFont = 2;
constexpr int kEditValueFont = 3;
constexpr COLORREF kNameLabelColour = 0xC00000;
constexpr COLORREF kRuleColour = 0x808080;
constexpr int kNameChars = 63;
constexpr int kValueChars = 255;
constexpr int kYesNoChars = 63;
constexpr int kYesNoDropHeight = 90;
// The picker draws its text lower than a text box does: a row's height would
// cut the date's bottom off, so it reaches a little into the next row.
constexpr int kDatePickerExtra = 4;

int& EditRow(CardContext& cards) { return cards.model.view.editRow; }

int LabelWidth() { return DeviceScreenWidth() == 320 ? 97 : 74; }

// The label column as wide as the card's longest label needs, from the
// usual width up to 45% of the screen: the values keep the rest.
int FittedLabelWidth(HWND list, const CardBuffer& b) {
  HDC dc = GetDC(list);
  if (!dc) return LabelWidth();
  HGDIOBJ old = SelectObject(dc, GetAppFont(kEditLabelFont));
  int widest = 0;
  for (uint32_t i = 0; i < b.fieldCount && i < kFieldSlotCount; ++i) {
    char16_t label[kCardTextChars];
    wchar_t text[kCardTextChars + 2];
    const int n = std::swprintf(text, kCardTextChars + 2, L"%ls:", W(CardLabel(b.fields[i], label)));
    SIZE size = {};
    if (n > 0 && GetTextExtentPoint32W(dc, text, n, &size)) widest = std::max<int>(widest, size.cx);
  }
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  return std::clamp(widest + 8, LabelWidth(), DeviceScreenWidth() * 45 / 100);
}

// The field kind of a list row (row 0, the name, counts as plain text).
FieldKind RowKind(CardContext& cards, int row) {
  const CardBuffer& b = cards.model.buffer;
  if (row < 1 || static_cast<uint32_t>(row - 1) >= b.fieldCount) return FieldKind::Default;
  return static_cast<FieldKind>(b.fields[row - 1].kind);
}
bool IsDateKind(FieldKind k) { return k == FieldKind::Date || k == FieldKind::Time; }

FieldSlot* RowSlot(CardContext& cards, int row) {
  CardBuffer& b = cards.model.buffer;
  if (row < 1 || static_cast<uint32_t>(row - 1) >= b.fieldCount) return nullptr;
  return &b.fields[row - 1];
}

HWND TextEditor(FieldsPageState& s) { return GetDlgItem(s.page, IDC_CARD_TEXT_EDITOR); }
HWND YesNoEditor(FieldsPageState& s) { return GetDlgItem(s.page, IDC_CARD_YESNO_EDITOR); }
HWND DateEditor(FieldsPageState& s) { return GetDlgItem(s.page, IDC_CARD_DATE_EDITOR); }
HWND SpareEditor(FieldsPageState& s) { return GetDlgItem(s.page, IDC_CARD_SPARE_EDITOR); }

void InsertColumn(HWND list, int index, int width) {
  LVCOLUMNW col = {};
  col.mask = LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
  col.fmt = LVCFMT_LEFT;
  col.cx = width;
  col.iSubItem = index;
  ListView_InsertColumn(list, index, &col);
}

void AddRow(HWND list, const wchar_t* label, const wchar_t* value, LPARAM data) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = ListView_GetItemCount(list);
  item.pszText = const_cast<wchar_t*>(label);
  item.lParam = data;
  const int row = ListView_InsertItem(list, &item);
  if (row >= 0) ListView_SetItemText(list, row, 1, const_cast<wchar_t*>(value));
}

// The editor's place over the row's value cell, in the page's coordinates.
RECT EditorPlace(FieldsPageState& s, int row) {
  RECT cell = {};
  ListView_GetSubItemRect(s.list, row, 1, LVIR_BOUNDS, &cell);
  RECT place = {cell.left + 6, cell.top + 1, cell.right, cell.bottom - 2};
  MapWindowPoints(s.list, s.page, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

void MoveEditor(HWND editor, RECT place, int height = -1) {
  const int h = height >= 0 ? height : place.bottom - place.top;
  SetWindowPos(editor, HWND_TOP, place.left, place.top, place.right - place.left, h, SWP_NOACTIVATE);
}

void ShowEditor(HWND editor) { SetWindowPos(editor, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW); }

void WindowText(HWND hwnd, wchar_t* out, int chars) {
  out[0] = 0;
  GetWindowTextW(hwnd, out, chars + 1);
}

void PutCell(FieldsPageState& s, int row, const wchar_t* text) {
  ListView_SetItemText(s.list, row, 1, const_cast<wchar_t*>(text));
}

bool ValidTime(const SystemTime& t) { return t.year >= 1601 && t.month >= 1 && t.month <= 12 && t.day >= 1; }

SYSTEMTIME ToSystem(const SystemTime& t) {
  SYSTEMTIME st = {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds};
  return st;
}
SystemTime FromSystem(const SYSTEMTIME& st) {
  SystemTime t;
  t.year = st.wYear;
  t.month = st.wMonth;
  t.dayOfWeek = st.wDayOfWeek;
  t.day = st.wDay;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond;
  t.milliseconds = st.wMilliseconds;
  return t;
}

// A stored date or time is text in the locale's format: read it back so the
// picker opens on it, not on a date the card never held.
bool ParseLocaleDate(const wchar_t* text, SYSTEMTIME* out) {
  DATE date = 0;
  if (FAILED(VarDateFromStr(const_cast<wchar_t*>(text), LOCALE_USER_DEFAULT, 0, &date))) return false;
  return VariantTimeToSystemTime(date, out) != FALSE;
}

void PickerText(FieldKind kind, const SYSTEMTIME& st, wchar_t* out, int chars) {
  out[0] = 0;
  if (kind == FieldKind::Time)
    GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, out, chars + 1);
  else
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, out, chars + 1);
}

// The picker's value as text, kept in the slot's date-time slot. A value
// the user never touched keeps the text the cell had.
void ReadPicker(FieldsPageState& s, int row, wchar_t* out, int chars) {
  CardContext& cards = *s.cards;
  FieldSlot* slot = RowSlot(cards, row);
  SYSTEMTIME st = {};
  const LRESULT got = SendMessageW(DateEditor(s), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
  if (!s.pickerChanged && s.pickerOriginal[0]) {
    wcsncpy(out, s.pickerOriginal, static_cast<size_t>(chars));
    out[chars] = 0;
    return;
  }
  if (got != GDT_VALID) {
    out[0] = 0;
    return;
  }
  if (slot) slot->dateTime = FromSystem(st);
  PickerText(RowKind(cards, row), st, out, chars);
}

void SetCapitals(HWND editor, int row) {
  CardContext& cards = CardContextOf(editor);
  const FieldKind kind = RowKind(cards, row);
  uint32_t caps = AUTOCAP_NONE;
  if (row == 0 || kind == FieldKind::UpperAll)
    caps = AUTOCAP_EVERY_WORD;
  else if (kind == FieldKind::UpperFirst)
    caps = AUTOCAP_FIRST_LETTER;
  SetAutoCapitals(editor, caps);
}

// The combo box drops its list below itself wherever the desktop has room; on
// the device the field list ends above the tabs and the menu bar, so a list
// that would run past its bottom opens upward over the rows instead.
void KeepDropListOverTheFields(FieldsPageState& s, HWND combo) {
  COMBOBOXINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetComboBoxInfo(combo, &info) || !info.hwndList) return;
  RECT drop = {}, box = {}, fields = {};
  GetWindowRect(info.hwndList, &drop);
  GetWindowRect(combo, &box);
  GetWindowRect(s.list, &fields);
  const int height = drop.bottom - drop.top;
  if (drop.bottom <= fields.bottom || box.top - height < fields.top) return;
  SetWindowPos(info.hwndList, nullptr, drop.left, box.top - height, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The tap that opened the editor raises the card window once it is handled,
// which would bury the list the combo box has just dropped: the list goes to
// the top of the top-most windows, where only the input panel and the title
// bar share its band.
void RaiseDropList(HWND combo) {
  COMBOBOXINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetComboBoxInfo(combo, &info) || !info.hwndList || !IsWindowVisible(info.hwndList)) return;
  const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  SetWindowPos(info.hwndList, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
  SetWindowPos(info.hwndList, HWND_TOPMOST, 0, 0, 0, 0, flags);
}

void OpenYesNo(FieldsPageState& s, int row, RECT place) {
  HWND combo = YesNoEditor(s);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L""));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ResString(IDS_YES)));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ResString(IDS_NO)));
  wchar_t text[kYesNoChars + 1];
  ListText(s.list, row, 1, text, kYesNoChars + 1);
  int select = 0;
  if (!text[0])
    select = 0;
  else if (wcscmp(text, ResString(IDS_YES)) == 0)
    select = 1;
  else if (wcscmp(text, ResString(IDS_NO)) == 0)
    select = 2;
  else
    SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(text));  // a value typed elsewhere survives
  SendMessageW(combo, CB_SETCURSEL, select, 0);
  MoveEditor(combo, place, kYesNoDropHeight);
  ShowEditor(combo);
  ListView_EnsureVisible(s.list, row, FALSE);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  KeepDropListOverTheFields(s, combo);
  SetFocus(combo);
  RaiseDropList(combo);
}

void OpenPicker(FieldsPageState& s, int row, RECT place) {
  CardContext& cards = *s.cards;
  HWND picker = DateEditor(s);
  FieldSlot* slot = RowSlot(cards, row);
  const FieldKind kind = RowKind(cards, row);
  MoveEditor(picker, place, place.bottom - place.top + kDatePickerExtra);
  wchar_t text[64];
  ListText(s.list, row, 1, text, 64);
  s.pickerChanged = false;
  wcsncpy(s.pickerOriginal, text, 63);
  s.pickerOriginal[63] = 0;
  SYSTEMTIME st = {};
  if (text[0] && !ValidTime(slot->dateTime) && ParseLocaleDate(text, &st)) {
    slot->dateTime = FromSystem(st);
  }
  LONG_PTR style = GetWindowLongPtrW(picker, GWL_STYLE) & ~static_cast<LONG_PTR>(DTS_SHORTDATEFORMAT | DTS_LONGDATEFORMAT | DTS_TIMEFORMAT);
  style |= DTS_SHOWNONE | (kind == FieldKind::Time ? DTS_TIMEFORMAT : DTS_SHORTDATEFORMAT);
  SetWindowLongPtrW(picker, GWL_STYLE, style);
  SendMessageW(picker, DTM_SETFORMATW, 0, 0);  // back to the format of the style
  // A text the locale cannot read back opens the picker at now, without
  // touching the slot; unless the user changes it, the cell keeps its text.
  if (ValidTime(slot->dateTime))
    st = ToSystem(slot->dateTime);
  else
    GetLocalTime(&st);
  SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  // An empty date opens unticked (its calendar still opens on today) and
  // stays empty until a date is picked.
  if (!text[0]) SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_NONE, reinterpret_cast<LPARAM>(&st));
  ShowEditor(picker);
  ListView_EnsureVisible(s.list, row, FALSE);
  SetFocus(picker);
}

void OpenTextEditor(FieldsPageState& s, int row, RECT place) {
  HWND editor = TextEditor(s);
  MoveEditor(editor, place);
  ShowEditor(editor);
  SendMessageW(editor, EM_LIMITTEXT, row == 0 ? kNameChars : kValueChars, 0);
  wchar_t text[kFieldValueChars];
  ListText(s.list, row, 1, text, kFieldValueChars);
  SetWindowTextW(editor, text);
  SetFocus(editor);
  PostMessageW(editor, EM_SETSEL, 0, -1);
  ListView_EnsureVisible(s.list, row, FALSE);
  SetCapitals(editor, row);
}

void HideEditors(FieldsPageState& s) {
  ShowWindow(TextEditor(s), SW_HIDE);
  ShowWindow(SpareEditor(s), SW_HIDE);
  ShowWindow(YesNoEditor(s), SW_HIDE);
  ShowWindow(DateEditor(s), SW_HIDE);
}

// The editor that belongs to a row's kind.
HWND EditorOfRow(FieldsPageState& s, int row) {
  CardContext& cards = *s.cards;
  const FieldKind kind = RowKind(cards, row);
  if (row > 0 && kind == FieldKind::YesNo) return YesNoEditor(s);
  if (row > 0 && IsDateKind(kind)) return DateEditor(s);
  return TextEditor(s);
}

void PlaceEditorOfRow(FieldsPageState& s, int row) {
  HWND editor = EditorOfRow(s, row);
  if (!IsWindowVisible(editor)) return;
  RECT place = EditorPlace(s, row);
  const int height = editor == YesNoEditor(s)  ? kYesNoDropHeight
                     : editor == DateEditor(s) ? place.bottom - place.top + kDatePickerExtra
                                               : -1;
  RECT now;
  GetWindowRect(editor, &now);
  MapWindowPoints(nullptr, s.page, reinterpret_cast<POINT*>(&now), 2);
  if (now.left != place.left || now.top != place.top || now.right != place.right) MoveEditor(editor, place, height);
}

}  // namespace

HWND VisibleTextEditor(FieldsPageState& s) {
  CardContext& cards = *s.cards;
  HWND editor = TextEditor(s);
  return cards.model.view.mode == SheetMode::Edit && IsWindowVisible(editor) ? editor : nullptr;
}

void EnterEditMode(FieldsPageState& s) {
  CardContext& cards = *s.cards;
  CardModelState& m = cards.model;
  CreatePageMenuBar(s.page, IDR_MENUBAR_CARD_EDIT);
  if (m.view.pageFilled[kFieldsPage]) return;
  m.view.pageFilled[kFieldsPage] = 1;
  SetFirstTabText(cards, ResString(IDS_TAB_EDIT));
  SendMessageW(s.list, WM_SETFONT, reinterpret_cast<WPARAM>(GetAppFont(kEditListFont)), FALSE);
  // The editors write in the value cells' font.
  const int editors[] = {IDC_CARD_TEXT_EDITOR, IDC_CARD_YESNO_EDITOR, IDC_CARD_DATE_EDITOR};
  for (int id : editors)
    SendMessageW(GetDlgItem(s.page, id), WM_SETFONT, reinterpret_cast<WPARAM>(GetAppFont(kEditValueFont)), FALSE);
  FillEditList(s);
  if (m.view.newCard) StartNewCardNameEdit(s);
}

void FillEditList(FieldsPageState& s) {
  CardContext& cards = *s.cards;
  HWND list = s.list;
  HideEditors(s);
  EditRow(cards) = -1;
  ListView_SetBkColor(list, 0xFFFFFF);
  ListView_SetTextBkColor(list, 0xFFFFFF);
  ListView_SetTextColor(list, 0x000000);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(list);
  while (ListView_DeleteColumn(list, 0)) {
  }
  const CardBuffer& b = cards.model.buffer;
  const int labelWidth = FittedLabelWidth(list, b);
  InsertColumn(list, 0, labelWidth);
  InsertColumn(list, 1, DeviceScreenWidth() - 13 - labelWidth);
  FitLastColumn(s, 1, DeviceScreenWidth() - 13 - labelWidth);
  AddRow(list, ResString(IDS_LABEL_NAME), W(b.name), 0);
  for (uint32_t i = 0; i < b.fieldCount; ++i) {
    const FieldSlot& slot = b.fields[i];
    char16_t label[kCardTextChars];
    wchar_t text[kCardTextChars + 2];
    std::swprintf(text, kCardTextChars + 2, L"%ls:", W(CardLabel(slot, label)));
    AddRow(list, text, slot.hasValue ? W(slot.value) : L"", static_cast<LPARAM>(slot.fieldKey));
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

void StartNewCardNameEdit(FieldsPageState& s) {
  CardContext& cards = *s.cards;
  EditRow(cards) = 0;
  ListView_EnsureVisible(s.list, 0, FALSE);
  HWND editor = TextEditor(s);
  MoveEditor(editor, EditorPlace(s, 0));
  ShowEditor(editor);
  SendMessageW(editor, EM_LIMITTEXT, kNameChars, 0);
  SetWindowTextW(editor, W(cards.model.buffer.name));
  SetFocus(editor);
  SetAutoCapitals(editor, AUTOCAP_EVERY_WORD);
  PostMessageW(editor, EM_SETSEL, 0, -1);
}

void TapRow(FieldsPageState& s, POINT client) {
  CardContext& cards = *s.cards;
  LVHITTESTINFO hit = {};
  hit.pt = client;
  ListView_SubItemHitTest(s.list, &hit);
  const int row = hit.iItem;
  if (row < 0) {
    HideEditors(s);  // the edit goes on: the next commit still takes the editor's text
    return;
  }
  if (row == EditRow(cards)) return;
  CommitEdit(s);
  const RECT place = EditorPlace(s, row);
  EditRow(cards) = row;
  const FieldKind kind = RowKind(cards, row);
  if (row > 0 && kind == FieldKind::YesNo)
    OpenYesNo(s, row, place);
  else if (row > 0 && IsDateKind(kind))
    OpenPicker(s, row, place);
  else
    OpenTextEditor(s, row, place);
}

void CommitEdit(FieldsPageState& s) {
  CardContext& cards = *s.cards;
  const int row = EditRow(cards);
  if (row < 0) return;
  EditRow(cards) = -1;  // first, so the editors' focus notifications see no edit
  const FieldKind kind = RowKind(cards, row);
  wchar_t text[kFieldValueChars] = {};
  if (row > 0 && kind == FieldKind::YesNo) {
    HWND combo = YesNoEditor(s);
    ShowWindow(combo, SW_HIDE);
    WindowText(combo, text, kYesNoChars);
  } else if (row > 0 && IsDateKind(kind)) {
    ReadPicker(s, row, text, 63);
    ShowWindow(DateEditor(s), SW_HIDE);
  } else {
    HWND editor = TextEditor(s);
    ShowWindow(editor, SW_HIDE);
    WindowText(editor, text, row == 0 ? kNameChars : kValueChars);
  }
  PutCell(s, row, text);
}

void CopyListToBuffer(FieldsPageState& s) {
  CardContext& cards = *s.cards;
  CardBuffer& b = cards.model.buffer;
  const int rows = ListView_GetItemCount(s.list);
  if (rows < 1) return;
  wchar_t text[kFieldValueChars];
  ListText(s.list, 0, 1, text, kNameChars + 1);
  wcsncpy(W(b.name), text, kCardTextChars - 1);
  b.name[kCardTextChars - 1] = 0;
  for (int row = 1; row < rows && static_cast<uint32_t>(row - 1) < b.fieldCount; ++row) {
    FieldSlot& slot = b.fields[row - 1];
    ListText(s.list, row, 1, text, kValueChars + 1);
    wcsncpy(W(slot.value), text, kFieldValueChars - 1);
    slot.value[kFieldValueChars - 1] = 0;
    slot.hasValue = slot.value[0] != 0;
  }
  SecureZeroMemory(text, sizeof(text));
}

void OnEditListFocus(FieldsPageState& s) {
  CardContext& cards = *s.cards;
  CommitEdit(s);
  CardModelState& m = cards.model;
  if (m.view.newCard && !m.view.nameEditStarted) {
    m.view.nameEditStarted = 1;
    HWND editor = TextEditor(s);
    MoveEditor(editor, EditorPlace(s, 0));
    ShowEditor(editor);
    SetFocus(editor);
    EditRow(cards) = 0;
  } else {
    EditRow(cards) = -1;
  }
}

void OnEditorCommand(FieldsPageState& s, int control, int code) {
  CardContext& cards = *s.cards;
  const int row = EditRow(cards);
  if (control == IDC_CARD_TEXT_EDITOR && code == EN_KILLFOCUS) {
    if (row < 0 || EditorOfRow(s, row) != TextEditor(s)) return;
    CommitEdit(s);
  } else if (control == IDC_CARD_YESNO_EDITOR && (code == CBN_CLOSEUP || code == CBN_KILLFOCUS)) {
    if (row < 0 || EditorOfRow(s, row) != YesNoEditor(s)) return;
    // A close-up while the list still has the focus (a choice made) ends the
    // edit like a loss of focus.
    CommitEdit(s);
  }
}

void OnPickerNotify(FieldsPageState& s, const NMHDR* hdr) {
  CardContext& cards = *s.cards;
  if (hdr->code == DTN_DATETIMECHANGE) {
    s.pickerChanged = true;
    return;
  }
  if (hdr->code == DTN_DROPDOWN) {
    RECT box;
    GetWindowRect(DateEditor(s), &box);
    ShellKeepPopupOnScreen(reinterpret_cast<HWND>(SendMessageW(DateEditor(s), DTM_GETMONTHCAL, 0, 0)), box, false);
    return;
  }
  // A date chosen in the calendar arrives as DTN_DATETIMECHANGE first; a
  // calendar closed without a choice leaves the value as it was.
  if (hdr->code != DTN_CLOSEUP) return;
  const int row = EditRow(cards);
  if (row < 1 || !IsDateKind(RowKind(cards, row))) return;
  CommitEdit(s);
  ListView_EnsureVisible(s.list, row, FALSE);
}

LRESULT EditCustomDraw(FieldsPageState& s, NMLVCUSTOMDRAW* cd) {
  CardContext& cards = *s.cards;
  HDC dc = cd->nmcd.hdc;
  const int row = static_cast<int>(cd->nmcd.dwItemSpec);
  const int labelWidth = ListView_GetColumnWidth(s.list, 0);
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT:
      return CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      RECT bounds = {};
      ListView_GetItemRect(s.list, row, &bounds, LVIR_BOUNDS);
      wchar_t text[kCellTextChars];
      ListText(s.list, row, cd->iSubItem, text, kCellTextChars);
      const int mode = SetBkMode(dc, TRANSPARENT);
      const COLORREF colour = GetTextColor(dc);
      if (cd->iSubItem == 0) {
        RECT r = bounds;
        r.right = labelWidth - 2;
        SetTextColor(dc, row == 0 && DeviceBitsPerPixel() >= 8 ? kNameLabelColour : ListView_GetTextColor(s.list));
        // A label wider than its column is cut with "..", never run off the left.
        wchar_t fitted[kCellTextChars + 2];
        HGDIOBJ old = SelectObject(dc, GetAppFont(kEditLabelFont));
        FitText(text, dc, nullptr, r.right - r.left - 2, true, fitted, kCellTextChars + 2);
        DrawTextW(dc, fitted, -1, &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
        SelectObject(dc, old);
      } else {
        RECT r = bounds;
        r.left = labelWidth + 6;
        r.bottom -= 2;
        SetTextColor(dc, ListView_GetTextColor(s.list));
        wchar_t fitted[kCellTextChars + 2];
        HGDIOBJ old = SelectObject(dc, GetAppFont(kEditValueFont));
        FitText(text, dc, nullptr, r.right - r.left, true, fitted, kCellTextChars + 2);
        DrawTextW(dc, fitted, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
        SelectObject(dc, old);
      }
      SetTextColor(dc, colour);
      SetBkMode(dc, mode);
      return CDRF_SKIPDEFAULT;
    }
    case CDDS_ITEMPOSTPAINT: {
      RECT bounds = {};
      ListView_GetItemRect(s.list, row, &bounds, LVIR_BOUNDS);
      const int y = bounds.bottom - 2 - 1;
      DrawLine(dc, PS_SOLID, 1, kRuleColour, labelWidth + 4, y, bounds.right - 4, y);
      return CDRF_DODEFAULT;
    }
    case CDDS_POSTPAINT:
      // The editor follows its row when the list scrolls.
      if (EditRow(cards) >= 0) PlaceEditorOfRow(s, EditRow(cards));
      return CDRF_DODEFAULT;
  }
  return CDRF_DODEFAULT;
}

void EditResize(FieldsPageState& s) {
  CardContext& cards = *s.cards;
  FitListToPage(s);
  if (EditRow(cards) >= 0) ListView_EnsureVisible(s.list, EditRow(cards), FALSE);
}

}  // namespace sb
