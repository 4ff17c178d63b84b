// Starting the device's programs.
//
// The program starts "iexplore.exe", "tmail.exe", "pmail.exe", "Pword.exe"
// and "PegHelp.exe" by name with a command line, as on the device. Here each
// maps to the desktop's nearest equivalent:
//   iexplore.exe URL           -> the URL through ShellExecuteW (http, https
//                                 and ftp only; a bare "www.x" gets http://)
//   tmail.exe / pmail.exe -to "ADDR" -> mailto:ADDR through ShellExecuteW
//   Pword.exe PATH             -> the text file in notepad.exe
//   PegHelp.exe FILE.htm       -> the help file (beside the program, or a
//                                 device path) through ShellExecuteW
// Anything else, or a command line that does not fit its program (another
// URL scheme, quotes or control characters in an address or path), is
// refused: LaunchProgram returns false and starts nothing. Device paths are
// resolved with device_paths.h. Tests replace the whole launcher with a
// recorder. Threads: any; set the test launcher before other threads start.
#pragma once

#include <string>

namespace sb {

class Launcher {
 public:
  virtual ~Launcher() = default;
  virtual bool Launch(const std::wstring& program, const std::wstring& commandLine) = 0;
};

// Starts a program by its device name; true when something was started (or,
// under a test launcher, whatever the launcher answers).
bool LaunchProgram(const wchar_t* program, const wchar_t* commandLine);

// The launcher in use; null restores the desktop one. Not owned.
void SetLauncherForTesting(Launcher* launcher);

// What the desktop launcher would do, without doing it.
struct LaunchTarget {
  enum Kind { None, ShellOpen, Notepad } kind = None;
  std::wstring target;  // the URL, mailto: address or file path
};
LaunchTarget MapLaunch(const std::wstring& program, const std::wstring& commandLine);

}  // namespace sb
