// The main window's children by their ids (app/messages.h): the navigation
// bar, the category tree, the card list and, in document-list mode, the
// document list; and the view mode they show. Lookups only: app/views.h
// changes the mode. Threads: the user-interface thread only.
#pragma once

#include <windows.h>

namespace sb {

HWND NavBarOf(HWND mainWindow);
HWND CategoryTreeOf(HWND mainWindow);
HWND CardListOf(HWND mainWindow);
HWND DocumentListOf(HWND mainWindow);  // null outside document-list mode

// Document-list mode exactly when the document list exists; the card view
// exactly when the card list is visible.
bool InDocumentListMode(HWND mainWindow);
bool InCardView(HWND mainWindow);

}  // namespace sb
