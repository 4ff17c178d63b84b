// The main window, class "SafebinderMax.Core": the hub of the program. Its
// procedure is a switch of one handler per message; commands go to the
// command table (commands.cpp), the views (document list, categories,
// cards) are app/views.h's. The window creates and owns its children
// (navigation bar, category tree, card list, document list) and its menu
// bar.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include "app/app_context.h"
#include "app/app_state.h"
#include "app/confirm_panel.h"
#include "app/forms_file.h"
#include "app/views.h"

namespace sb {

// Registers the class and creates the window with its children, shows the
// first-run messages when the settings were never saved, and makes the menu
// bar. The window keeps `context` (which must outlive it) in its state and
// makes itself the wallet's notify window. Null when the class or the window
// cannot be made.
HWND CreateMainWindow(HINSTANCE instance, AppContext* context);

// The views, the children and the custom forms file: app/views.h,
// app/main_children.h and app/forms_file.h (included here for the shell's
// callers and tests).

}  // namespace sb
