// The main window's views: the document list, the category view, the card
// view of one category, and the document chosen in the list until it is
// opened. This file alone shows and hides the views for a mode and makes the
// menu bar that goes with it; the main window (app/main_window.h) creates
// the children and calls here, as the commands and the wallet's opening do.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include "app/main_children.h"
#include "store/records.h"

namespace sb {

enum class MainView { kDocumentList, kCategories, kCards };

// Shows and hides the navigation bar, the tree and the list for a mode (the
// document list itself comes and goes as a window).
void ShowViews(HWND mainWindow, MainView view);

// Document-list mode: the list (made anew) over the banner, its menu bar, no
// OK button. select: the path of a document to select (the wallet just
// closed), or null for the first. Returns the list; null when it cannot be
// made.
HWND ShowDocumentList(HWND mainWindow, const wchar_t* select = nullptr);
void LeaveDocumentList(HWND mainWindow);
// Fits the document list to the window (no list: nothing).
void LayoutDocumentList(HWND mainWindow);

// Category view: the document list left when it is there, the title back to
// "Categories" when asked, the card list hidden, the tree shown, the menu bar
// made anew and the focus on the tree.
void ShowCategoryView(HWND mainWindow, bool resetTitle = false);

// The card view of `category`: it becomes the selection, its cards fill the
// list, and the list shows with its menu bar and the focus.
void ShowCardView(HWND mainWindow, const CategoryRecord& category);

// (Re)creates the menu bar for the current view.
void CreateMainMenuBar(HWND mainWindow);

}  // namespace sb
