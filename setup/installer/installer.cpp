#include "setup/installer/installer.h"

#include <windows.h>

#include <cstring>

#include "platform/device_paths.h"
#include "platform/owners.h"
#include "platform/wide.h"
#include "setup/installer/hook_library.h"
#include "setup/installer/install_record.h"
#include "setup/installer/installer_window.h"
#include "setup/installer/package_settings.h"
#include "setup/installer/sample_wallet.h"
#include "store/wallet_document.h"

namespace sbinstall {
namespace {

constexpr wchar_t kProgramFilesDevicePath[] = L"\\Program Files";
constexpr wchar_t kProgramFolderDevicePath[] = L"\\Program Files\\Safebinder Max";
constexpr wchar_t kSampleWalletName[] = L"SampleWallet.wal";
constexpr wchar_t kJournalSuffix[] = L"-journal";
// The program's files; the hook library goes with them.
const wchar_t* const kProgramFiles[] = {L"safebindermax.exe", L"safebindermaxres.dll"};

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsPlainFile(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

bool HasDigest(const std::wstring& path, const uint8_t digest[16]) {
  uint8_t now[16];
  return sb::FileDigest(sb::ToU(path), now) == 1 && std::memcmp(now, digest, 16) == 0;
}

// Whether two paths name one file (through links, case or spelling alike).
bool SameFile(const std::wstring& a, const std::wstring& b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  auto info = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION* out) {
    HANDLE f = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    sb::HandleOwner owner(f);
    return GetFileInformationByHandle(f, out) != 0;
  };
  return info(a, &ia) && info(b, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool MakeFolder(const std::wstring& path) {
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

WORD Count(int n) { return static_cast<WORD>(n > 0xFFFF ? 0xFFFF : n); }

std::wstring SamplePath() {
  std::wstring docs = sb::DocumentsFolder();
  return docs.empty() ? docs : docs + L"\\" + kSampleWalletName;
}

// A file the installer placed; a missing one is already gone.
bool RemovePlacedFile(const std::wstring& path, const Report& report) {
  if (!Exists(path)) return true;
  if (IsPlainFile(path) && DeleteFileW(path.c_str())) return true;
  report(L"cannot remove " + path + L" (error " + std::to_wstring(GetLastError()) + L")");
  return false;
}

// The sample goes only when it is still as the installer placed it and no
// program has it open (an open wallet has its journal beside it).
void RemoveSample(const InstallRecord& record, const Report& report) {
  std::wstring sample = SamplePath();
  if (!record.hasSample || sample.empty() || !Exists(sample)) return;
  if (!Exists(sample + kJournalSuffix) && IsPlainFile(sample) && HasDigest(sample, record.sampleDigest)) {
    RemovePlacedFile(sample, report);
    return;
  }
  report(L"keeping " + sample + L": it has changed since it was installed");
}

// Places the sample wallet unless a file of that name is there: a sample
// placed earlier and still unchanged stays the installer's, anything else
// is the user's.
int PlaceSample(const InstallRecord& previous, InstallRecord* record, const Report& report) {
  std::wstring sample = SamplePath();
  if (sample.empty() || !MakeFolder(sb::DocumentsFolder())) {
    report(L"there is no documents folder for the sample wallet");
    return 1;
  }
  if (Exists(sample)) {
    if (previous.hasSample && HasDigest(sample, previous.sampleDigest)) {
      record->hasSample = true;
      std::memcpy(record->sampleDigest, previous.sampleDigest, 16);
    } else {
      report(L"keeping the wallet already at " + sample);
    }
    return 0;
  }
  if (MakeSampleWallet(sample, kSamplePassword) && sb::FileDigest(sb::ToU(sample), record->sampleDigest) == 1) {
    record->hasSample = true;
    return 0;
  }
  report(L"cannot make the sample wallet " + sample);
  return 1;
}

}  // namespace

std::wstring ProgramFolder() { return sb::ResolveDevicePath(kProgramFolderDevicePath); }

int RunInstall(const InstallerOptions& options) {
  const Report& report = options.report;
  std::wstring error;
  HookLibrary hooks;
  if (!hooks.Load(options.packageFolder + L"\\" + kHookLibraryName, &error)) {
    report(error);
    return kInstallerFailed;
  }
  for (const wchar_t* name : kProgramFiles) {
    if (!IsPlainFile(options.packageFolder + L"\\" + name)) {
      report(L"the package has no " + std::wstring(name));
      return kInstallerFailed;
    }
  }
  const std::wstring folder = ProgramFolder();
  const InstallRecord previous = ReadInstallRecord();
  InstallerWindow screen(L"Installing", L"Installing Halcyon Forge, Inc. Safebinder Max...");
  if (hooks.installInit(screen.hwnd(), TRUE, previous.installed, folder.c_str()) != INSTALL_INIT_CONTINUE) {
    report(L"installation cancelled");
    return kInstallerCancelled;
  }

  int failedDirs = 0, failedFiles = 0, failedKeys = 0, failedValues = 0;
  if (!MakeFolder(sb::ResolveDevicePath(kProgramFilesDevicePath)) || !MakeFolder(folder)) {
    ++failedDirs;
    report(L"cannot make the program folder " + folder);
  }
  std::wstring copies[] = {kProgramFiles[0], kProgramFiles[1], kHookLibraryName};
  for (const std::wstring& name : copies) {
    const std::wstring from = options.packageFolder + L"\\" + name, to = folder + L"\\" + name;
    // Installing from the program folder itself: the file is in place already.
    if (SameFile(from, to) || CopyFileW(from.c_str(), to.c_str(), FALSE)) continue;
    ++failedFiles;
    report(L"cannot copy " + name + L" to " + folder + L" (error " + std::to_wstring(GetLastError()) + L")");
  }
  InstallRecord record;
  record.installed = true;
  record.folder = folder;
  failedFiles += PlaceSample(previous, &record, report);
  WriteInstallRecord(record, &failedKeys, &failedValues);
  if (failedKeys || failedValues) report(L"cannot write the installer's record");

  hooks.installExit(screen.hwnd(), folder.c_str(), Count(failedDirs), Count(failedFiles), Count(failedKeys),
                    Count(failedValues), 0);
  return failedDirs + failedFiles + failedKeys + failedValues ? kInstallerFailed : kInstallerDone;
}

int RunUninstall(const InstallerOptions& options) {
  const Report& report = options.report;
  const InstallRecord record = ReadInstallRecord();
  if (!record.installed) {
    report(L"Safebinder Max is not installed");
    return kInstallerFailed;
  }
  const std::wstring folder = ProgramFolder();
  std::wstring error;
  HookLibrary hooks;
  if (!hooks.Load(folder + L"\\" + kHookLibraryName, &error)) {
    report(error);
    return kInstallerFailed;
  }
  InstallerWindow screen(L"Remove Programs", L"Removing Safebinder Max...");
  if (hooks.uninstallInit(screen.hwnd(), folder.c_str()) != UNINSTALL_INIT_CONTINUE) {
    report(L"removal cancelled");
    return kInstallerCancelled;
  }
  bool ok = true;
  for (const wchar_t* name : kProgramFiles) ok = RemovePlacedFile(folder + L"\\" + name, report) && ok;
  RemoveSample(record, report);
  hooks.uninstallExit(screen.hwnd());
  // The hook library can go only once it is unloaded.
  hooks.Unload();
  ok = RemovePlacedFile(folder + L"\\" + kHookLibraryName, report) && ok;
  RemoveDirectoryW(folder.c_str());  // only when nothing else is left in it
  return ok ? kInstallerDone : kInstallerFailed;
}

}  // namespace sbinstall
