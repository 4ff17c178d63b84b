// The lockout rule. See lockout.h.
#include "store/lockout.h"

#include "store/bytes.h"

namespace sb {

// The end is computed from the stamp, not stored. A start that AddMinutes cannot handle gives
// false, and `end` is written only when the answer is true.
bool LockoutRunning(const SecuritySettings& s, const SystemTime& now, SystemTime* end) {
  if (!s.lockoutOn || !s.lockedOut) return false;
  SystemTime until;
  int64_t minutes = 0;
  if (!AddMinutes(s.lockoutStart, static_cast<int64_t>(s.lockoutMinutes), &until)) return false;
  if (!WholeMinutesBetween(until, now, &minutes) || minutes >= 0) return false;
  if (end) *end = until;
  return true;
}

bool CountWrongPassword(SecuritySettings* s, uint32_t* failedAttempts, const SystemTime& now) {
  ++*failedAttempts;
  // The count rises even with the lockout off. Nothing here clears it, so each wrong password past
  // the limit stamps a new start.
  if (!s->lockoutOn || *failedAttempts < s->maxFailedAttempts) return false;
  s->lockedOut = 1;
  s->lockoutStart = now;
  return true;
}

uint32_t StoredFailedAttempts(const SecuritySettings& s) { return GetU32(s.reserved); }

void SetStoredFailedAttempts(SecuritySettings* s, uint32_t count) { PutU32(s->reserved, count); }

}  // namespace sb
