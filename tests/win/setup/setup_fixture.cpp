/*
 * Ties changes to the machine to the lifetime of objects, so that leaving a test's scope undoes
 * them. RegistrySnapshot moves keys through KeyExists, DeleteKeyTree and CopyTree into a backup
 * key and back. DeviceRoot publishes a scratch folder in an environment variable, which a child
 * process inherits when it starts, so it must exist before the Process that is to use it.
 * AnswerProcess polls a running Process: WindowsOf gathers its dialogs through CollectOfProcess,
 * and a posted command answers them.
 */
#include "tests/win/setup/setup_fixture.h"

#include <tlhelp32.h>

#include <set>

#include "tests/win/harness/ui_harness.h"

namespace sbsetuptest {
namespace {

class Key {
 public:
  ~Key() { if (h_) RegCloseKey(h_); }
  // Use it once per object: a second open would overwrite the first handle and leak it.
  HKEY* out() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

struct Saved {
  HKEY root;
  const wchar_t* path;
  const wchar_t* tag;
};
const Saved kSaved[] = {
    {HKEY_LOCAL_MACHINE, kMakerKey, L"lm"},
    {HKEY_CURRENT_USER, kMakerKey, L"cu"},
    {HKEY_LOCAL_MACHINE, kAppsRecordKey, L"apps"},
};

// Merges into whatever the target already holds, so the snapshot deletes the target first. A
// source that can't be opened is silently skipped.
void CopyTree(HKEY fromRoot, const std::wstring& from, HKEY toRoot, const std::wstring& to) {
  Key src, dst;
  if (RegOpenKeyExW(fromRoot, from.c_str(), 0, KEY_READ, src.out()) != ERROR_SUCCESS) return;
  if (RegCreateKeyExW(toRoot, to.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, dst.out(), nullptr) != ERROR_SUCCESS)
    return;
  RegCopyTreeW(src.get(), nullptr, dst.get());
}

int g_rootCounter = 0;

void RemoveTree(const std::wstring& dir) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      // Following ".." would delete the parent folder's contents. In a do-while, continue still
      // runs FindNextFileW.
      if (name == L"." || name == L"..") continue;
      std::wstring path = dir + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
      else DeleteFileW(path.c_str());
    } while (FindNextFileW(find, &found));
    // The open search holds the directory, so it is closed before RemoveDirectoryW, which takes an
    // empty folder only.
    FindClose(find);
  }
  RemoveDirectoryW(dir.c_str());
}

}  // namespace

std::wstring BinDir() { return SB_TEST_BIN_DIR; }

bool KeyExists(HKEY root, const std::wstring& path) {
  Key k;
  return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, k.out()) == ERROR_SUCCESS;
}

void MakeKey(HKEY root, const std::wstring& path) {
  Key k;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.out(), nullptr),
            ERROR_SUCCESS)
      << path.c_str();
}

void DeleteKeyTree(HKEY root, const std::wstring& path) { RegDeleteTreeW(root, path.c_str()); }

std::wstring StringValue(HKEY root, const std::wstring& path, const wchar_t* name, DWORD* bytes) {
  wchar_t buf[600] = {};
  // Keeps the last wchar_t out of reach: 1200 bytes less 2 leaves 1198, so a value stored without
  // a terminator still ends at a zero. A longer value fails the query and gives an empty string
  // with bytes at 0.
  DWORD size = sizeof buf - sizeof(wchar_t);
  Key k;
  if (bytes) *bytes = 0;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, k.out()) != ERROR_SUCCESS) return L"";
  if (RegQueryValueExW(k.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS)
    return L"";
  if (bytes) *bytes = size;
  return buf;
}

void MarkProgramRunBefore() {
  BYTE version[44] = {};
  version[40] = 1;  // the save counter: the settings have been saved before
  Key k;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProgramKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.out(), nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(k.get(), L"Version", 0, REG_BINARY, version, sizeof version);
}

RegistrySnapshot::RegistrySnapshot()
    : backup_(L"Software\\SafebinderMaxTests\\setup-" + std::to_wstring(GetCurrentProcessId())) {
  DeleteKeyTree(HKEY_CURRENT_USER, backup_);
  // A missing key gets no backup, and the destructor reads that absence as "leave it deleted".
  for (const Saved& s : kSaved)
    if (KeyExists(s.root, s.path)) CopyTree(s.root, s.path, HKEY_CURRENT_USER, backup_ + L"\\" + s.tag);
}

RegistrySnapshot::~RegistrySnapshot() {
  for (const Saved& s : kSaved) {
    DeleteKeyTree(s.root, s.path);
    std::wstring saved = backup_ + L"\\" + s.tag;
    if (KeyExists(HKEY_CURRENT_USER, saved)) CopyTree(HKEY_CURRENT_USER, saved, s.root, s.path);
  }
  DeleteKeyTree(HKEY_CURRENT_USER, backup_);
}

DeviceRoot::DeviceRoot() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  root_ = std::wstring(base) + L"sbsetup-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(++g_rootCounter);
  RemoveTree(root_);  // Wine reuses process ids: an earlier run may have left one
  CreateDirectoryW(root_.c_str(), nullptr);
  CreateDirectoryW(Documents().c_str(), nullptr);
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", root_.c_str());
}

DeviceRoot::~DeviceRoot() {
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", nullptr);
  RemoveTree(root_);
}

Hooks::Hooks() {
  // The bin folder joins the DLL search just for this load; passing null afterwards restores the
  // default search order.
  SetDllDirectoryW(BinDir().c_str());
  module = LoadLibraryW(L"safebindermaxsetup.dll");
  SetDllDirectoryW(nullptr);
  if (!module) return;
  installInit = reinterpret_cast<InstallInitFn>(reinterpret_cast<void*>(GetProcAddress(module, "Install_Init")));
  installExit = reinterpret_cast<InstallExitFn>(reinterpret_cast<void*>(GetProcAddress(module, "Install_Exit")));
  uninstallInit =
      reinterpret_cast<UninstallInitFn>(reinterpret_cast<void*>(GetProcAddress(module, "Uninstall_Init")));
  uninstallExit =
      reinterpret_cast<UninstallExitFn>(reinterpret_cast<void*>(GetProcAddress(module, "Uninstall_Exit")));
}

Hooks::~Hooks() {
  if (module) FreeLibrary(module);
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Asks for the file with no sharing, so another open handle makes the call fail with a sharing
// violation. A missing file counts as not in use.
bool InUse(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(f);
  return false;
}

Process::Process(const std::wstring& exe, const std::wstring& args) {
  // CreateProcessW may write into its command line, hence a mutable string. The quotes keep a path
  // with spaces whole: C:\a b\x.exe with /s gives "C:\a b\x.exe" /s.
  std::wstring cmd = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  started_ = CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_) != 0;
}

Process::~Process() {
  if (!started_) return;
  if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
  // TerminateProcess returns before the process is gone; the wait gives it up to 5 s to end.
  WaitForSingleObject(pi_.hProcess, 5000);
  CloseHandle(pi_.hThread);
  CloseHandle(pi_.hProcess);
}

long Process::WaitExit(DWORD ms) {
  if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(pi_.hProcess, &code);
  return static_cast<long>(code);
}

bool Process::Running() { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }

namespace {
struct WindowSearch {
  DWORD pid;
  const wchar_t* cls;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectOfProcess(HWND hwnd, LPARAM lParam) {
  auto* s = reinterpret_cast<WindowSearch*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == s->pid && IsWindowVisible(hwnd) && sb::uitest::ClassOf(hwnd) == s->cls) s->found.push_back(hwnd);
  return TRUE;
}
}  // namespace

std::vector<HWND> WindowsOf(DWORD pid, const wchar_t* cls) {
  WindowSearch s{pid, cls, {}};
  EnumWindows(&CollectOfProcess, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

bool AnswerProcess(const Process& p, const std::function<int(HWND)>& answer, const std::function<bool()>& done,
                   DWORD ms, std::vector<std::wstring>* seen) {
  std::set<HWND> answered;
  DWORD start = GetTickCount();
  // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
  while (GetTickCount() - start < ms) {
    if (done()) return true;
    for (HWND box : WindowsOf(p.pid(), L"#32770")) {
      if (answered.count(box)) continue;
      int command = answer(box);
      // A box left with 0 is not recorded, so answer is asked about it again on the next round.
      if (!command) continue;
      // The command is posted, so the box may still be visible at the next poll; the set keeps it
      // from being answered twice.
      answered.insert(box);
      if (seen) seen->push_back(sb::uitest::TextOf(box) + L"\n" + sb::uitest::DialogStaticTexts(box));
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    }
    Sleep(50);
  }
  return done();
}

}  // namespace sbsetuptest
