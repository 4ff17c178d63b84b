/*
 * Stores the wallet path under local machine and takes the product's registry keys away again. Key
 * holds each opened or created handle for the functions below it. Removal works upward under each
 * root, the product's tree first and then the maker's key; a failure under one root does not stop
 * the work on the next.
 */
#include "setup/program_keys.h"

#include <windows.h>

#include "platform/device_folders.h"
#include "platform/owners.h"
#include "setup/program_names.h"

namespace sbsetup {
namespace {

constexpr DWORD kSubkeyNameChars = 128;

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

// Deletes the product's key (with anything beneath it, as the device's
// registry does) and then the maker's key if that was its last product.
void RemoveProductUnder(HKEY root) {
  bool makerEmpty = false;
  {
    Key maker;
    if (!maker.Open(root, kMakerKey, KEY_READ | KEY_WRITE | DELETE)) return;
    // If the product's key survives this call, the enumeration below finds it and the maker's key
    // stays.
    RegDeleteTreeW(maker.get(), kProductName);
    wchar_t name[kSubkeyNameChars];
    DWORD chars = kSubkeyNameChars;
    // Only a definite end of the list at index 0 counts as empty; other errors keep the key.
    // Values directly in the maker's key are not looked at.
    makerEmpty = RegEnumKeyExW(maker.get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr) ==
                 ERROR_NO_MORE_ITEMS;
  }
  if (!makerEmpty) return;
  Key software;
  if (software.Open(root, kSoftwareKey, KEY_WRITE | DELETE)) RegDeleteKeyW(software.get(), kMakerName);
}

}  // namespace

std::wstring DocumentsFolder() { return sb::DocumentsFolderSetting(); }

void WriteFileSetting(const std::wstring& walletPath) {
  Key key;
  if (!key.Create(HKEY_LOCAL_MACHINE, kProgramKey, KEY_READ | KEY_WRITE)) return;
  // The size is in bytes and includes the terminator: a path of 10 units gives 2 * (10 + 1) = 22.
  const DWORD bytes = static_cast<DWORD>(2 * (walletPath.size() + 1));
  RegSetValueExW(key.get(), kFileValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(walletPath.c_str()), bytes);
}

void RemoveProgramKeys() {
  RemoveProductUnder(HKEY_LOCAL_MACHINE);
  RemoveProductUnder(HKEY_CURRENT_USER);
  Key apps;
  if (apps.Open(HKEY_LOCAL_MACHINE, kAppsKey, KEY_READ | KEY_WRITE | DELETE))
    RegDeleteTreeW(apps.get(), kInstallRecordName);
}

}  // namespace sbsetup
