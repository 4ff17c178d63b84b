/*
 * Turns entries of the built-in card type table and of the loaded custom forms into rows for the
 * dialogs' lists.
 */
#include "dialogs/card_type_rows.h"

#include "platform/wide.h"
#include "res/res_text.h"
#include "store/card_types.h"
#include "store/custom_forms.h"

namespace sb {

int BuiltinTypeRowCount() { return (int)BuiltinCardTypeCount(); }

// Negative indexes are refused before the unsigned cast. When it returns false, the row keeps its
// old contents, so callers must test the result.
bool BuiltinTypeRow(int index, CardTypeRow* row) {
  const CardType* type = index >= 0 ? BuiltinCardTypeAt((uint32_t)index) : nullptr;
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

}  // namespace sb
