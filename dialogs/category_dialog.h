// The category dialog: name, icon, protection and default card type of a new
// or an existing category.
//
// Modal, full screen, template 519. It works on copies: the caller's values
// change only when the dialog ends with 1. It writes nothing to the wallet;
// the caller adds or updates the category with what it returns. While it
// runs it may show the icon picker, the template picker and the password
// prompt on top of itself, one at a time. Threads: the user-interface thread
// only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "dialogs/category_mode.h"

namespace sb {

class WalletDocument;

// name: kCategoryNameCapacity characters. wallet may be null (no password
// check is then possible, and the protected box cannot change while locked).
// Returns 1 when the user confirmed, with all four values updated; 0 when
// cancelled (an empty name in new mode counts as cancel), nothing changed.
int CategoryDialog(HWND owner, wchar_t* name, uint32_t* icon, uint32_t* isProtected,
                   uint32_t* cardTypeKey, WalletDocument* wallet, CategoryDialogMode mode);

}  // namespace sb
