// The library entry and the four hooks the device installer calls.
#include "setup/setup_hooks.h"

#include <string>

#include "platform/owners.h"
#include "setup/device_shape.h"
#include "setup/program_keys.h"
#include "setup/setup_resource.h"
#include "setup/setup_text.h"
#include "setup/welcome_dialog.h"

namespace sbsetup {
namespace {

// Names shared with the program: its single-instance mutex and the class of
// its main window.
constexpr wchar_t kProgramMutex[] = L"SafebinderMax.Mtx";
constexpr wchar_t kProgramWindowClass[] = L"SafebinderMax.Core";
constexpr DWORD kCloseWaitMs = 1500;

using Handle = sb::HandleOwner;

// Asks a running copy of the program to close; true when one was asked. The
// mutex is only a probe here, as in the program: it is never waited on.
bool CloseRunningProgram() {
  Handle mutex(CreateMutexW(nullptr, TRUE, kProgramMutex));
  if (!mutex.get()) return false;
  HWND main = FindWindowW(kProgramWindowClass, nullptr);
  if (main) PostMessageW(main, WM_CLOSE, 0, 0);
  ReleaseMutex(mutex.get());
  return main != nullptr;
}

void RecordSampleWallet() {
  std::wstring docs = DocumentsFolder();
  if (docs.empty()) return;  // no documents folder: nothing to record
  WriteFileSetting(docs + L"\\" + kSampleWalletName);
}

}  // namespace
}  // namespace sbsetup

using namespace sbsetup;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    SetLibraryInstance(instance);
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH && !reserved) {
    // Unloaded by FreeLibrary: the chrome's classes must not outlive the code.
    UnregisterChromeClasses();
  }
  return TRUE;
}

extern "C" {

__declspec(dllexport) InstallInitResult __cdecl Install_Init(HWND, BOOL, BOOL, const wchar_t*) {
  CloseRunningProgram();
  Sleep(kCloseWaitMs);
  ShowWelcomeDialog();
  RecordSampleWallet();
  return INSTALL_INIT_CONTINUE;
}

__declspec(dllexport) InstallExitResult __cdecl Install_Exit(HWND parent, const wchar_t*, WORD, WORD, WORD, WORD,
                                                             WORD) {
  DeviceMessageBox(parent, LoadText(IDS_SETUP_INSTALLED, kFirstBuffer),
                   LoadText(IDS_SETUP_INSTALLED_CAPTION, kSecondBuffer), MB_OK | MB_ICONINFORMATION);
  return INSTALL_EXIT_DONE;
}

__declspec(dllexport) UninstallInitResult __cdecl Uninstall_Init(HWND parent, const wchar_t*) {
  int answer = DeviceMessageBox(parent, LoadText(IDS_SETUP_CONFIRM_REMOVE, kFirstBuffer),
                                LoadText(IDS_SETUP_UNINSTALLER, kSecondBuffer), MB_YESNO | MB_ICONQUESTION);
  if (answer != IDYES) return UNINSTALL_INIT_CANCEL;
  // A copy still running holds its files and would write its keys again as
  // it ends, after the removal: it is asked to close first, as for an install.
  if (CloseRunningProgram()) Sleep(kCloseWaitMs);
  return UNINSTALL_INIT_CONTINUE;
}

__declspec(dllexport) UninstallExitResult __cdecl Uninstall_Exit(HWND parent) {
  DeviceMessageBox(parent, LoadText(IDS_SETUP_REMOVED, kFirstBuffer), LoadText(IDS_SETUP_UNINSTALLER, kSecondBuffer),
                   MB_OK | MB_ICONEXCLAMATION);
  RemoveProgramKeys();
  return UNINSTALL_EXIT_DONE;
}

}  // extern "C"
