// The main window's commands: one line per command id in a table
// (commands.cpp), each line naming its handler and the mode it works in. The
// main window's WM_COMMAND and WM_INITMENUPOPUP come here. Every command
// notes user activity first; a command of the other mode, or one that needs
// an open wallet when none is open, does nothing.
//
// Commands whose work belongs to other parts of the program (find, find
// next, options, about, beaming and receiving a card, and the card window of
// a new card) run their guard here and then that part's handler from the
// installed ShellExtensions (shell_extensions.h). While a command has no
// handler its menu items are greyed.
//
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

namespace sb {

// Runs the command `id` for the main window; false when no command has it.
bool HandleCommand(HWND hwnd, UINT id);

// Before a popup menu of the main window opens: Find next is enabled only
// while the search has results, Paste only while the clipboard holds a card,
// commands without a handler are greyed, and Exit is deleted when the
// "ExitButtonOff" setting is on (also from the menu's sub-menus).
void OnInitMenuPopup(HWND hwnd, HMENU menu);

// Whether a command's work is there to run now (its part's handler, a card on
// the clipboard for paste, search results for find next); menus grey the rest.
bool CommandAvailable(HWND mainWindow, UINT id);

}  // namespace sb
