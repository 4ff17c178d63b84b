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
  module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module_) {
    *error = L"cannot load the hook library " + path + L" (error " + std::to_wstring(GetLastError()) + L")";
    return false;
  }
  bool ok = Find(module_, kInstallInitName, &installInit, error) &&
            Find(module_, kInstallExitName, &installExit, error) &&
            Find(module_, kUninstallInitName, &uninstallInit, error) &&
            Find(module_, kUninstallExitName, &uninstallExit, error);
  if (!ok) Unload();
  return ok;
}

void HookLibrary::Unload() {
  installInit = nullptr;
  installExit = nullptr;
  uninstallInit = nullptr;
  uninstallExit = nullptr;
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
}

}  // namespace sbinstall
