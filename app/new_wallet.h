// A new wallet, made from document-list mode: the save-file dialog for its
// name, the new password, the wallet itself, and the four default categories
// when the user wants them (protected or not, as the user answers).
//
// The file of the chosen name, if there is one, is deleted only once the new
// password has been given, so cancelling at any step leaves it as it was.
// Threads: the user-interface thread.
#pragma once

#include <windows.h>

#include <string>

namespace sb {

// The save dialog's name made usable: a leading double backslash loses its
// first backslash, a name that ends in "." gets the wallet extension (string
// 107). Empty when the result would not fit 260 characters.
std::wstring AdjustWalletName(const std::wstring& chosen);

// Runs the whole new-wallet command. 1 when the wallet was created, opened
// and shown; 0 when cancelled or failed (the document list is shown again).
int NewWallet(HWND mainWindow);

}  // namespace sb
