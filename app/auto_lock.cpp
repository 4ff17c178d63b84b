/*
 * Checks for idleness on the timer's thread and leaves the wait before the lock to a worker, so
 * that messages, among them the card's posted PSM_APPLY, can still be handled meanwhile.
 */
#include "app/auto_lock.h"

#include <commctrl.h>
#include <prsht.h>

#include <atomic>

#include "app/app_state.h"
#include "app/wallet.h"
#include "ui/owners.h"

namespace sb {

namespace {

UINT_PTR g_timer = 0;
std::atomic<DWORD> g_lockDelay{kAutoLockDelayMs};

DWORD WINAPI LockWorker(void*) {
  Sleep(g_lockDelay.load());
  WalletDocument& wallet = AppWallet();
  // Ticks come 3 seconds apart and the delay is 5, so a second worker can start before the first
  // has locked; one that finds the wallet locked does nothing.
  if (!wallet.IsLocked()) wallet.Lock();
  return 0;
}

}  // namespace

void StartActivityTimer() {
  StopActivityTimer();
  // With no window, SetTimer picks the id itself, so the returned one must be kept for KillTimer.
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
  // The worker runs on by itself; only its handle goes.
  HandleOwner worker(CreateThread(nullptr, 0, &LockWorker, nullptr, 0, nullptr));
}

void SetAutoLockDelayForTesting(DWORD ms) { g_lockDelay.store(ms ? ms : kAutoLockDelayMs); }

}  // namespace sb
