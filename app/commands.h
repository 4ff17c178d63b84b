// The main window's commands: one line per command id in a table
// (commands.cpp). The main window's WM_COMMAND and WM_INITMENUPOPUP come here.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

namespace sb {

// Runs the command `id` for the main window; false when no command has it.
bool HandleCommand(HWND hwnd, UINT id);

// Before a popup menu of the main window opens: adjusts its items.
void OnInitMenuPopup(HWND hwnd, HMENU menu);

}  // namespace sb
