// The icon picker: one of the 117 named icons (icon numbers 1 to 117).
//
// Modal, full screen, template 536. Also used by the card window's display
// page. Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sb {

constexpr int kNamedIconCount = 117;

// Opens on the given icon's row, selected; for 0 or any number outside
// 1..117 it opens at the first row with no row selected, so OK alone chooses
// nothing. Returns 1 with *icon set to the chosen icon, 0 when cancelled
// (or OK with nothing chosen) with *icon unchanged.
int IconPicker(HWND owner, uint32_t* icon);

}  // namespace sb
