// The main window, class "SafebinderMax.Core": the hub of the program. Its
// procedure is a switch of one handler per message; commands go to the
// command table (commands.cpp). It is in document-list
// mode exactly when the document list exists, in card view exactly when the
// card list is visible. The window owns its children (navigation bar,
// category tree, card list, document list) and its menu bar.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <string>

#include "app/app_state.h"
#include "app/confirm_panel.h"

namespace sb {

constexpr wchar_t kMainWindowClass[] = L"SafebinderMax.Core";

// Registers the class and creates the window with its children, shows the
// first-run messages when the settings were never saved, and makes the menu
// bar. Null when the class or the window cannot be made.
HWND CreateMainWindow(HINSTANCE instance);

// The view mode. main_window.cpp alone shows and hides the views for a
// mode: document-list mode (ShowDocumentList), the category view
// (ShowCategoryView) and the card view of one category (from the category
// menu).
// select: the path of a document to select (the wallet just closed), or
// null for the first.
HWND ShowDocumentList(HWND mainWindow, const wchar_t* select = nullptr);
void LeaveDocumentList(HWND mainWindow);
bool InDocumentListMode(HWND mainWindow);
bool InCardView(HWND mainWindow);
HWND DocumentListOf(HWND mainWindow);

// Category view: the document list left when it is there, the title back to
// "Categories" when asked, the card list hidden, the tree shown, the menu bar
// made anew and the focus on the tree.
void ShowCategoryView(HWND mainWindow, bool resetTitle = false);

// The document list's delete confirmation: app/confirm_panel.h.

// The folder of the program file, with its trailing backslash.
std::wstring ProgramFolder();

// Unloads the custom card forms and, when the wallet's forms settings (the
// shell's copy) ask for them, loads the named file of the program's folder;
// a failure is shown (message 513 with the path) and returns 0.
int LoadWalletCustomForms(HWND mainWindow);

// (Re)creates the menu bar for the current view.
void CreateMainMenuBar(HWND mainWindow);

// The children, for the other shell parts and tests.
HWND NavBarOf(HWND mainWindow);
HWND CategoryTreeOf(HWND mainWindow);
HWND CardListOf(HWND mainWindow);

// The path picked in the document list (or named for a new wallet) until it
// is opened.
wchar_t* ChosenDocument();

// When set (test and benchmark runs only), the window asks to close right
// after its first paint: SAFEBINDER_EXIT_WHEN_SHOWN=1.
void SetExitWhenShown(bool on);

}  // namespace sb
