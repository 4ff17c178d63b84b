// The export command's Win32 side: the save-file dialog, the name rules, the
// messages and the offer to open the text in the device's word processor.
// The text itself and the file are store/export_text.h's: the existing file
// of the chosen name is replaced only once the whole text is written.
//
// Also here: the save-file dialog that the export and the new-wallet command
// share, behind a seam so tests can answer it.
//
// Threads: the main window's thread.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <string>

#include "store/export_text.h"

namespace sb {

class WalletDocument;

constexpr int kSaveNameChars = 260;

// Runs the device's save-file dialog on `ofn` (platform/file_dialog.h,
// rooted in the documents folder) unless a test has put its own in. True
// with the full path in ofn->lpstrFile.
bool ShowSaveFileDialog(OPENFILENAMEW* ofn);
using SaveFileDialogFn = bool (*)(OPENFILENAMEW* ofn);
void SetSaveFileDialogForTesting(SaveFileDialogFn dialog);  // null: the real one

// The device's own short and long date formats (the user's locale, through
// GetDateFormatW), which the export command gives the export in place of
// the built-in English (United States) ones. locale: the locale to use
// (tests pick one); LOCALE_USER_DEFAULT for the device's.
DateFormats DeviceDateFormats(LCID locale = LOCALE_USER_DEFAULT);

// A save-dialog filter "description\0pattern\0\0" from two resource strings.
std::wstring SaveDialogFilter(UINT descriptionId, UINT patternId);

// Asks for a file name (filter strings 25020 and 25021, extension "txt",
// asking before a file is replaced), exports the wallet to it and offers to
// open it (question 352, then "Pword.exe" with the path). Messages 505 (the
// existing file cannot be replaced), 507 (the file cannot be written), 600
// (no categories), 518 (protected cards without the key). 1 when the file
// was written, 0 otherwise (also when the dialog is cancelled).
int ExportWallet(HWND owner, WalletDocument& doc);

}  // namespace sb
