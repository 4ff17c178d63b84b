// The wallet's custom card forms file, which lives in the program's folder.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <string>

namespace sb {

// The folder of the program file, with its trailing backslash.
std::wstring ProgramFolder();

// Unloads the custom card forms and, when the wallet's forms settings (the
// shell's copy) ask for them, loads the named file of the program's folder;
// a failure is shown (message 513 with the path) and returns 0.
int LoadWalletCustomForms(HWND mainWindow);

}  // namespace sb
