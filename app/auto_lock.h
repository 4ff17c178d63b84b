// The automatic lock.
//
// A 3-second thread timer (not bound to a window) runs AutoLockTick, which
// compares the whole idle minutes (ui/activity.h) with the open wallet's
// limit as unsigned 32-bit numbers, so a clock set back a minute or more
// before the last action counts as past the limit. When the limit is reached
// it asks the card window to store its card, then either closes the main
// window (exitOnIdle) or starts a worker that locks the wallet 5 seconds
// later. Threads: the user-interface thread, except the worker, which only
// calls Lock.
#pragma once

#include <windows.h>

#include "ui/activity.h"

namespace sb {

constexpr UINT kActivityTimerMs = 3000;
constexpr DWORD kAutoLockDelayMs = 5000;

void StartActivityTimer();
void StopActivityTimer();
bool ActivityTimerRunning();

// The timer's callback; tests call it directly.
void CALLBACK AutoLockTick(HWND, UINT, UINT_PTR, DWORD);

// The lock delay of the worker; tests may shorten it (0 restores 5 seconds).
void SetAutoLockDelayForTesting(DWORD ms);

}  // namespace sb
