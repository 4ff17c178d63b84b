// The fields page (page 0 of the card window) as its two halves see it: the
// viewer (view mode, card_viewer.cpp) and the field editor (edit mode,
// field_editor.cpp) share the page's state and its list (control 1031).
// The card itself, the row under edit and the mode live in the card model.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>

namespace sb {

struct CardContext;

struct FieldsPageState {
  CardContext* cards = nullptr;  // the card window's, through the sheet
  HWND page = nullptr;
  HWND list = nullptr;
  int lastLayout = 255;        // the layout of the last refill in view mode
  int lastColumn = -1;         // the list's last column and the width its mode gives it
  int lastColumnWidth = 0;
  bool pickerChanged = false;  // the date/time editor's value was changed
  wchar_t pickerOriginal[64] = {};
};

FieldsPageState* FieldsStateOf(HWND page);
HWND FieldsPageHandle(CardContext& cards);  // page 0 of the card window, or null

// Item data of the viewer's rows.
constexpr uint32_t kRowHidden = 0x80000000u;
constexpr uint32_t kRowLabel = 0x40000000u;
constexpr uint32_t kRowSeparator = 0x20000000u;
constexpr uint32_t kRowHeader = 0x10000000u;
constexpr uint32_t kRowSlotMask = 0x0FFFFFFFu;
constexpr wchar_t kMaskedValue[] = L"*****";
constexpr int kCellTextChars = 128;  // a cell's text is read with at most 127 characters

// ---- Viewer ----------------------------------------------------------------
void EnterViewMode(FieldsPageState& s);
void FillViewList(FieldsPageState& s);
void ShowHidden(FieldsPageState& s, bool toggle);
LRESULT ViewCustomDraw(FieldsPageState& s, NMLVCUSTOMDRAW* cd);
void ViewTap(FieldsPageState& s, POINT client);
// Tap and hold on a value: its menu ("Copy value").
void ViewContextGesture(FieldsPageState& s, POINT client, POINT screen);
void ViewResize(FieldsPageState& s);
int ViewValueColumn(CardContext& cards);
bool IsLinkSlot(CardContext& cards, uint32_t slot);

// ---- Editor ----------------------------------------------------------------
void EnterEditMode(FieldsPageState& s);
void FillEditList(FieldsPageState& s);
void TapRow(FieldsPageState& s, POINT client);
void CommitEdit(FieldsPageState& s);
void CopyListToBuffer(FieldsPageState& s);
void StartNewCardNameEdit(FieldsPageState& s);
void OnEditListFocus(FieldsPageState& s);
void OnEditorCommand(FieldsPageState& s, int control, int code);
void OnPickerNotify(FieldsPageState& s, const NMHDR* hdr);
LRESULT EditCustomDraw(FieldsPageState& s, NMLVCUSTOMDRAW* cd);
void EditResize(FieldsPageState& s);
HWND VisibleTextEditor(FieldsPageState& s);
// Ends the in-place edit of the card window's fields page, if any.
void EndFieldsPageEdit(CardContext& cards);

// Shared by both halves.
void FitListToPage(FieldsPageState& s);
void ListText(HWND list, int row, int column, wchar_t* out, int capacity);
// The device's scroll bar is 13 pixels wide, the desktop's wider: the last
// column (of `width` pixels in this mode) gives up what would otherwise bring
// a horizontal scroll bar. Done again whenever the list is fitted.
void FitLastColumn(FieldsPageState& s, int column, int width);
uint32_t RowData(HWND list, int row);

}  // namespace sb
