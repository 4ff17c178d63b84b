// The category template picker: fills the category dialog from one of 50
// predefined categories (a name and an icon, plus a card type value).
//
// Modal, full screen, template 534. The caller owns the choice record; it
// is written only when the picker ends with 1. Threads: the user-interface
// thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "dialogs/category_mode.h"

namespace sb {

struct CategoryTemplate {
  uint32_t nameId;    // resource string of the name
  uint32_t icon;      // icon number
  uint32_t cardType;  // matches no built-in card type key
};

constexpr int kCategoryTemplateCount = 50;

// Row 0..49 of the fixed table; null outside it.
const CategoryTemplate* CategoryTemplateAt(int row);

struct CategoryTemplateChoice {
  wchar_t name[64];
  uint32_t icon;
  uint32_t cardType;
  bool applyIcon;
};

// Returns 1 with the choice filled in, 0 when nothing was chosen. The
// apply-icon box starts set in new mode and clear in edit mode.
int CategoryTemplatePicker(HWND owner, CategoryDialogMode mode, CategoryTemplateChoice* choice);

}  // namespace sb
