// The setup-library interface of the device installer, as this library
// exports it (safebindermaxsetup.def keeps the names undecorated).
//
// The installer loads the library from the installation package and calls
// the four hooks on its own thread: Install_Init before it copies files,
// Install_Exit after, Uninstall_Init before it removes them and
// Uninstall_Exit after. The hooks are plain C functions with the C calling
// convention, as the installer declares them. Every path is a UTF-16 string.
// No hook reports a failure: a missing window, mutex, documents folder or
// key skips that step; only Uninstall_Init can stop a removal (the user's No).
// Install_Init, and Uninstall_Init after a Yes, ask a running copy of the
// program to close and give it a moment: it holds its files and writes its
// keys as it ends.
#pragma once

#include <windows.h>

extern "C" {

// Results, with the values the installer gives them.
enum InstallInitResult : int {
  INSTALL_INIT_CONTINUE = 0,
  INSTALL_INIT_CANCEL = 1,
};
enum InstallExitResult : int {
  INSTALL_EXIT_DONE = 0,
  INSTALL_EXIT_UNINSTALL = 1,
};
enum UninstallInitResult : int {
  UNINSTALL_INIT_CONTINUE = 0,
  UNINSTALL_INIT_CANCEL = 1,
};
enum UninstallExitResult : int {
  UNINSTALL_EXIT_DONE = 0,
};

// The hooks' types, for an installer that finds them with GetProcAddress.
typedef InstallInitResult(__cdecl* InstallInitFn)(HWND parent, BOOL firstCall, BOOL previouslyInstalled,
                                                  const wchar_t* installDir);
typedef InstallExitResult(__cdecl* InstallExitFn)(HWND parent, const wchar_t* installDir, WORD failedDirs,
                                                  WORD failedFiles, WORD failedRegKeys, WORD failedRegValues,
                                                  WORD failedShortcuts);
typedef UninstallInitResult(__cdecl* UninstallInitFn)(HWND parent, const wchar_t* installDir);
typedef UninstallExitResult(__cdecl* UninstallExitFn)(HWND parent);

}  // extern "C"

// The names the installer looks up.
constexpr char kInstallInitName[] = "Install_Init";
constexpr char kInstallExitName[] = "Install_Exit";
constexpr char kUninstallInitName[] = "Uninstall_Init";
constexpr char kUninstallExitName[] = "Uninstall_Exit";
