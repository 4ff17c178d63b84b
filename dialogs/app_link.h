// The few services of the shell and the store that the category dialog and
// the pickers use, behind one small seam: the shared fonts and image lists,
// the colour flag, modal dialogs and message boxes from the resource library,
// noting user activity, the card type tables and the wallet's lock.
// app_link.cpp forwards each to its owner.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>

namespace sb {

constexpr int kTitleLineFont = 7;  // the shell's font for dialog title lines

HFONT DialogFont(int index);              // shared; never deleted by the caller
HIMAGELIST DialogSmallImageList();        // 16-pixel icons, shared
HIMAGELIST DialogLargeImageList();        // 32-pixel icons, shared
bool ColourDisplayOn();                   // dialogs may colour texts and backgrounds
int DialogDisplayBitsPerPixel();          // the device display's depth
INT_PTR RunDialog(UINT templateId, HWND owner, DLGPROC proc, LPARAM param);
int ShowMessage(HWND owner, UINT text, UINT caption, UINT style);
void NoteDialogActivity();

// One row of a card type list: its key, name and icon.
struct CardTypeRow {
  uint32_t key;
  const wchar_t* name;  // lives as long as the table (or the loaded forms)
  int icon;
};
int BuiltinTypeRowCount();                    // 43
bool BuiltinTypeRow(int index, CardTypeRow* row);
int CustomTypeRowCount();                     // the loaded custom forms
bool CustomTypeRow(int index, CardTypeRow* row);

class WalletDocument;
bool WalletIsLocked(WalletDocument* wallet);
// The password prompt in unlock mode; true when the wallet was unlocked.
bool UnlockWallet(HWND owner, WalletDocument* wallet);

}  // namespace sb
