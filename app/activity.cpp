/*
 * Stamps the time of the last user action and acts on the idle time measured from it. NoteActivity
 * writes the stamp, IdleMinutes subtracts it from the device clock, and the timer callback
 * AutoLockTick compares the result with the limit in the settings. At the limit the tick posts
 * PSM_APPLY to the card window first, then either asks the main window to close or starts a worker
 * that sleeps before it locks.
 */
#include "app/activity.h"

#include <commctrl.h>
#include <prsht.h>

#include <atomic>

#include "app/app_state.h"
#include "app/wallet.h"
#include "platform/device_paths.h"

namespace sb {

namespace {

SYSTEMTIME g_lastActivity = {};
UINT_PTR g_timer = 0;
std::atomic<DWORD> g_lockDelay{kAutoLockDelayMs};

int64_t FileTime100ns(const SYSTEMTIME& t) {
  FILETIME ft = {};
  // A zeroed date, as before the first NoteActivity, does not convert and counts as 0, so idle
  // time is then measured from 1601.
  if (!SystemTimeToFileTime(&t, &ft)) return 0;
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

DWORD WINAPI LockWorker(void*) {
  Sleep(g_lockDelay.load());
  WalletDocument& wallet = AppWallet();
  if (!wallet.IsLocked()) wallet.Lock();
  return 0;
}

}  // namespace

void NoteActivity() { DeviceSystemTime(&g_lastActivity); }

SYSTEMTIME LastActivity() { return g_lastActivity; }

int64_t IdleMinutes() {
  SYSTEMTIME now;
  DeviceSystemTime(&now);
  int64_t diff = FileTime100ns(now) - FileTime100ns(g_lastActivity);
  // From 100 ns units to whole minutes, rounded towards zero: 119 seconds gives 1.
  return diff / 10000000 / 60;
}

void StartActivityTimer() {
  StopActivityTimer();
  g_timer = SetTimer(nullptr, 0, kActivityTimerMs, &AutoLockTick);
}

void StopActivityTimer() {
  if (g_timer) KillTimer(nullptr, g_timer);
  g_timer = 0;
}

bool ActivityTimerRunning() { return g_timer != 0; }

void CALLBACK AutoLockTick(HWND, UINT, UINT_PTR, DWORD) {
  const SecuritySettings& s = AutoLockSettings();
  if (!s.idleLockOn) return;
  uint32_t idle = static_cast<uint32_t>(IdleMinutes());
  if (idle < s.idleMinutes) return;
  if (HWND card = CardWindow()) PostMessageW(card, PSM_APPLY, 0, 0);
  if (s.exitOnIdle) {
    if (App().mainWindow) PostMessageW(App().mainWindow, WM_CLOSE, 0, 0);
    return;
  }
  HANDLE worker = CreateThread(nullptr, 0, &LockWorker, nullptr, 0, nullptr);
  if (worker) CloseHandle(worker);
}

void SetAutoLockDelayForTesting(DWORD ms) { g_lockDelay.store(ms ? ms : kAutoLockDelayMs); }

}  // namespace sb
