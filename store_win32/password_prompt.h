// The two password dialogs: the prompt that unlocks the open wallet or
// confirms its password (template 517, with a keypad, a 30-second countdown
// and the failed-password lockout), and the new-password dialog that takes a
// new password twice (template 515, 60-second countdown).
//
// Both are modal, full-screen device dialogs from the resource library, run
// on the main window's thread; their countdowns are window timers of the
// dialog (ids below), so a test can drive them by sending WM_TIMER. Only one
// prompt runs at a time.
//
// Passwords are at most kMaxPasswordLength characters. Every copy the
// dialogs make is wiped when it goes; the password handed back in `out`
// belongs to the caller, who wipes it with WipePassword after use. Passwords
// are never shown or written anywhere else.
#pragma once

#include <windows.h>

#include <string>

namespace sb {

class WalletDocument;

constexpr int kMaxPasswordLength = 24;

constexpr int PROMPT_UNLOCK = 1;   // unlock the locked wallet
constexpr int PROMPT_CONFIRM = 2;  // confirm the current password

constexpr UINT_PTR kPromptTimerId = 5501;
constexpr UINT_PTR kNewPasswordTimerId = 5502;
constexpr int kPromptSeconds = 31;       // the first tick shows 0:30
constexpr int kNewPasswordSeconds = 61;  // the first tick shows 1:00

// Asks for the wallet's password. 1 when a right password was entered: the
// document then holds its key and is unlocked, and `out` (may be null) holds
// the password. 0 when the document is missing or not open, the wallet is
// locked out (message 515 instead of the dialog), or the prompt was
// cancelled, timed out or ended in a lockout.
int PasswordPrompt(HWND owner, std::u16string* out, WalletDocument* doc, int mode);

// Takes a new password twice. 1 with the password in `out` (may be null);
// 0 when cancelled or timed out.
int NewPasswordDialog(HWND owner, std::u16string* out);

// Wipes and empties a password string.
void WipePassword(std::u16string* password);

}  // namespace sb
