// One value of the card viewer on the clipboard ("Copy value"), taken away
// again after a while.
//
// CopyValueToClipboard puts the text on the clipboard, marked for clipboard
// monitors, the history and the cloud clipboard to leave alone, and starts a
// thread timer of `seconds` (0: none) after which the clipboard is emptied,
// but only while it still holds this copy (its sequence number is the one
// the copy left): anything copied since, here or by another program, stays.
// ClearCopiedValue does the same at once; the shell calls it at exit. A
// second copy replaces the first and its timer. The card clipboard
// (store_win32/clipboard.h) is a separate thing and is not touched.
//
// Results: false when the clipboard could not be opened or set (nothing is
// left half-made). Threads: the user-interface thread only (the timer
// arrives through its message loop).
#pragma once

#include <windows.h>

namespace sb {

constexpr unsigned kDefaultCopiedValueSeconds = 30;

bool CopyValueToClipboard(HWND owner, const wchar_t* text, unsigned seconds);
void ClearCopiedValue();
// Whether a copied value is still waiting to be cleared (for tests).
bool CopiedValuePending();

}  // namespace sb
