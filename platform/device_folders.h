// The device root and the device's documents folder, found one way for every
// module: the device layer (platform/device_paths.h, which resolves device
// paths under them) and the install-hook library, which links nothing of the
// program and so takes this header alone. Both must agree: the installer
// places the sample wallet where the one finds the folder, and the hooks
// record its path where the other does.
//
// The root is the folder SAFEBINDER_DEVICE_ROOT names, else the Windows
// user's profile folder, else "C:\". The documents folder is the root's
// "My Documents" when SAFEBINDER_DEVICE_ROOT is set, else the shell's
// documents folder (CSIDL_PERSONAL), else the root's "My Documents" again.
// Neither ends in a backslash, except a folder that is a drive's top
// ("C:\").
// Both are read afresh at every call, so a test may change them.
//
// Header-only, on kernel32 and shell32 alone. Threads: any.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>

namespace sb {
namespace device_folders_detail {

inline std::wstring EnvValue(const wchar_t* name) {
  wchar_t buf[MAX_PATH + 1];
  const DWORD n = GetEnvironmentVariableW(name, buf, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return std::wstring();
  return std::wstring(buf, n);
}

// Trailing slashes go, but a drive's top keeps its backslash.
inline void TrimTrailingSlashes(std::wstring* s) {
  while (s->size() > 1 && (s->back() == L'\\' || s->back() == L'/') && !(s->size() == 3 && (*s)[1] == L':'))
    s->pop_back();
}

// "folder\name" with one backslash between, also for a drive's top.
inline std::wstring Beneath(std::wstring folder, const wchar_t* name) {
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder + L"\\" + name;
}

}  // namespace device_folders_detail

inline std::wstring DeviceRootSetting() {
  using namespace device_folders_detail;
  std::wstring root = EnvValue(L"SAFEBINDER_DEVICE_ROOT");
  if (root.empty()) {
    wchar_t buf[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, buf) == S_OK) root = buf;
  }
  if (root.empty()) root = L"C:\\";
  TrimTrailingSlashes(&root);
  return root;
}

inline std::wstring DocumentsFolderSetting() {
  using namespace device_folders_detail;
  if (!EnvValue(L"SAFEBINDER_DEVICE_ROOT").empty()) return Beneath(DeviceRootSetting(), L"My Documents");
  wchar_t buf[MAX_PATH];
  if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, buf) == S_OK) {
    std::wstring docs = buf;
    TrimTrailingSlashes(&docs);
    return docs;
  }
  return Beneath(DeviceRootSetting(), L"My Documents");
}

}  // namespace sb
