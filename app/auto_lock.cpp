#include "app/auto_lock.h"

#include <commctrl.h>
#include <prsht.h>

#include "app/app_state.h"
#include "app/wallet.h"

namespace sb {

namespace {

UINT_PTR g_timer = 0;
UINT_PTR g_pendingLock = 0;
DWORD g_lockDelay = kAutoLockDelayMs;

bool PastTheLimit() {
  const SecuritySettings& s = AutoLockSettings();
  if (!s.idleLockOn) return false;
  return static_cast<uint32_t>(IdleMinutes()) >= s.idleMinutes;
}

void CancelPendingLock() {
  if (g_pendingLock) KillTimer(nullptr, g_pendingLock);
  g_pendingLock = 0;
}

// The delayed lock looks again when it is due: an unlock or a tap in the
// meantime (or the setting turned off) means the wallet is no longer idle.
void CALLBACK PendingLockDue(HWND, UINT, UINT_PTR, DWORD) {
  CancelPendingLock();
  WalletDocument& wallet = AppWallet();
  if (wallet.IsOpen() && !wallet.IsLocked() && PastTheLimit()) wallet.Lock();
}

}  // namespace

void StartActivityTimer() {
  StopActivityTimer();
  g_timer = SetTimer(nullptr, 0, kActivityTimerMs, &AutoLockTick);
}

void StopActivityTimer() {
  if (g_timer) KillTimer(nullptr, g_timer);
  g_timer = 0;
  CancelPendingLock();
}

bool ActivityTimerRunning() { return g_timer != 0; }

bool AutoLockPending() { return g_pendingLock != 0; }

void NoteUnlocked() {
  NoteActivity();
  CancelPendingLock();
}

void CALLBACK AutoLockTick(HWND, UINT, UINT_PTR, DWORD) {
  if (!PastTheLimit()) return;
  if (HWND card = CardWindow()) PostMessageW(card, PSM_APPLY, 0, 0);
  if (AutoLockSettings().exitOnIdle) {
    if (App().mainWindow) PostMessageW(App().mainWindow, WM_CLOSE, 0, 0);
    return;
  }
  if (AppWallet().IsLocked() || g_pendingLock) return;
  g_pendingLock = SetTimer(nullptr, 0, g_lockDelay, &PendingLockDue);
}

void SetAutoLockDelayForTesting(DWORD ms) { g_lockDelay = ms ? ms : kAutoLockDelayMs; }

}  // namespace sb
