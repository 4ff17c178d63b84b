// Times the program's start under Wine: starts safebindermax.exe with the
// given arguments and SAFEBINDER_EXIT_WHEN_SHOWN=1, polls for its visible
// main window (class "SafebinderMax.Core" of that process), and prints the
// milliseconds to the window and to the program's exit.
// Usage: startup_probe.exe PROGRAM [ARGS...]
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
  DWORD pid;
  HWND found;
};

// EnumWindows stops at the first FALSE, so the search ends with the first match. The process id
// test keeps a window of another running instance from counting.
BOOL CALLBACK Find(HWND hwnd, LPARAM lParam) {
  auto* s = reinterpret_cast<Search*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  wchar_t cls[64];
  if (pid == s->pid && IsWindowVisible(hwnd) && GetClassNameW(hwnd, cls, 64) &&
      wcscmp(cls, L"SafebinderMax.Core") == 0) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The factor 1000.0 makes the division floating-point: 25,000 ticks at 10,000,000 per second give
// 2.5 ms.
double Ms(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER freq) {
  return (to.QuadPart - from.QuadPart) * 1000.0 / freq.QuadPart;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    fwprintf(stderr, L"usage: startup_probe PROGRAM [ARGS...]\n");
    return 2;
  }
  std::wstring cmd = L"\"" + std::wstring(argv[1]) + L"\"";
  for (int i = 2; i < argc; ++i) cmd += L" " + std::wstring(argv[i]);
  // Must precede CreateProcessW: its null environment argument makes the child inherit this
  // process's variables.
  SetEnvironmentVariableW(L"SAFEBINDER_EXIT_WHEN_SHOWN", L"1");
  LARGE_INTEGER freq, start, shown = {}, end;
  QueryPerformanceFrequency(&freq);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // Taken before CreateProcessW, so both figures include creating the process.
  QueryPerformanceCounter(&start);
  if (!CreateProcessW(argv[1], &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    fwprintf(stderr, L"cannot start the program (%lu)\n", GetLastError());
    return 1;
  }
  Search s{pi.dwProcessId, nullptr};
  for (;;) {
    EnumWindows(&Find, reinterpret_cast<LPARAM>(&s));
    if (s.found) {
      QueryPerformanceCounter(&shown);
      break;
    }
    // The 1 ms wait paces the polling and also ends it when the program exits without a window,
    // leaving s.found null.
    if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  // Returns at once if the program has already exited; otherwise it gets 30 seconds from the
  // window's appearance.
  if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    fwprintf(stderr, L"the program did not exit\n");
    return 1;
  }
  QueryPerformanceCounter(&end);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  // Tested only after the exit, so the message can carry the exit code.
  if (!s.found) {
    fwprintf(stderr, L"the main window never showed (exit code %lu)\n", code);
    return 1;
  }
  wprintf(L"%.1f %.1f %lu\n", Ms(start, shown, freq), Ms(start, end, freq), code);
  return 0;
}
