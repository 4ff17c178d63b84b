#include "setup/program_keys.h"

#include <windows.h>
#include <shlobj.h>

#include "platform/owners.h"

namespace sbsetup {
namespace {

constexpr int kDocumentsFolderId = 5;  // the shell's special folder for documents
constexpr DWORD kSubkeyNameChars = 128;

// Key paths are relative to their root: the desktop registry refuses a
// leading backslash (ERROR_BAD_PATHNAME), where the device's accepts one.
constexpr wchar_t kProgramKey[] = L"Software\\Halcyon Forge, Inc.\\Safebinder Max";
constexpr wchar_t kSoftware[] = L"Software";
constexpr wchar_t kMakerKey[] = L"Software\\Halcyon Forge, Inc.";
constexpr wchar_t kMakerName[] = L"Halcyon Forge, Inc.";
constexpr wchar_t kProductName[] = L"Safebinder Max";
constexpr wchar_t kAppsKey[] = L"Software\\Apps";
constexpr wchar_t kInstallRecordName[] = L"Halcyon Forge, Inc. Safebinder Max";

class Key {
 public:
  bool Open(HKEY root, const wchar_t* path, REGSAM access) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, path, 0, access, &h) != ERROR_SUCCESS) return false;
    key_.reset(h);
    return true;
  }
  bool Create(HKEY root, const wchar_t* path, REGSAM access) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, access, nullptr, &h, nullptr) != ERROR_SUCCESS) return false;
    key_.reset(h);
    return true;
  }
  HKEY get() const { return key_.get(); }

 private:
  sb::RegKeyOwner key_;
};

// Owns a shell item list.
class ItemList {
 public:
  ~ItemList() { if (p_) CoTaskMemFree(p_); }
  PIDLIST_ABSOLUTE* out() { return &p_; }
  PCIDLIST_ABSOLUTE get() const { return p_; }

 private:
  PIDLIST_ABSOLUTE p_ = nullptr;
};

std::wstring EnvValue(const wchar_t* name) {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetEnvironmentVariableW(name, buf, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return std::wstring();
  return std::wstring(buf, n);
}

void TrimTrailingSlashes(std::wstring* s) {
  while (s->size() > 1 && (s->back() == L'\\' || s->back() == L'/') && !(s->size() == 3 && (*s)[1] == L':'))
    s->pop_back();
}

std::wstring SpecialFolder(int id) {
  ItemList items;
  if (SHGetSpecialFolderLocation(nullptr, id, items.out()) != S_OK) return std::wstring();
  wchar_t path[MAX_PATH] = {};
  if (!SHGetPathFromIDListW(items.get(), path)) return std::wstring();
  return path;
}

// Deletes the product's key (with anything beneath it, as the device's
// registry does) and then the maker's key if that was its last product.
void RemoveProductUnder(HKEY root) {
  bool makerEmpty = false;
  {
    Key maker;
    if (!maker.Open(root, kMakerKey, KEY_READ | KEY_WRITE | DELETE)) return;
    RegDeleteTreeW(maker.get(), kProductName);
    wchar_t name[kSubkeyNameChars];
    DWORD chars = kSubkeyNameChars;
    makerEmpty = RegEnumKeyExW(maker.get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr) ==
                 ERROR_NO_MORE_ITEMS;
  }
  if (!makerEmpty) return;
  Key software;
  if (software.Open(root, kSoftware, KEY_WRITE | DELETE)) RegDeleteKeyW(software.get(), kMakerName);
}

}  // namespace

std::wstring DocumentsFolder() {
  std::wstring root = EnvValue(L"SAFEBINDER_DEVICE_ROOT");
  if (!root.empty()) {
    TrimTrailingSlashes(&root);
    if (!root.empty() && root.back() == L'\\') root.pop_back();
    return root + L"\\My Documents";
  }
  std::wstring docs = SpecialFolder(kDocumentsFolderId);
  TrimTrailingSlashes(&docs);
  return docs;
}

void WriteFileSetting(const std::wstring& walletPath) {
  Key key;
  if (!key.Create(HKEY_LOCAL_MACHINE, kProgramKey, KEY_READ | KEY_WRITE)) return;
  const DWORD bytes = static_cast<DWORD>(2 * (walletPath.size() + 1));
  RegSetValueExW(key.get(), L"File", 0, REG_SZ, reinterpret_cast<const BYTE*>(walletPath.c_str()), bytes);
}

void RemoveProgramKeys() {
  RemoveProductUnder(HKEY_LOCAL_MACHINE);
  RemoveProductUnder(HKEY_CURRENT_USER);
  Key apps;
  if (apps.Open(HKEY_LOCAL_MACHINE, kAppsKey, KEY_READ | KEY_WRITE | DELETE))
    RegDeleteTreeW(apps.get(), kInstallRecordName);
}

}  // namespace sbsetup
