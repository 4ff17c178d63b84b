// The lockout rule of a wallet's password: after maxFailedAttempts wrong
// passwords in a row (counted by whoever asks for the password: the
// program's prompt, the command line) the lockout starts and is stamped in
// the header's SecuritySettings; it runs from its start until its start plus
// lockoutMinutes, to the tick. A stamp that names no date cannot say when the
// lockout ends: it is not running then.
//
// Pure functions on the settings; writing them back is the caller's. Threads: any.
#pragma once

#include <cstdint>

#include "store/records.h"

namespace sb {

// True while the lockout recorded in `s` runs at `now`; `end`, when given,
// receives its end then.
bool LockoutRunning(const SecuritySettings& s, const SystemTime& now, SystemTime* end = nullptr);

// Counts one more wrong password in `failedAttempts`. True when this attempt
// starts the lockout: `s` is then stamped (lockedOut 1, lockoutStart now) and
// must be written back.
bool CountWrongPassword(SecuritySettings* s, uint32_t* failedAttempts, const SystemTime& now);

// The command line runs once per password, so it keeps its count of wrong
// passwords in a row on file: the first four of the security block's
// reserved bytes, which the program keeps as they are.
uint32_t StoredFailedAttempts(const SecuritySettings& s);
void SetStoredFailedAttempts(SecuritySettings* s, uint32_t count);

}  // namespace sb
