// The current selection of the main window, kept in the run's context: the category and the card the
// commands work on, with their tree items, and the card's index in the card
// list. The tree, the list, the category menu and the commands set it;
// entering wallet mode clears it. Zero (null) everywhere means none.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>

namespace sb {

struct Selection {
  uint32_t categoryId = 0;
  HTREEITEM categoryItem = nullptr;
  uint32_t cardId = 0;
  HTREEITEM cardItem = nullptr;
  int cardIndex = 0;  // position in the card list
};

// The selection of `mainWindow` (kept in its context, app/app_context.h).
Selection& CurrentSelection(HWND mainWindow);
void ClearSelection(HWND mainWindow);

}  // namespace sb
