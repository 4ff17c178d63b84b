#include "dialogs/icon_picker.h"

#include <commctrl.h>

#include "dialogs/dialog_common.h"
#include "dialogs/dialog_ids.h"
#include "res/resource.h"
#include "ui/resources.h"

namespace sb {

namespace {

// Icon n is named by resource string 12000 + n.
constexpr uint32_t kIconNameBase = 12000;

struct PickerState {
  uint32_t icon;
  ShellActivateInfo shell;
};

PickerState* StateOf(HWND dlg) { return reinterpret_cast<PickerState*>(GetWindowLongPtrW(dlg, DWLP_USER)); }

HWND ListOf(HWND dlg) { return GetDlgItem(dlg, IDC_PICK_LIST); }

void OnInit(HWND dlg, PickerState* state) {
  SetWindowLongPtrW(dlg, DWLP_USER, (LONG_PTR)state);
  InitShellActivateInfo(&state->shell);
  InitDeviceDialog(dlg, IDD_ICON_PICKER);
  AddPickerCancelBar(dlg);
  SetTitleLine(dlg, DialogText(IDS_ICON_PICKER_TITLE));
  HWND list = ListOf(dlg);
  FitPickerList(dlg, list);
  SetupPickerList(list);
  int start = 0;
  for (int row = 0; row < kNamedIconCount; ++row) {
    const uint32_t icon = (uint32_t)row + 1;
    AddPickerRow(list, DialogText(kIconNameBase + icon), (int)icon, row);
    if (icon == state->icon && start == 0) start = row;
  }
  FitPickerList(dlg, list);  // the column again, now that the scroll bar shows
  SelectPickerRow(list, start);
  SetFocus(list);
}

// A tapped or selected row chooses its icon; a row that cannot be read
// still ends with 1, the icon as it was.
void ChooseRow(HWND dlg, int row) {
  PickerState* state = StateOf(dlg);
  LPARAM value = 0;
  if (state && PickerRowValue(ListOf(dlg), row, &value) && value >= 0 && value < kNamedIconCount) {
    state->icon = (uint32_t)value + 1;
  }
  EndDialog(dlg, 1);
}

INT_PTR CALLBACK PickerProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    OnInit(dlg, reinterpret_cast<PickerState*>(lParam));
    return FALSE;  // the focus is on the list already
  }
  PickerState* state = StateOf(dlg);
  return HandlePickerMessage(dlg, msg, wParam, lParam, state ? &state->shell : nullptr, ChooseRow, -1);
}

}  // namespace

int IconPicker(HWND owner, uint32_t* icon) {
  if (!icon) return 0;
  PickerState state = {};
  state.icon = *icon;
  if (ResDialog(IDD_ICON_PICKER, owner, PickerProc, (LPARAM)&state) != 1) return 0;
  *icon = state.icon;
  return 1;
}

}  // namespace sb
