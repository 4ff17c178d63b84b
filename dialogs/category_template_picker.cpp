#include "dialogs/category_template_picker.h"

#include <commctrl.h>

#include "dialogs/dialog_common.h"
#include "dialogs/dialog_ids.h"
#include "res/resource.h"
#include "ui/resources.h"

namespace sb {

namespace {

// The predefined categories, in the order the picker lists them: name
// string, icon, card type value. Only the row named by string 11040 carries
// a card type value; it matches no built-in key, so it never moves the card
// type list.
constexpr CategoryTemplate kTemplates[kCategoryTemplateCount] = {
    {11000, 87, 0},  {11001, 21, 0},  {11002, 11, 0},  {11003, 22, 0},  {11004, 59, 0},
    {11005, 30, 0},  {11006, 45, 0},  {11007, 45, 0},  {11008, 100, 0}, {11009, 111, 0},
    {11010, 68, 0},  {11011, 73, 0},  {11012, 88, 0},  {11013, 11, 0},  {11014, 48, 0},
    {11015, 88, 0},  {11016, 113, 0}, {11017, 7, 0},   {11018, 67, 0},  {11019, 83, 0},
    {11020, 9, 0},   {11021, 77, 0},  {11022, 96, 0},  {11023, 86, 0},  {11024, 57, 0},
    {11025, 11, 0},  {11026, 100, 0}, {11027, 113, 0}, {11028, 45, 0},  {11029, 4, 0},
    {11030, 11, 0},  {11031, 69, 0},  {11032, 3, 0},   {11033, 50, 0},  {11034, 3, 0},
    {11035, 18, 0},  {11036, 85, 0},  {11037, 81, 0},  {11038, 88, 0},  {11039, 107, 0},
    {11040, 0, 31},  {11041, 112, 0}, {11043, 1, 0},   {11044, 1, 0},   {11045, 113, 0},
    {11046, 22, 0},  {11047, 45, 0},  {11048, 64, 0},  {11049, 1, 0},   {11050, 46, 0},
};

struct PickerState {
  CategoryDialogMode mode;
  CategoryTemplateChoice chosen;
  ShellActivateInfo shell;
};

PickerState* StateOf(HWND dlg) { return reinterpret_cast<PickerState*>(GetWindowLongPtrW(dlg, DWLP_USER)); }

HWND ListOf(HWND dlg) { return GetDlgItem(dlg, IDC_PICK_LIST); }

void OnInit(HWND dlg, PickerState* state) {
  SetWindowLongPtrW(dlg, DWLP_USER, (LONG_PTR)state);
  InitShellActivateInfo(&state->shell);
  InitDeviceDialog(dlg, IDD_CATEGORY_TEMPLATE_PICKER);
  AddPickerCancelBar(dlg);
  SetTitleLine(dlg, DialogText(IDS_TEMPLATE_PICKER_TITLE));
  CheckDlgButton(dlg, IDC_TEMPLATE_APPLY_ICON,
                 state->mode == CategoryDialogMode::kNew ? BST_CHECKED : BST_UNCHECKED);
  HWND list = ListOf(dlg);
  FitPickerList(dlg, list);
  SetupPickerList(list);
  for (int row = 0; row < kCategoryTemplateCount; ++row) {
    AddPickerRow(list, DialogText(kTemplates[row].nameId), (int)kTemplates[row].icon, row);
  }
  FitPickerList(dlg, list);  // the column again, now that the scroll bar shows
}

// Takes the row as the choice and ends with 1; a row that cannot be read
// ends with 0, as if nothing had been chosen.
void ChooseRow(HWND dlg, int row) {
  PickerState* state = StateOf(dlg);
  HWND list = ListOf(dlg);
  LPARAM value = 0;
  CategoryTemplateChoice choice = {};
  if (!state || !PickerRowText(list, row, choice.name, kCategoryNameCapacity) ||
      !PickerRowValue(list, row, &value) || !CategoryTemplateAt((int)value)) {
    EndDialog(dlg, 0);
    return;
  }
  const CategoryTemplate* t = CategoryTemplateAt((int)value);
  choice.icon = t->icon;
  choice.cardType = t->cardType;
  choice.applyIcon = IsDlgButtonChecked(dlg, IDC_TEMPLATE_APPLY_ICON) == BST_CHECKED;
  state->chosen = choice;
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

const CategoryTemplate* CategoryTemplateAt(int row) {
  return (row >= 0 && row < kCategoryTemplateCount) ? &kTemplates[row] : nullptr;
}

int CategoryTemplatePicker(HWND owner, CategoryDialogMode mode, CategoryTemplateChoice* choice) {
  PickerState state = {};
  state.mode = mode;
  if (ResDialog(IDD_CATEGORY_TEMPLATE_PICKER, owner, PickerProc, (LPARAM)&state) != 1) return 0;
  if (choice) *choice = state.chosen;
  return 1;
}

}  // namespace sb
