// The card types as rows of the dialogs' lists: the 43 built-in types, then
// the loaded custom forms, each with its key, name and icon.
// Threads: the user-interface thread only.
#pragma once

#include <cstdint>

namespace sb {

struct CardTypeRow {
  uint32_t key;
  const wchar_t* name;  // lives as long as the table (or the loaded forms)
  int icon;
};

int BuiltinTypeRowCount();  // 43
bool BuiltinTypeRow(int index, CardTypeRow* row);
int CustomTypeRowCount();  // the loaded custom forms
bool CustomTypeRow(int index, CardTypeRow* row);

}  // namespace sb
