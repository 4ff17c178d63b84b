/*
 * Runs the automatic lock from two timers on the main window: a repeating tick tests the idle
 * time, and a delayed second look does the locking. The context holds both timer ids, with zero
 * for a timer that is not running, so starting, stopping, unlocking and the callbacks all work on
 * the same state.
 */
#include "app/auto_lock.h"

#include <commctrl.h>
#include <prsht.h>

#include "app/app_context.h"

namespace sb {

namespace {

// Timer ids on the main window.
constexpr UINT_PTR kActivityTimerId = 0x5B01;
constexpr UINT_PTR kPendingLockTimerId = 0x5B02;

DWORD g_lockDelay = kAutoLockDelayMs;

bool PastTheLimit(const AppContext& context) {
  const SecuritySettings& s = context.autoLock;
  if (!s.idleLockOn) return false;
  // An idle count of -1 becomes 4294967295 here and reaches whatever limit is set, while 4 against
  // a limit of 5 does not.
  return static_cast<uint32_t>(IdleMinutes()) >= s.idleMinutes;
}

void CancelPendingLock(AppContext& context) {
  if (context.pendingLock) KillTimer(context.shell.mainWindow, context.pendingLock);
  context.pendingLock = 0;
}

// The delayed lock looks again when it is due: an unlock or a tap in the
// meantime (or the setting turned off) means the wallet is no longer idle.
void CALLBACK PendingLockDue(HWND mainWindow, UINT, UINT_PTR, DWORD) {
  AppContext* context = FindContext(mainWindow);
  if (!context) return;
  // A SetTimer timer repeats until it is killed, so it is cancelled before anything else.
  CancelPendingLock(*context);
  WalletDocument& wallet = context->wallet;
  if (wallet.IsOpen() && !wallet.IsLocked() && PastTheLimit(*context)) wallet.Lock();
}

}  // namespace

void StartActivityTimer(HWND mainWindow) {
  AppContext* context = FindContext(mainWindow);
  if (!context) return;
  StopActivityTimer(mainWindow);
  context->activityTimer = SetTimer(context->shell.mainWindow, kActivityTimerId, kActivityTimerMs, &AutoLockTick);
}

void StopActivityTimer(HWND mainWindow) {
  AppContext* context = FindContext(mainWindow);
  if (!context) return;
  if (context->activityTimer) KillTimer(context->shell.mainWindow, kActivityTimerId);
  context->activityTimer = 0;
  CancelPendingLock(*context);
}

bool ActivityTimerRunning(HWND mainWindow) {
  const AppContext* context = FindContext(mainWindow);
  return context && context->activityTimer != 0;
}

bool AutoLockPending(HWND mainWindow) {
  const AppContext* context = FindContext(mainWindow);
  return context && context->pendingLock != 0;
}

void NoteUnlocked(HWND mainWindow) {
  NoteActivity();
  if (AppContext* context = FindContext(mainWindow)) CancelPendingLock(*context);
}

void CALLBACK AutoLockTick(HWND mainWindow, UINT, UINT_PTR, DWORD) {
  AppContext* context = FindContext(mainWindow);
  if (!context || !PastTheLimit(*context)) return;
  // Posted ahead of the WM_CLOSE below, so the card window gets its message first.
  if (HWND card = CardWindow(context->shell)) PostMessageW(card, PSM_APPLY, 0, 0);
  if (context->autoLock.exitOnIdle) {
    if (context->shell.mainWindow) PostMessageW(context->shell.mainWindow, WM_CLOSE, 0, 0);
    return;
  }
  // Setting a timer again under the same id restarts its wait: without the pendingLock test, a
  // tick every 3 seconds would keep pushing the 5-second lock back and it would never come due.
  if (context->wallet.IsLocked() || context->pendingLock) return;
  context->pendingLock = SetTimer(context->shell.mainWindow, kPendingLockTimerId, g_lockDelay, &PendingLockDue);
}

void SetAutoLockDelayForTesting(DWORD ms) { g_lockDelay = ms ? ms : kAutoLockDelayMs; }

}  // namespace sb
