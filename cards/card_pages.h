// The five pages of the card window and what they share: the page's menu bar
// (made when the page becomes active, destroyed when it stops), the Play
// sound button's state, and the commands of every page (find, find next,
// delete, beam, play sound, the six text commands, insert date and time).
//
// A page that copies its controls into the card model on PSN_KILLACTIVE or
// PSN_APPLY does so only while its page flag (the model's view.pageFilled)
// says it was filled in this opening of the window: the model may already
// hold the next card when an old page is left.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

namespace sb {

INT_PTR CALLBACK FieldsPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK NotesPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DisplayPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PicturePageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SoundPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// The fields page takes the model's card afresh (the window was reopened
// while it was the current page).
void RefreshFieldsPage(HWND page);

// Page activation: notes activity, replaces the page's menu bar with bar
// `menuBarId` (bitmap 137), enables Play sound exactly when the card has a
// sound and greys the buttons whose service is not installed. Returns the bar.
HWND CreatePageMenuBar(HWND page, UINT menuBarId);
void DestroyPageMenuBar(HWND page);

// The commands every page shares. `textBox` is the page's text box for the
// text commands (null on pages without one). True when the command was one
// of them.
bool HandleSharedCommand(HWND page, UINT command, HWND textBox);

// WM_INITMENUPOPUP: Find and Find next, Beam and Delete as their services
// allow; the text commands for `textBox` (all greyed when it is null or
// hidden).
void InitSharedMenu(HWND page, HMENU menu, HWND textBox);

// The handling every page shares for a dialog message it does not handle
// itself: activation and deactivation (with its menu bar), commands and menus.
INT_PTR SharedPageMessage(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, UINT menuBarId, HWND textBox);

// The date or the time of now, in the locale's short date format or its time
// format without seconds (at most 127 characters).
void NowText(bool time, wchar_t* out, int capacity);

}  // namespace sb
