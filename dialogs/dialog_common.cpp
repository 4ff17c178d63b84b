/*
 * Builds and runs the look and behaviour that the list pickers have in common. While a dialog
 * starts, its code calls the set-up functions here to dress the window, fill the title line and
 * give the list its column and images, then appends rows that each carry a caller's value. After
 * that the dialog procedure passes its messages to HandlePickerMessage, which turns a tap or OK
 * into a row number and hands it to the picker's own callback. No state is kept here between
 * calls: the row values live in the list control and the shell record belongs to the caller.
 */
#include "dialogs/dialog_common.h"

#include <commctrl.h>

#include <cwchar>

#include "dialogs/dialog_ids.h"
#include "platform/dialog_tag.h"
#include "platform/menu_bar.h"
#include "platform/shell.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "res/resource.h"
#include "ui/activity.h"
#include "ui/fonts.h"

namespace sb {

namespace {

constexpr COLORREF kTitleTextColour = 0x990000;  // dark blue
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kListColumnSlack = 15;
constexpr int kListMargin = 2;

}  // namespace

const wchar_t* DialogText(uint32_t id) { return W(ResText(id)); }

// Always terminates dst when it has room for at least one character. With capacity 4, "abcdef"
// becomes "abc": the loop stops at i = 3, where i + 1 is no longer below 4, and the terminator
// goes there. A null src gives an empty text; a null dst or capacity 0 writes nothing.
void CopyText(wchar_t* dst, size_t capacity, const wchar_t* src) {
  if (!dst || capacity == 0) return;
  size_t i = 0;
  if (src) {
    for (; i + 1 < capacity && src[i]; ++i) dst[i] = src[i];
  }
  dst[i] = 0;
}

void InitDeviceDialog(HWND dlg, UINT templateId) {
  TagDialogTemplate(dlg, templateId);
  SetWindowTextW(dlg, DialogText(IDS_TITLE));
  ShellInitDialog(dlg, kShellFullScreenDialog);
}

bool HandleShellMessage(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam, ShellActivateInfo* info) {
  if (!info) return false;
  if (msg == WM_ACTIVATE) return ShellHandleActivate(dlg, wParam, lParam, info);
  if (msg == WM_SETTINGCHANGE) return ShellHandleSettingChange(dlg, wParam, lParam, info);
  return false;
}

// The button carries IDCANCEL, the same command that HandlePickerMessage answers by ending the
// dialog with 0.
void AddPickerCancelBar(HWND dlg) {
  const MenuBarTextButton cancel[] = {{IDCANCEL, DialogText(IDS_MB_CANCEL)}};
  CreateTextMenuBar(dlg, cancel, 1);
}

void SetTitleLine(HWND dlg, const wchar_t* text) {
  HWND title = GetDlgItem(dlg, IDC_PICK_TITLE);
  if (!title) return;
  // The font is set without a redraw because the new text set next repaints the control anyway.
  if (HFONT font = GetAppFont(kTitleLineFont)) SendMessageW(title, WM_SETFONT, (WPARAM)font, FALSE);
  SetWindowTextW(title, text ? text : L"");
}

bool DialogColoursAllowed() { return ColourDisplayFlag() != 0; }

// Both brushes it can return belong to the system, so the caller must not delete them. Messages
// other than WM_CTLCOLORSTATIC leave the device context alone and just get the window brush.
INT_PTR DialogColours(HWND, UINT msg, WPARAM wParam, LPARAM lParam, bool windowBackground) {
  HDC dc = (HDC)wParam;
  HBRUSH windowBrush = GetSysColorBrush(COLOR_WINDOW);
  if (msg == WM_CTLCOLORSTATIC && GetDlgCtrlID((HWND)lParam) == IDC_PICK_TITLE) {
    // The title line is drawn opaquely, so its text box covers the line.
    SetBkMode(dc, OPAQUE);
    if (!DialogColoursAllowed()) {
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      return (INT_PTR)windowBrush;
    }
    SetTextColor(dc, kTitleTextColour);
    if (windowBackground) {
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      return (INT_PTR)windowBrush;
    }
    // The text background has to match the returned brush; otherwise the opaque text box would
    // show as a patch in the line.
    SetBkColor(dc, kWhite);
    return (INT_PTR)GetStockObject(WHITE_BRUSH);
  }
  if (msg == WM_CTLCOLORSTATIC) {
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  }
  return (INT_PTR)windowBrush;
}

void SetupPickerList(HWND list) {
  if (!list) return;
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
  // The list shares the shell's image list (LVS_SHAREIMAGELISTS in the
  // template), so destroying the list leaves the image list alone.
  if (HIMAGELIST small = GetSmallImageList()) ListView_SetImageList(list, small, LVSIL_SMALL);
  RECT rc;
  GetClientRect(list, &rc);
  LVCOLUMNW col = {};
  col.mask = LVCF_WIDTH;
  col.cx = (rc.right - rc.left) - kListColumnSlack;
  if (col.cx < 16) col.cx = 16;
  // A width above 0 means the column exists already, so a repeated call resizes it instead of
  // adding a second one.
  if (ListView_GetColumnWidth(list, 0) > 0) {
    ListView_SetColumnWidth(list, 0, col.cx);
  } else {
    ListView_InsertColumn(list, 0, &col);
  }
}

// Only the list's top edge is kept. In a client area of 240 by 268 with the list's top at 24, it
// becomes 240 - 4 = 236 wide and 268 - 2 - 24 = 242 high.
void FitPickerList(HWND dlg, HWND list) {
  if (!dlg || !list) return;
  RECT client, rc;
  GetClientRect(dlg, &client);
  GetWindowRect(list, &rc);
  // GetWindowRect answers in screen coordinates, while MoveWindow wants a child's place relative
  // to its parent.
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&rc), 2);
  int width = client.right - 2 * kListMargin;
  int height = client.bottom - kListMargin - rc.top;
  // A dialog that is still very small, or shrunk, leaves the list where it was.
  if (width < 32 || height < 32) return;
  MoveWindow(list, kListMargin, rc.top, width, height, TRUE);
  FitPickerColumn(list);
}

void FitPickerColumn(HWND list) {
  const int now = ListView_GetColumnWidth(list, 0);
  if (now <= 0) return;  // no column yet
  RECT inner;
  GetClientRect(list, &inner);
  int cx = (inner.right - inner.left) - kListColumnSlack;
  if (cx < 16) cx = 16;
  if (cx != now) ListView_SetColumnWidth(list, 0, cx);
}

int AddPickerRow(HWND list, const wchar_t* text, int image, LPARAM value) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  // The current count is the index one past the last row, so rows are appended in call order.
  item.iItem = ListView_GetItemCount(list);
  item.pszText = const_cast<wchar_t*>(text ? text : L"");
  item.iImage = image;
  item.lParam = value;
  return (int)SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
}

// *value is written only on success, so a caller's preset value survives a failed read.
bool PickerRowValue(HWND list, int row, LPARAM* value) {
  if (row < 0) return false;
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!SendMessageW(list, LVM_GETITEMW, 0, (LPARAM)&item)) return false;
  *value = item.lParam;
  return true;
}

bool PickerRowText(HWND list, int row, wchar_t* text, int capacity) {
  // The row is checked first because LVM_GETITEMTEXTW returns just a length, and 0 could mean
  // either an empty text or a missing row.
  if (row < 0 || row >= PickerRowCount(list) || capacity <= 0) return false;
  LVITEMW item = {};
  item.iSubItem = 0;
  item.pszText = text;
  item.cchTextMax = capacity;
  text[0] = 0;
  SendMessageW(list, LVM_GETITEMTEXTW, row, (LPARAM)&item);
  text[capacity - 1] = 0;
  return true;
}

int PickerSelectedRow(HWND list) { return ListView_GetNextItem(list, -1, LVNI_SELECTED); }

int PickerRowCount(HWND list) { return ListView_GetItemCount(list); }

void SelectPickerRow(HWND list, int row) {
  // The lower bound matters: the list view takes index -1 in a state change as all of its items.
  if (row < 0 || row >= PickerRowCount(list)) return;
  ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(list, row, FALSE);
}

int PickerTappedRow(HWND list, const NMHDR* hdr) {
  if (!hdr || hdr->hwndFrom != list || hdr->code != NM_CLICK) return -1;
  const NMITEMACTIVATE* act = reinterpret_cast<const NMITEMACTIVATE*>(hdr);
  if (act->iItem >= 0) return act->iItem;
  // Some list versions leave iItem unset on a click: find the row ourselves.
  LVHITTESTINFO hit = {};
  hit.pt = act->ptAction;
  int row = ListView_HitTest(list, &hit);
  // The hit must be on the item's icon or label; a tap on empty space gives -1 and chooses
  // nothing.
  return (row >= 0 && (hit.flags & LVHT_ONITEM)) ? row : -1;
}

// `choose` must end the dialog itself, as nothing here does so after calling it. FALSE is returned
// for shell and size messages so that default handling still runs.
INT_PTR HandlePickerMessage(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam, ShellActivateInfo* shell,
                            void (*choose)(HWND dlg, int row), int okRowWhenNone) {
  HWND list = GetDlgItem(dlg, IDC_PICK_LIST);
  switch (msg) {
    case WM_ACTIVATE:
    case WM_SETTINGCHANGE:
      if (shell) HandleShellMessage(dlg, msg, wParam, lParam, shell);
      return FALSE;  // the dialog manager still restores the focus
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return DialogColours(dlg, msg, wParam, lParam, false);
    case WM_SIZE:
      FitPickerList(dlg, list);
      return FALSE;
    case WM_NOTIFY: {
      int row = PickerTappedRow(list, reinterpret_cast<NMHDR*>(lParam));
      if (row < 0) return FALSE;
      NoteActivity();
      choose(dlg, row);
      return TRUE;
    }
    case WM_COMMAND:
      NoteActivity();
      switch (LOWORD(wParam)) {
        case IDOK: {
          int row = PickerSelectedRow(list);
          // Without a selection the fallback row stands in. If that is -1 too, OK acts like Cancel
          // and ends with 0.
          if (row < 0) row = okRowWhenNone;
          if (row < 0) {
            EndDialog(dlg, 0);
          } else {
            choose(dlg, row);
          }
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dlg, 0);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace sb
