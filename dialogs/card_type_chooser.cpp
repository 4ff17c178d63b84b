/*
 * Runs a modal list from which the user picks a card type. CardTypeChooser puts a copy of the
 * caller's key in a ChooserState on its stack and passes it to the dialog, where OnInit stores the
 * pointer, fills the list and selects the starting row. ChooseRow writes the picked key to that
 * state and ends the dialog with 1, and only then is the caller's key overwritten. Rows are
 * identified by the key stored with them, not by their position.
 */
#include "dialogs/card_type_chooser.h"

#include <commctrl.h>

#include <string>

#include "dialogs/card_type_rows.h"
#include "dialogs/dialog_common.h"
#include "dialogs/dialog_ids.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "res/resource.h"
#include "store/export_text.h"
#include "ui/resources.h"

namespace sb {

namespace {

// Lives on the stack of CardTypeChooser, which outlasts the modal dialog; key holds the starting
// choice first and the result later.
struct ChooserState {
  uint32_t key;
  const wchar_t* categoryName;
  ShellActivateInfo shell;
};

ChooserState* StateOf(HWND dlg) { return reinterpret_cast<ChooserState*>(GetWindowLongPtrW(dlg, DWLP_USER)); }

HWND ListOf(HWND dlg) { return GetDlgItem(dlg, IDC_PICK_LIST); }

void FillList(HWND list) {
  CardTypeRow row = {};
  for (int i = 0, n = BuiltinTypeRowCount(); i < n; ++i) {
    // An entry that cannot be read is skipped, so later rows sit higher than their table index;
    // the key stored with the row still identifies it.
    if (BuiltinTypeRow(i, &row)) AddPickerRow(list, row.name, row.icon, (LPARAM)row.key);
  }
  for (int i = 0, n = CustomTypeRowCount(); i < n; ++i) {
    if (CustomTypeRow(i, &row)) AddPickerRow(list, row.name, row.icon, (LPARAM)row.key);
  }
}

int RowOfKey(HWND list, uint32_t key) {
  for (int row = 0, n = PickerRowCount(list); row < n; ++row) {
    LPARAM value = 0;
    if (PickerRowValue(list, row, &value) && (uint32_t)value == key) return row;
  }
  return -1;
}

void OnInit(HWND dlg, ChooserState* state) {
  // Stored before the setup below, so that messages sent during it find the state through StateOf.
  SetWindowLongPtrW(dlg, DWLP_USER, (LONG_PTR)state);
  InitShellActivateInfo(&state->shell);
  InitDeviceDialog(dlg, IDD_CARD_TYPE_CHOOSER);
  AddPickerCancelBar(dlg);
  const std::u16string name = state->categoryName ? U(state->categoryName) : u"";
  SetTitleLine(dlg, ToW(FormatText(ResText(IDS_CARD_TYPE_TITLE), {name})).c_str());
  SetDlgItemTextW(dlg, IDC_CARD_TYPE_PROMPT, DialogText(IDS_CARD_TYPE_PROMPT));
  HWND list = ListOf(dlg);
  FitPickerList(dlg, list);
  SetupPickerList(list);
  FillList(list);
  FitPickerList(dlg, list);  // the column again, now that the scroll bar shows
  // Key 0 means no choice yet and starts at row 0. An unlisted key gives -1, which the next line
  // also turns into row 0.
  int start = state->key != 0 ? RowOfKey(list, state->key) : 0;
  SelectPickerRow(list, start < 0 ? 0 : start);
  SetFocus(list);
}

// The row's key is the choice; a row that cannot be read gives the
// fallback key.
void ChooseRow(HWND dlg, int row) {
  ChooserState* state = StateOf(dlg);
  LPARAM value = 0;
  if (state) {
    state->key = PickerRowValue(ListOf(dlg), row, &value) ? (uint32_t)value : kFallbackCardTypeKey;
  }
  EndDialog(dlg, 1);
}

INT_PTR CALLBACK ChooserProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    OnInit(dlg, reinterpret_cast<ChooserState*>(lParam));
    return FALSE;  // the focus is on the list already
  }
  // Null for messages that arrive before WM_INITDIALOG, such as WM_SETFONT.
  ChooserState* state = StateOf(dlg);
  return HandlePickerMessage(dlg, msg, wParam, lParam, state ? &state->shell : nullptr, ChooseRow, 0);
}

}  // namespace

int CardTypeChooser(HWND owner, uint32_t* cardTypeKey, const wchar_t* categoryName) {
  if (!cardTypeKey) return 0;
  ChooserState state = {};
  state.key = *cardTypeKey;
  state.categoryName = categoryName ? categoryName : L"";
  if (ResDialog(IDD_CARD_TYPE_CHOOSER, owner, ChooserProc, (LPARAM)&state) != 1) return 0;
  *cardTypeKey = state.key;
  return 1;
}

}  // namespace sb
