// The shell's side of Find, Find next, Options and About: what the main
// window does around the search dialog and the options sheet (dialogs/).
// Installed as the ShellExtensions handlers of those commands, which run
// after the commands' guards (the password of a locked wallet for Find,
// Find next and Options; none for About). Threads: the user-interface thread.
#pragma once

#include <windows.h>

#include "app/shell_extensions.h"
#include "cards/card_host.h"

namespace sb {

struct AppContext;

// The search dialog over the main window; the chosen card becomes the
// current card and is viewed (MSG_OPEN_CARD, which the card window answers).
void FindFromMainWindow(HWND mainWindow);
// The next result of the last search, viewed the same way; nothing without one.
void FindNextFromMainWindow(HWND mainWindow);
// The options sheet from its Security page; afterwards the blocks are written
// back, the tree and list take a changed font, and the forms are loaded again.
void OptionsFromMainWindow(HWND mainWindow);
// The sheet's About and Web pages; the blocks are written back.
void AboutFromMainWindow(HWND mainWindow);

// Puts the four handlers and the search results' count and reset into `parts`.
void AddSearchAndOptions(ShellExtensions* parts);

// The card window's Find and Find next (40052, 40053): the search dialog over
// the card window, and the next result; the card window makes the card it
// gets its pending next card, so the current card is stored first. Both
// work on `context`'s search, which outlives the host.
void AddSearchToCardWindowHost(AppContext& context, CardWindowHost* host);

}  // namespace sb
