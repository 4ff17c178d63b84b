// The document list's delete confirmation (template 557): a full-screen
// panel without a menu bar, yellow while the display has colours, over the
// main window. Modal; the user-interface thread only.
#pragma once

#include <windows.h>

namespace sb {

// 1 for OK, 0 for Cancel or closing.
INT_PTR RunConfirmPanel(HWND owner);

}  // namespace sb
