/*
 * Edits a category's name, icon, protection flag and default card type in one modal dialog.
 * CategoryDialog copies the caller's values into a CategoryState, and the handlers reach it
 * through the pointer that OnInit stores in the window. The icon and template pickers change the
 * state at once, while the name, check box and card type are read from the controls in OnOk. The
 * caller's variables are written only when the dialog ends with 1, so cancelling discards the
 * edits. An unlock made through the password prompt acts on the wallet itself and is not undone by
 * a cancel.
 */
#include "dialogs/category_dialog.h"

#include <commctrl.h>

#include "dialogs/card_type_rows.h"
#include "dialogs/category_template_picker.h"
#include "dialogs/dialog_common.h"
#include "dialogs/dialog_ids.h"
#include "dialogs/icon_picker.h"
#include "platform/device_screen.h"
#include "res/resource.h"
#include "store/wallet_document.h"
#include "store_win32/password_prompt.h"
#include "ui/activity.h"
#include "ui/fonts.h"
#include "ui/resources.h"

namespace sb {

namespace {

constexpr COLORREF kProtectedTextColour = 0x0000FF;  // red
// Depths of 8 bits and below keep the normal text colour; 16 bits and up get the red.
constexpr int kProtectedColourMinBpp = 9;

// Holds both the start values and the working ones: OnOk needs startCardType to tell an untouched
// unlisted type from a new choice, and a failed unlock needs startProtected.
struct CategoryState {
  CategoryDialogMode mode;
  WalletDocument* wallet;
  wchar_t name[kCategoryNameCapacity];
  uint32_t icon;
  uint32_t startProtected;  // the box goes back to this when an unlock fails
  uint32_t isProtected;
  uint32_t startCardType;
  uint32_t cardType;
  bool cardTypeListed;   // the start key is one of the list's entries
  bool cardTypeChanged;  // the user (or a template) moved the selection
  ShellActivateInfo shell;
};

CategoryState* StateOf(HWND dlg) { return reinterpret_cast<CategoryState*>(GetWindowLongPtrW(dlg, DWLP_USER)); }

HWND TypeList(HWND dlg) { return GetDlgItem(dlg, IDC_CATEGORY_CARD_TYPE); }

// Gives the entry whose item data is key, or -1. Callers look up by key because an entry's
// position need not match the type table.
int TypeEntryOfKey(HWND combo, uint32_t key) {
  int count = (int)SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) {
    LRESULT data = SendMessageW(combo, CB_GETITEMDATA, i, 0);
    if (data != CB_ERR && (uint32_t)data == key) return i;
  }
  return -1;
}

void FillCardTypes(HWND dlg, CategoryState* state) {
  HWND combo = TypeList(dlg);
  CardTypeRow row = {};
  for (int i = 0, n = BuiltinTypeRowCount(); i < n; ++i) {
    if (!BuiltinTypeRow(i, &row)) continue;
    LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)row.name);
    // CB_ADDSTRING returns the entry's position, or a negative value on failure; a failed row has
    // no entry to hang the key on.
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, at, (LPARAM)row.key);
  }
  int entry = TypeEntryOfKey(combo, state->startCardType);
  state->cardTypeListed = entry >= 0;
  SendMessageW(combo, CB_SETCURSEL, entry >= 0 ? entry : 0, 0);
}

void OnInit(HWND dlg, CategoryState* state) {
  // Must come before the controls are filled: setting their text can send WM_COMMAND back here,
  // and OnCommand looks for the state.
  SetWindowLongPtrW(dlg, DWLP_USER, (LONG_PTR)state);
  InitShellActivateInfo(&state->shell);
  InitDeviceDialog(dlg, IDD_CATEGORY);
  const bool isNew = state->mode == CategoryDialogMode::kNew;
  SetTitleLine(dlg, DialogText(isNew ? IDS_TIP_NEW_CATEGORY : IDS_CATEGORY_EDIT_TITLE));
  SetDlgItemTextW(dlg, IDC_CATEGORY_TEMPLATES,
                  DialogText(isNew ? IDS_CATEGORY_TEMPLATES_NEW : IDS_CATEGORY_TEMPLATES_EDIT));
  // One less than the capacity, leaving room for the terminator. The limit applies to what the
  // user types, not to text set by the program.
  SendDlgItemMessageW(dlg, IDC_CATEGORY_NAME, EM_LIMITTEXT, kCategoryNameCapacity - 1, 0);
  SetDlgItemTextW(dlg, IDC_CATEGORY_NAME, state->name);
  CheckDlgButton(dlg, IDC_CATEGORY_PROTECTED, state->startProtected ? BST_CHECKED : BST_UNCHECKED);
  FillCardTypes(dlg, state);
  HWND edit = GetDlgItem(dlg, IDC_CATEGORY_NAME);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
}

// The icon button: a white box in a one-pixel black frame, the large icon
// just inside its top-left corner.
void DrawIconButton(CategoryState* state, const DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  RECT rc = item->rcItem;
  // Painted afresh on every draw, which also clears the old focus frame: DrawFocusRect works by
  // XOR, and a second one on the same pixels would erase it.
  FillRect(dc, &rc, (HBRUSH)GetStockObject(WHITE_BRUSH));
  FrameRect(dc, &rc, (HBRUSH)GetStockObject(BLACK_BRUSH));
  if (HIMAGELIST large = GetLargeImageList()) {
    ImageList_Draw(large, (int)state->icon, dc, rc.left + 1, rc.top + 1, ILD_TRANSPARENT);
  }
  if (item->itemState & ODS_FOCUS) {
    RECT focus = rc;
    // Keeps the focus frame inside the black border: a 40 by 40 button gets a 36 by 36 frame.
    InflateRect(&focus, -2, -2);
    DrawFocusRect(dc, &focus);
  }
}

void OnPickIcon(HWND dlg, CategoryState* state) {
  // The picker works on a copy, so a cancelled pick leaves the state's icon alone.
  uint32_t icon = state->icon;
  if (IconPicker(dlg, &icon) == 1) {
    state->icon = icon;
    InvalidateRect(GetDlgItem(dlg, IDC_CATEGORY_ICON), nullptr, TRUE);
  }
}

void OnPickTemplate(HWND dlg, CategoryState* state) {
  CategoryTemplateChoice choice = {};
  if (CategoryTemplatePicker(dlg, state->mode, &choice) != 1) return;
  CopyText(state->name, kCategoryNameCapacity, choice.name);
  SetDlgItemTextW(dlg, IDC_CATEGORY_NAME, state->name);
  // The name is replaced in both modes, but the icon only when the choice asks for it.
  if (choice.applyIcon) state->icon = choice.icon;
  if (state->mode == CategoryDialogMode::kNew) {
    HWND combo = TypeList(dlg);
    int entry = TypeEntryOfKey(combo, choice.cardType);
    if (entry >= 0) {
      SendMessageW(combo, CB_SETCURSEL, entry, 0);
      // CB_SETCURSEL sends no CBN_SELCHANGE, so the flag is set by hand; without it OnOk could
      // take the template's type for an untouched selection. When editing an existing category the
      // card type is left as it is.
      state->cardTypeChanged = true;
    }
  }
  InvalidateRect(GetDlgItem(dlg, IDC_CATEGORY_ICON), nullptr, TRUE);
}

// Protection may change on a locked wallet only after the password.
void OnProtectedClicked(HWND dlg, CategoryState* state) {
  // With no wallet, or an unlocked one, the click stands without a prompt.
  if (!state->wallet || !state->wallet->IsLocked()) return;
  if (PasswordPrompt(dlg, nullptr, state->wallet, PROMPT_UNLOCK) != 1) {
    // CheckDlgButton sends no BN_CLICKED, so putting the box back does not ask for the password
    // again.
    CheckDlgButton(dlg, IDC_CATEGORY_PROTECTED, state->startProtected ? BST_CHECKED : BST_UNCHECKED);
  }
}

void OnOk(HWND dlg, CategoryState* state) {
  wchar_t name[kCategoryNameCapacity] = {};
  GetDlgItemTextW(dlg, IDC_CATEGORY_NAME, name, kCategoryNameCapacity);
  if (name[0] == 0) {
    // An empty name keeps an edit open with a message, but ends a new category with 0, just like
    // Cancel.
    if (state->mode == CategoryDialogMode::kEdit) {
      ResMessageBox(dlg, IDS_ERR_CATEGORY_NAME, IDS_CAPTION_CATEGORY, MB_ICONINFORMATION);
      SetFocus(GetDlgItem(dlg, IDC_CATEGORY_NAME));
      return;
    }
    EndDialog(dlg, 0);
    return;
  }
  CopyText(state->name, kCategoryNameCapacity, name);
  state->isProtected = IsDlgButtonChecked(dlg, IDC_CATEGORY_PROTECTED) == BST_CHECKED ? 1 : 0;
  HWND combo = TypeList(dlg);
  LRESULT entry = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // A default type that the list does not offer (a custom type, say) stays
  // as it is unless the user picked another one.
  const bool keepUnlisted = state->startCardType != 0 && !state->cardTypeListed && !state->cardTypeChanged;
  // Suppose the start key is 9000 and not listed: the list shows its first entry, yet OK returns
  // 9000 unless the selection was changed. A start key of 0 is not kept this way, so the entry
  // shown becomes the type.
  if (entry != CB_ERR && !keepUnlisted) {
    LRESULT key = SendMessageW(combo, CB_GETITEMDATA, entry, 0);
    if (key != CB_ERR) state->cardType = (uint32_t)key;
  }
  EndDialog(dlg, 1);
}

void OnCommand(HWND dlg, WPARAM wParam) {
  CategoryState* state = StateOf(dlg);
  if (!state) return;
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  // The dialog manager turns Enter and Esc into IDOK and IDCANCEL, so those two need no
  // notification code. The other controls can send several codes under one id and are filtered.
  switch (id) {
    case IDOK: OnOk(dlg, state); break;
    case IDCANCEL: EndDialog(dlg, 0); break;
    case IDC_CATEGORY_ICON: if (code == BN_CLICKED) OnPickIcon(dlg, state); break;
    case IDC_CATEGORY_TEMPLATES: if (code == BN_CLICKED) OnPickTemplate(dlg, state); break;
    case IDC_CATEGORY_PROTECTED: if (code == BN_CLICKED) OnProtectedClicked(dlg, state); break;
    case IDC_CATEGORY_CARD_TYPE: if (code == CBN_SELCHANGE) state->cardTypeChanged = true; break;
  }
}

INT_PTR OnCtlColour(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR brush = DialogColours(dlg, msg, wParam, lParam, true);
  // A check box asks for its colours with WM_CTLCOLORSTATIC, like a label, so the control id picks
  // it out. The red is set after DialogColours so that it has the last word on the text colour.
  if (msg == WM_CTLCOLORSTATIC && GetDlgCtrlID((HWND)lParam) == IDC_CATEGORY_PROTECTED &&
      DialogColoursAllowed() && DeviceBitsPerPixel() >= kProtectedColourMinBpp) {
    SetTextColor((HDC)wParam, kProtectedTextColour);
  }
  return brush;
}

INT_PTR CALLBACK CategoryProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      OnInit(dlg, reinterpret_cast<CategoryState*>(lParam));
      return FALSE;  // the focus is on the name already
    case WM_ACTIVATE:
    case WM_SETTINGCHANGE: {
      CategoryState* state = StateOf(dlg);
      if (state) HandleShellMessage(dlg, msg, wParam, lParam, &state->shell);
      return FALSE;  // the dialog manager still restores the focus
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return OnCtlColour(dlg, msg, wParam, lParam);
    case WM_DRAWITEM: {
      const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      CategoryState* state = StateOf(dlg);
      if (!state || item->CtlID != IDC_CATEGORY_ICON) return FALSE;
      DrawIconButton(state, item);
      return TRUE;
    }
    case WM_COMMAND:
      // Noted before the command runs, since a command may open another modal dialog and return
      // much later.
      NoteActivity();
      OnCommand(dlg, wParam);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

int CategoryDialog(HWND owner, wchar_t* name, uint32_t* icon, uint32_t* isProtected,
                   uint32_t* cardTypeKey, WalletDocument* wallet, CategoryDialogMode mode) {
  if (!name || !icon || !isProtected || !cardTypeKey) return 0;
  CategoryState state = {};
  state.mode = mode;
  state.wallet = wallet;
  // The caller's name buffer must hold kCategoryNameCapacity characters, because the result is
  // copied back with that limit.
  CopyText(state.name, kCategoryNameCapacity, name);
  state.icon = *icon;
  // Reduced to 0 or 1, so any nonzero flag checks the box, and the caller gets back 0 or 1.
  state.startProtected = *isProtected ? 1 : 0;
  state.isProtected = state.startProtected;
  state.startCardType = *cardTypeKey;
  state.cardType = *cardTypeKey;
  if (ResDialog(IDD_CATEGORY, owner, CategoryProc, (LPARAM)&state) != 1) return 0;
  CopyText(name, kCategoryNameCapacity, state.name);
  *icon = state.icon;
  *isProtected = state.isProtected;
  *cardTypeKey = state.cardType;
  return 1;
}

}  // namespace sb
