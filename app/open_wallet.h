// Opening a wallet for the shell: Open on the one WalletDocument with every
// OpenResult answered (messages owned by the main window, the document list
// on failure, the "File" setting cleared only for an empty path or a refused
// password). Threads: the user-interface thread.
#pragma once

#include <windows.h>

namespace sb {

// Returns 1 when the wallet is open (MSG_WALLET_OPENED has been posted).
int OpenWallet(HWND mainWindow, const wchar_t* path, const wchar_t* password);

// The unlock prompt used for a wallet that asks for its password at open:
// returns 1 when the right password was given (the document is then
// unlocked). PasswordPrompt in unlock mode unless a test sets another; null
// restores it.
using UnlockPromptFn = int (*)(HWND owner);
void SetUnlockPrompt(UnlockPromptFn prompt);

}  // namespace sb
