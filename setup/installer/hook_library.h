// The install-hook library as the installer uses it: loaded from a given
// file by name and its four hooks found by their exported names. Owns the
// module; unloading it (Unload or the destructor) makes the hooks invalid.
// Threads: the installer's thread.
#pragma once

#include <windows.h>

#include <string>

#include "setup/setup_hooks.h"
#include "ui/owners.h"

namespace sbinstall {

constexpr wchar_t kHookLibraryName[] = L"safebindermaxsetup.dll";

class HookLibrary {
 public:
  HookLibrary() = default;
  HookLibrary(const HookLibrary&) = delete;
  HookLibrary& operator=(const HookLibrary&) = delete;

  // Loads the library at `path` (its own folder is searched for what it
  // needs, the current folder is not). False, with `error` set, when it
  // cannot be loaded or lacks one of the hooks.
  bool Load(const std::wstring& path, std::wstring* error);
  void Unload();

  InstallInitFn installInit = nullptr;
  InstallExitFn installExit = nullptr;
  UninstallInitFn uninstallInit = nullptr;
  UninstallExitFn uninstallExit = nullptr;

 private:
  sb::ModuleOwner module_;
};

}  // namespace sbinstall
