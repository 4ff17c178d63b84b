// Shared pieces of the install tests: the hook library loaded by name, the
// real registry of the test prefix saved and put back around each test, a
// device root of the test's own, and the real program and installer run as
// processes.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "setup/setup_hooks.h"

namespace sbsetuptest {

std::wstring BinDir();  // the build's bin folder (Windows path)

// Key paths of the program, the maker, and the installer's record.
constexpr wchar_t kProgramKey[] = L"Software\\Halcyon Forge, Inc.\\Safebinder Max";
constexpr wchar_t kMakerKey[] = L"Software\\Halcyon Forge, Inc.";
constexpr wchar_t kAppsRecordKey[] = L"Software\\Apps\\Halcyon Forge, Inc. Safebinder Max";

bool KeyExists(HKEY root, const std::wstring& path);
void MakeKey(HKEY root, const std::wstring& path);
void DeleteKeyTree(HKEY root, const std::wstring& path);
// A string value; `bytes` receives its stored size. Empty when missing.
std::wstring StringValue(HKEY root, const std::wstring& path, const wchar_t* name, DWORD* bytes = nullptr);
// Marks the program's settings as saved before, so it shows no first-run messages.
void MarkProgramRunBefore();

// Saves the maker's keys under both roots and the installer's record, and
// puts them back as they were when it goes: the prefix is shared by every
// test program.
class RegistrySnapshot {
 public:
  RegistrySnapshot();
  ~RegistrySnapshot();
  RegistrySnapshot(const RegistrySnapshot&) = delete;
  RegistrySnapshot& operator=(const RegistrySnapshot&) = delete;

 private:
  std::wstring backup_;
};

// A fresh device root (SAFEBINDER_DEVICE_ROOT) with its "My Documents", for
// this process and the processes it starts; removed with what is in it.
class DeviceRoot {
 public:
  DeviceRoot();
  ~DeviceRoot();
  DeviceRoot(const DeviceRoot&) = delete;
  DeviceRoot& operator=(const DeviceRoot&) = delete;
  const std::wstring& path() const { return root_; }
  std::wstring Documents() const { return root_ + L"\\My Documents"; }
  std::wstring ProgramFolder() const { return root_ + L"\\Program Files\\Safebinder Max"; }

 private:
  std::wstring root_;
};

// The hook library, loaded by name from the build's bin folder, and its
// hooks found through GetProcAddress.
struct Hooks {
  Hooks();
  ~Hooks();
  HMODULE module = nullptr;
  InstallInitFn installInit = nullptr;
  InstallExitFn installExit = nullptr;
  UninstallInitFn uninstallInit = nullptr;
  UninstallExitFn uninstallExit = nullptr;
};

bool FileExists(const std::wstring& path);
bool InUse(const std::wstring& path);  // open without sharing by someone

// A program run as a process; ended at the end of the test if still running.
class Process {
 public:
  Process(const std::wstring& exe, const std::wstring& args);
  ~Process();
  bool started() const { return started_; }
  DWORD pid() const { return pi_.dwProcessId; }
  long WaitExit(DWORD ms);  // the exit code, or -1 on a time-out
  bool Running();

 private:
  PROCESS_INFORMATION pi_ = {};
  bool started_ = false;
};

// Visible top-level windows of a process with this class.
std::vector<HWND> WindowsOf(DWORD pid, const wchar_t* cls);

// Answers the dialogs and message boxes of a process until done() holds or
// ms pass: answer(box) gives the command to post (0 leaves it). Each box is
// answered once; "caption\nstatic texts" of each goes to seen.
bool AnswerProcess(const Process& p, const std::function<int(HWND)>& answer, const std::function<bool()>& done,
                   DWORD ms, std::vector<std::wstring>* seen = nullptr);

}  // namespace sbsetuptest
