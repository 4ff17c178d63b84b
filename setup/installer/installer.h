// What the handheld's installer does around the hooks, on the emulated
// device (the device root of platform/device_paths.h).
//
// Install: loads the hook library from the package folder, calls
// Install_Init, copies the program, its resource library and the hook
// library into "\Program Files\Safebinder Max", places the sample wallet in
// the documents folder (never over an existing file), writes the installer's
// record and calls Install_Exit. The first step that fails stops the run:
// what it wrote is taken back (install_undo.h), the hooks' "File" value
// included, Install_Exit is not called and the exit is kInstallerFailed
// with the reason reported.
// Uninstall: loads the installed hook library, calls Uninstall_Init (a No
// stops everything), removes the program's files and the sample wallet if
// nobody changed it, calls Uninstall_Exit, then removes the hook library and
// the program folder if it is empty. A program file that cannot be removed
// stops the removal there with a message and kInstallerFailed: the keys and
// the record stay, so it can be run again. A wallet the user made is never
// removed. Messages for the person at the console go to `report`.
// Threads: the installer's thread, which must be able to show windows.
#pragma once

#include <string>

#include "setup/installer/report.h"

namespace sbinstall {

enum InstallerExit : int {
  kInstallerDone = 0,
  kInstallerFailed = 1,     // something could not be done; the report says what
  kInstallerCancelled = 2,  // the hooks (the user) stopped it
  kInstallerUsage = 3,
};

struct InstallerOptions {
  std::wstring packageFolder;  // where the program's files and the hook library are
  Report report;
};

std::wstring ProgramFolder();  // the host path of "\Program Files\Safebinder Max"

int RunInstall(const InstallerOptions& options);
int RunUninstall(const InstallerOptions& options);

}  // namespace sbinstall
