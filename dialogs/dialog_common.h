// Pieces shared by the category dialog and its three pickers: the full-screen
// device look, the title line, and the one-column list of choices with the
// small icons where a single tap chooses a row.
//
// Nothing here owns a window; fonts and image lists are the shell's shared
// ones and are never deleted here. Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/shell.h"

namespace sb {

constexpr int kTitleLineFont = 7;  // the shared font of dialog title lines

// Makes the dialog a full-screen device dialog: OK button in the title bar,
// the program's title, an empty menu bar, white background. The window is
// marked with its template number, so tests can tell the dialogs apart.
void InitDeviceDialog(HWND dlg, UINT templateId);

// WM_ACTIVATE and WM_SETTINGCHANGE for the device shell: the input panel's
// state across activations, and a refit to the visible screen when the panel
// comes or goes. Returns true when the message was handled.
bool HandleShellMessage(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam, ShellActivateInfo* info);

// Gives the title line its text and font.
// A picker's menu bar: one Cancel button, the way back out without a choice.
void AddPickerCancelBar(HWND dlg);
void SetTitleLine(HWND dlg, const wchar_t* text);

// WM_CTLCOLORSTATIC and WM_CTLCOLORDLG of the four dialogs: the title line in
// dark blue on white (on the window colour when windowBackground is set),
// everything else on the window colour. Returns the brush to answer with.
INT_PTR DialogColours(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam, bool windowBackground);

// Whether dialogs may colour their texts now (the shell's colour flag).
bool DialogColoursAllowed();

// The list of choices: one column as wide as its client area minus 15
// pixels, the shared small image list, full-row selection.
void SetupPickerList(HWND list);
// Appends a row; returns its index, or -1.
int AddPickerRow(HWND list, const wchar_t* text, int image, LPARAM value);
// The row's item value; false when the row cannot be read.
bool PickerRowValue(HWND list, int row, LPARAM* value);
// The row's text, at most capacity - 1 characters; false when it cannot be read.
bool PickerRowText(HWND list, int row, wchar_t* text, int capacity);
int PickerSelectedRow(HWND list);  // -1 for none
int PickerRowCount(HWND list);
// Selects and focuses the row and scrolls it into view.
void SelectPickerRow(HWND list, int row);
// For WM_NOTIFY from the list: the row that a single tap landed on, or -1
// when the notification is no tap on a row.
int PickerTappedRow(HWND list, const NMHDR* hdr);

// Stretches the list from its own top to the dialog's bottom edge, across
// the dialog's width (less a small margin), after the dialog has its
// full-screen size, and keeps its column as wide as the list minus 15.
void FitPickerList(HWND dlg, HWND list);
// The column alone, set only when its width changes (a scroll bar came or
// went): a list whose rows changed but not its place.
void FitPickerColumn(HWND list);

// The messages the list pickers handle alike: shell changes, colours, sizing,
// taps on the list (IDC_PICK_LIST) and OK or Cancel. `choose` takes a row as
// the choice and ends the dialog; OK without a selection chooses
// `okRowWhenNone`, or ends with 0 when that is -1. `shell` may be null before
// WM_INITDIALOG, which stays the picker's own. Returns what the dialog
// procedure returns.
INT_PTR HandlePickerMessage(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam, ShellActivateInfo* shell,
                            void (*choose)(HWND dlg, int row), int okRowWhenNone);

// Resource string by number as a Win32 text (never null).
const wchar_t* DialogText(uint32_t id);

// Copies src into dst[capacity], cut to capacity - 1 characters.
void CopyText(wchar_t* dst, size_t capacity, const wchar_t* src);

}  // namespace sb
