// safebinder-install: installs the program onto the emulated device or
// removes it, calling the install hooks as the handheld's installer does.
//
//   safebinder-install install [--package FOLDER]
//   safebinder-install uninstall
//
// The package folder defaults to the folder of this program. The device is
// the one the program uses (SAFEBINDER_DEVICE_ROOT). Exit codes: 0 done,
// 1 failed, 2 cancelled, 3 wrong arguments.
#include <windows.h>

#include <cstdio>
#include <string>

#include "setup/installer/installer.h"

namespace {

void PrintLine(const std::wstring& line) {
  fwprintf(stderr, L"safebinder-install: %ls\n", line.c_str());
}

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return L".";
  std::wstring p(path, n);
  size_t slash = p.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : p.substr(0, slash);
}

int Usage() {
  fwprintf(stderr, L"usage: safebinder-install install [--package FOLDER]\n"
                   L"       safebinder-install uninstall\n");
  return sbinstall::kInstallerUsage;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  const std::wstring command = argv[1];
  sbinstall::InstallerOptions options;
  options.packageFolder = OwnFolder();
  options.report = PrintLine;
  for (int i = 2; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (command == L"install" && arg == L"--package" && i + 1 < argc) {
      options.packageFolder = argv[++i];
    } else {
      return Usage();
    }
  }
  while (options.packageFolder.size() > 1 &&
         (options.packageFolder.back() == L'\\' || options.packageFolder.back() == L'/'))
    options.packageFolder.pop_back();
  if (command == L"install") return sbinstall::RunInstall(options);
  if (command == L"uninstall") return sbinstall::RunUninstall(options);
  return Usage();
}
