/*
 * Forwards the dialogs' requests to the shell, the resource library and the store, so that dialog
 * code need not call those directly. Most functions are a single call; the type row functions also
 * turn a table entry into a CardTypeRow, and the wallet functions add a null check.
 */
#include "dialogs/app_link.h"

#include "app/activity.h"
#include "app/fonts.h"
#include "app/resources.h"
#include "platform/device_screen.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "store/card_types.h"
#include "store/custom_forms.h"
#include "store/wallet_document.h"
#include "store/win/password_prompt.h"

namespace sb {

HFONT DialogFont(int index) { return GetAppFont(index); }
HIMAGELIST DialogSmallImageList() { return GetSmallImageList(); }
HIMAGELIST DialogLargeImageList() { return GetLargeImageList(); }
bool ColourDisplayOn() { return ColourDisplayFlag() != 0; }
int DialogDisplayBitsPerPixel() { return DeviceBitsPerPixel(); }

INT_PTR RunDialog(UINT templateId, HWND owner, DLGPROC proc, LPARAM param) {
  return ResDialog(templateId, owner, proc, param);
}

int ShowMessage(HWND owner, UINT text, UINT caption, UINT style) {
  return ResMessageBox(owner, text, caption, style);
}

void NoteDialogActivity() { NoteActivity(); }

int BuiltinTypeRowCount() { return (int)sb::BuiltinCardTypeCount(); }

// A negative index is refused before the cast, which would turn -1 into 4294967295. On false the
// row is left untouched.
bool BuiltinTypeRow(int index, CardTypeRow* row) {
  const CardType* type = index >= 0 ? sb::BuiltinCardTypeAt((uint32_t)index) : nullptr;
  if (!type || !row) return false;
  row->key = type->key;
  row->name = W(ResText(type->name));
  row->icon = (int)type->icon;
  return true;
}

int CustomTypeRowCount() { return (int)CustomFormCount(); }

bool CustomTypeRow(int index, CardTypeRow* row) {
  const CustomCardType* form = index >= 0 ? CustomFormByIndex((uint32_t)index) : nullptr;
  if (!form || !row) return false;
  row->key = form->key;
  row->name = W(form->name);
  row->icon = (int)form->icon;
  return true;
}

// A missing wallet counts as not locked, yet UnlockWallet returns false for it, so false there
// does not prove that a prompt was shown.
bool WalletIsLocked(WalletDocument* wallet) { return wallet && wallet->IsLocked(); }

bool UnlockWallet(HWND owner, WalletDocument* wallet) {
  if (!wallet) return false;
  // Only a result of 1 means unlocked; every other result becomes false.
  return PasswordPrompt(owner, nullptr, wallet, PROMPT_UNLOCK) == 1;
}

}  // namespace sb
