// The card type chooser: the card type of a new card, from the 43 built-in
// types in table order followed by the loaded custom card types.
//
// Modal, full screen, template 522. Threads: the user-interface thread only
// (it reads the process-wide custom forms list).
#pragma once

#include <windows.h>

#include <cstdint>

namespace sb {

// The key a row falls back to when it cannot be read.
constexpr uint32_t kFallbackCardTypeKey = 512;

// Opens on the row of *cardTypeKey (the first row for 0 or a key not
// listed), titled with the category's name. Returns 1 with *cardTypeKey set
// to the chosen key, 0 when cancelled with it unchanged.
int CardTypeChooser(HWND owner, uint32_t* cardTypeKey, const wchar_t* categoryName);

}  // namespace sb
