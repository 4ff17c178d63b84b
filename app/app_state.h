// The shell's own state in the run's context (app/app_context.h): the
// program's module, the main window, the flags read at start, the tool-tip
// copies, the phone library, the closing flag, the chosen document and the
// card window. The main-window thread writes it, other threads only read the
// main window.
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
  // The card window, for the message loop and the close path: the card
  // screens report it when they create the window and when it goes.
  HWND cardWindow = nullptr;
};

// Dialing works exactly when both the phone library and its entry were found.
bool DialingAvailable(const AppState& app);

// The card window while there is one, else null.
HWND CardWindow(const AppState& app);

}  // namespace sb
