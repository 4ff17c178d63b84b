// The shell's side of beaming: the beam-card command sends the current card,
// the receive-card command takes one into the current category (the shell's
// guards, an open wallet and the category's password, come first) and shows
// it selected in the tree or the list. AddBeaming puts both handlers into a
// ShellExtensions record. Threads: the user-interface thread.
#pragma once

#include "app/shell_extensions.h"

namespace sb {

void AddBeaming(ShellExtensions* parts);

// The handlers themselves (the main window as owner).
void BeamCurrentCard(HWND mainWindow);
void ReceiveIntoCurrentCategory(HWND mainWindow);

}  // namespace sb
