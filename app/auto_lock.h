// The automatic lock.
//
// A 3-second timer on the main window runs AutoLockTick, which
// compares the whole idle minutes (ui/activity.h) with the open wallet's
// limit as unsigned 32-bit numbers, so a clock set back a minute or more
// before the last action counts as past the limit. When the limit is reached
// it asks the card window to store its card, then either closes the main
// window (exitOnIdle) or sets one 5-second timer whose callback locks the
// wallet only if it is still unlocked and still idle past its limit then; a
// tick while that timer waits, or with the wallet locked, starts nothing, so
// an unlock in between is never undone by an earlier tick. The timers are
// the run's (app/app_context.h): every call names the main window. Threads:
// the user-interface thread only.
#pragma once

#include <windows.h>

#include "ui/activity.h"

namespace sb {

constexpr UINT kActivityTimerMs = 3000;
constexpr DWORD kAutoLockDelayMs = 5000;

// Without a main window (null, or gone) these do nothing and answer false.
void StartActivityTimer(HWND mainWindow);
void StopActivityTimer(HWND mainWindow);
bool ActivityTimerRunning(HWND mainWindow);
bool AutoLockPending(HWND mainWindow);  // a delayed lock is waiting to look again

// Called when the wallet has been unlocked: the idle time starts afresh
// (the password prompt's own loop notes no activity) and a waiting lock goes.
void NoteUnlocked(HWND mainWindow);

// The timer's callback, given the main window; tests call it directly.
void CALLBACK AutoLockTick(HWND mainWindow, UINT, UINT_PTR, DWORD);

// The delay before the lock; tests may shorten it (0 restores 5 seconds).
void SetAutoLockDelayForTesting(DWORD ms);

}  // namespace sb
