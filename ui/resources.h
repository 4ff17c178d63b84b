// Access to the resource library safebindermaxres.dll: binding it by name,
// texts, message boxes and modal dialogs by number.
//
// The library is bound once at start (BindResourceLibrary) and held until the
// message loop has ended (ReleaseResourceLibrary). While it is bound,
// sb::ResText (res/res_text.h) reads the library's strings too, so portable
// code and the shell show the same texts. A number the library lacks gives
// the empty text. Threads: bind and release on the user-interface thread
// before and after the others run; ResString may be read from any thread.
#pragma once

#include <windows.h>

namespace sb {

// The built-in message for a missing library: it cannot come from the library.
extern const wchar_t kNoResourceLibraryText[];
extern const wchar_t kNoResourceLibraryCaption[];

// Loads "safebindermaxres" (the platform adds ".dll"). False when missing.
bool BindResourceLibrary();
void ReleaseResourceLibrary();
HINSTANCE ResourceInstance();  // null while unbound

// For tests that run the shell inside another program: use an already
// loaded module (not released by ReleaseResourceLibrary), or null to forget.
void SetResourceInstanceForTesting(HINSTANCE module);

// A read-only pointer into the library, NUL-terminated; "" when missing.
const wchar_t* ResString(UINT id);

// MessageBoxW with texts by number; style as MessageBoxW. Returns the button.
int ResMessageBox(HWND owner, UINT textId, UINT captionId, UINT style);

// The same with the text formatted: the format string by number, the
// arguments as for _snwprintf. The result is cut at 1024 characters.
int ResMessageBoxFormat(HWND owner, UINT textId, UINT captionId, UINT style, ...);

// Runs dialog template `templateId` (resource type 5) of the library as a
// modal dialog; the library is the dialog's instance. Returns the end code,
// or -1 when the template is missing.
INT_PTR ResDialog(UINT templateId, HWND owner, DLGPROC proc, LPARAM param = 0);

}  // namespace sb
