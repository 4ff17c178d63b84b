// The document list's delete confirmation (template 557): a full-screen
// panel without a menu bar, yellow while the display has colours, over the
// main window. Modal; the user-interface thread only.
#pragma once

#include <windows.h>

namespace sb {

// Names the wallet of `path` when given ("Delete the wallet "Home"?").
// 1 for OK, 0 for Cancel or closing, -1 when the panel could not be shown
// (which the caller takes as Cancel).
INT_PTR RunConfirmPanel(HWND owner, const wchar_t* path = nullptr);

}  // namespace sb
