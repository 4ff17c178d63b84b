// Scrolling for the device's full-screen dialogs while the input panel
// covers part of them.
//
// A dialog made for the whole screen loses its lower part when the panel
// comes up and the dialog is fitted above it. The shell makes such a dialog
// scroll: while its controls reach below its client area it shows a vertical
// scroll bar that a stylus can drag or tap, and the control with the focus is
// kept in view (Tab on the panel moves through every field). When the dialog
// fits again, it goes back to the top and the bar goes.
//
// The shell calls these for the dialogs it fits (shell.h): dialogs of class
// "#32770" other than property sheets, whose pages lay themselves out.
// State lives with the window (a subclass of its own, removed when the window
// goes). Threads: the user-interface thread only.
#pragma once

#include <windows.h>

namespace sb {

// Makes hwnd scroll as above; false for a window that cannot (not a plain
// dialog). Idempotent.
bool EnableDialogScrolling(HWND hwnd);

// Back to the top, before the shell resizes the dialog.
void ResetDialogScroll(HWND hwnd);

// After a resize or a focus change: the scroll bar as the content needs, the
// focused control in view.
void UpdateDialogScroll(HWND hwnd);

// How far the content is scrolled up, in pixels (0 for other windows).
int DialogScrollOffset(HWND hwnd);

// Places a property sheet's page (a plain dialog inside the sheet) at
// `place`, in the sheet's coordinates, and makes it scroll like a dialog
// while its controls reach below it (the sheet fitted above the input panel).
void PlaceScrollingPage(HWND page, const RECT& place);

}  // namespace sb
