#include "setup/installer/installer.h"

#include <windows.h>

#include <cstring>

#include "platform/device_paths.h"
#include "platform/message_box.h"
#include "platform/owners.h"
#include "platform/wide.h"
#include "setup/installer/hook_library.h"
#include "setup/installer/install_record.h"
#include "setup/installer/install_undo.h"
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

// Folders and links are refused, both as package files and as files to delete.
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

// Empty when there is no documents folder; both callers test for that before using the path.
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
  // Without a recorded digest any wallet of that name is the user's and stays, with no message.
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
int PlaceSample(const InstallRecord& previous, InstallRecord* record, InstallUndo* undo, const Report& report) {
  std::wstring sample = SamplePath();
  if (sample.empty() || !undo->MakeFolder(sb::DocumentsFolder())) {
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
  const bool made = MakeSampleWallet(sample, kSamplePassword);
  if (made) undo->Made(sample);
  if (made && sb::FileDigest(sb::ToU(sample), record->sampleDigest) == 1) {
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
  InstallUndo undo(report);
  undo.SaveRegistry(previous);
  if (hooks.installInit(screen.hwnd(), TRUE, previous.installed, folder.c_str()) != INSTALL_INIT_CONTINUE) {
    report(L"installation cancelled");
    undo.Undo();
    return kInstallerCancelled;
  }

  // From here every step is noted, and the first that fails ends the run
  // with everything it wrote taken back, the hooks' "File" value included:
  // a half-installed program (or a "File" naming a sample never placed)
  // is worse than none.
  auto fail = [&](const std::wstring& reason) {
    report(reason);
    undo.Undo();
    report(L"nothing was installed");
    return kInstallerFailed;
  };
  if (!undo.MakeFolder(sb::ResolveDevicePath(kProgramFilesDevicePath)) || !undo.MakeFolder(folder))
    return fail(L"cannot make the program folder " + folder);
  std::wstring copies[] = {kProgramFiles[0], kProgramFiles[1], kHookLibraryName};
  for (const std::wstring& name : copies) {
    const std::wstring from = options.packageFolder + L"\\" + name, to = folder + L"\\" + name;
    // Installing from the program folder itself: the file is in place already.
    if (SameFile(from, to) || undo.CopyInto(from, to)) continue;
    return fail(L"cannot copy " + name + L" to " + folder + L" (error " + std::to_wstring(GetLastError()) + L")");
  }
  InstallRecord record;
  record.installed = true;
  record.folder = folder;
  if (PlaceSample(previous, &record, &undo, report) != 0) return fail(L"the sample wallet could not be placed");
  int failedKeys = 0, failedValues = 0;
  WriteInstallRecord(record, &failedKeys, &failedValues);
  if (failedKeys || failedValues) return fail(L"cannot write the installer's record");
  undo.Keep();
  hooks.installExit(screen.hwnd(), folder.c_str(), 0, 0, 0, 0, 0);
  return kInstallerDone;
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
  // A program file that stays (in use) stops the removal before anything
  // else goes: the keys, the installer's record and the hook library stay,
  // so the removal can be run again, and the screen says what happened
  // rather than the hooks' "complete".
  std::wstring kept;
  for (const wchar_t* name : kProgramFiles)
    if (!RemovePlacedFile(folder + L"\\" + name, report) && kept.empty()) kept = folder + L"\\" + name;
  if (!kept.empty()) {
    const std::wstring text = L"Safebinder Max was not removed: " + kept +
                              L" cannot be removed (it may be in use).\n\nClose Safebinder Max, then remove it again.";
    sb::DeviceMessageBox(screen.hwnd(), text.c_str(), L"Safebinder Max Uninstaller", MB_OK | MB_ICONERROR);
    return kInstallerFailed;
  }
  RemoveSample(record, report);
  hooks.uninstallExit(screen.hwnd());
  // The hook library can go only once it is unloaded.
  hooks.Unload();
  const bool ok = RemovePlacedFile(folder + L"\\" + kHookLibraryName, report);
  RemoveDirectoryW(folder.c_str());  // only when nothing else is left in it
  return ok ? kInstallerDone : kInstallerFailed;
}

}  // namespace sbinstall
