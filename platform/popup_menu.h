// Tracking pop-up menus through one seam, so UI tests can choose an item.
//
// TrackPopup behaves as TrackPopupMenuEx: with TPM_RETURNCMD it returns the
// chosen command (0 for none); without it the command arrives at owner as
// WM_COMMAND (posted) and the result is nonzero when one was chosen. A test
// chooser replaces the menu loop: it gets the menu (already initialised by
// the caller) and returns the command to choose, or 0 to dismiss. The
// program's menu bars and context menus all track through here.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <functional>

namespace sb {

// With `exclude` (screen coordinates) the menu keeps off that rectangle, as
// TrackPopupMenuEx's rcExclude: the item a menu is about stays in sight.
UINT TrackPopup(HMENU menu, UINT flags, int x, int y, HWND owner, const RECT* exclude = nullptr);

using PopupChooser = std::function<UINT(HMENU menu, POINT at)>;
void SetPopupChooserForTesting(PopupChooser chooser);  // empty restores the real menus

}  // namespace sb
