// The shell's process-wide state: the program's module, the main window, the
// flags read at start, the tool-tip copies, the phone library, the closing
// flag, the chosen document and the card window hook. One instance for the whole run; the
// main-window thread writes it, other threads only read the main window.
#pragma once

#include <windows.h>

#include "platform/phone.h"

namespace sb {

constexpr int kToolTipChars = 64;
constexpr int kChosenDocumentChars = 260;

struct AppState {
  HINSTANCE programInstance = nullptr;
  HWND mainWindow = nullptr;
  int hyperlinks = 1;                       // the "Hyperlinks" setting
  unsigned copiedValueSeconds = 30;         // the "CopiedValueSeconds" setting
  wchar_t tipNewCategory[kToolTipChars] = {};  // copy of string 104
  wchar_t tipNewCard[kToolTipChars] = {};      // copy of string 102
  HMODULE phoneLibrary = nullptr;
  PhoneMakeCallFn dialEntry = nullptr;
  int closing = 0;                          // the main window was asked to close
  // The path picked in the document list (or named for a new wallet) until
  // MSG_OPEN_DOCUMENT opens it.
  wchar_t chosenDocument[kChosenDocumentChars] = {};
  bool exitWhenShown = false;               // SAFEBINDER_EXIT_WHEN_SHOWN: close after the first paint
};

AppState& App();

// Dialing works exactly when both the phone library and its entry were found.
bool DialingAvailable();

// The card window, for the message loop and the close path. The card
// screens set it when they create the window and clear it when it goes;
// null while there is none.
void SetCardWindow(HWND cardWindow);
HWND CardWindow();

}  // namespace sb
