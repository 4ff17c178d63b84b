/*
 * Keeps a journal of one install run and plays it backwards on failure. SaveRegistry has to run
 * first, since Undo decides from its flags which keys to delete and which to restore. MakeFolder,
 * CopyInto and Made then add to the lists, and the run ends with either Undo or Keep, both of
 * which empty them.
 */
#include "setup/installer/install_undo.h"

#include <windows.h>

#include "platform/owners.h"
#include "setup/program_names.h"

namespace sbinstall {
namespace {

using sbsetup::kFileValue;
using sbsetup::kMakerKey;
using sbsetup::kProgramKey;
constexpr wchar_t kAsideSuffix[] = L".sb-install-old";

bool KeyExists(const wchar_t* path) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  sb::RegKeyOwner key(opened);
  return true;
}

bool IsFolder(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  // A link to a folder does not count, so MakeFolder then tries to create the name, fails because
  // it is taken, and returns false.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::wstring Error() { return L" (error " + std::to_wstring(GetLastError()) + L")"; }

}  // namespace

void InstallUndo::SaveRegistry(const InstallRecord& previous) {
  previous_ = previous;
  makerKey_ = KeyExists(kMakerKey);
  programKey_ = KeyExists(kProgramKey);
  recordKey_ = KeyExists(kInstallRecordKey);
  HKEY opened = nullptr;
  if (!programKey_ || RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProgramKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) return;
  sb::RegKeyOwner key(opened);
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.get(), kFileValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return;
  file_.data.resize(size);
  if (RegQueryValueExW(key.get(), kFileValue, nullptr, &type, file_.data.data(), &size) != ERROR_SUCCESS) return;
  file_.data.resize(size);
  file_.type = type;
  file_.present = true;
}

bool InstallUndo::MakeFolder(const std::wstring& path) {
  if (IsFolder(path)) return true;
  if (!CreateDirectoryW(path.c_str(), nullptr)) return false;
  folders_.push_back(path);
  return true;
}

bool InstallUndo::CopyInto(const std::wstring& from, const std::wstring& to) {
  std::wstring aside;
  if (GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // For example, safebindermax.exe moves to safebindermax.exe.sb-install-old. The move has no
    // replace flag and fails while a file of that name exists, hence the deletion first.
    aside = to + kAsideSuffix;
    DeleteFileW(aside.c_str());  // left by a run that could not finish
    if (!MoveFileExW(to.c_str(), aside.c_str(), 0)) return false;
    // Noted before the copy, so that Undo can put the old file back even if the copy fails.
    replaced_.push_back({to, aside});
  }
  if (!CopyFileW(from.c_str(), to.c_str(), TRUE)) return false;
  if (aside.empty()) files_.push_back(to);
  return true;
}

void InstallUndo::Undo() {
  for (auto f = files_.rbegin(); f != files_.rend(); ++f)
    if (!DeleteFileW(f->c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
      report_(L"cannot remove " + *f + Error());
  for (auto r = replaced_.rbegin(); r != replaced_.rend(); ++r) {
    DeleteFileW(r->path.c_str());
    if (!MoveFileExW(r->aside.c_str(), r->path.c_str(), MOVEFILE_REPLACE_EXISTING))
      report_(L"cannot put back " + r->path + L": the earlier copy is " + r->aside + Error());
  }
  // An inner folder is noted after its parent, so going backwards removes it first.
  // RemoveDirectoryW leaves a folder that still holds something.
  for (auto d = folders_.rbegin(); d != folders_.rend(); ++d) RemoveDirectoryW(d->c_str());
  files_.clear();
  replaced_.clear();
  folders_.clear();

  if (!programKey_) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProgramKey);
  } else {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProgramKey, 0, KEY_SET_VALUE, &opened) == ERROR_SUCCESS) {
      sb::RegKeyOwner key(opened);
      // A program key that was there before stays, and a saved value goes back with its former
      // type and bytes.
      if (file_.present)
        RegSetValueExW(key.get(), kFileValue, 0, file_.type, file_.data.data(), static_cast<DWORD>(file_.data.size()));
      else
        RegDeleteValueW(key.get(), kFileValue);
    }
  }
  if (!makerKey_) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kMakerKey);  // only when nothing else is in it
  if (previous_.installed) {
    int keys = 0, values = 0;
    WriteInstallRecord(previous_, &keys, &values);
  } else if (!recordKey_) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kInstallRecordKey);
  }
}

void InstallUndo::Keep() {
  // After this the replaced files cannot be put back, so Keep belongs after the last step that may
  // fail.
  for (const Replaced& r : replaced_) DeleteFileW(r.aside.c_str());
  files_.clear();
  replaced_.clear();
  folders_.clear();
}

}  // namespace sbinstall
