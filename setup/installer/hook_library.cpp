/*
 * Binds the hook library at run time: Load maps the module and looks up the four hooks, and Unload
 * drops them. The object holds either all four hooks or none.
 */
#include "setup/installer/hook_library.h"

namespace sbinstall {
namespace {

template <typename Fn>
bool Find(HMODULE module, const char* name, Fn* out, std::wstring* error) {
  *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  if (*out) return true;
  *error = L"the hook library has no " + std::wstring(name, name + strlen(name));
  return false;
}

}  // namespace

bool HookLibrary::Load(const std::wstring& path, std::wstring* error) {
  Unload();
  module_.reset(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!module_) {
    *error = L"cannot load the hook library " + path + L" (error " + std::to_wstring(GetLastError()) + L")";
    return false;
  }
  HMODULE m = module_.get();
  // The chain stops at the first missing hook, so the error names that one; the hooks already
  // found are cleared again by Unload.
  bool ok = Find(m, kInstallInitName, &installInit, error) && Find(m, kInstallExitName, &installExit, error) &&
            Find(m, kUninstallInitName, &uninstallInit, error) && Find(m, kUninstallExitName, &uninstallExit, error);
  if (!ok) Unload();
  return ok;
}

void HookLibrary::Unload() {
  // The pointers lead into the module's code, so they are cleared with it.
  installInit = nullptr;
  installExit = nullptr;
  uninstallInit = nullptr;
  uninstallExit = nullptr;
  module_.reset();
}

}  // namespace sbinstall
