// The lockout rule. See lockout.h.
#include "store/lockout.h"

#include "store/bytes.h"

namespace sb {

bool LockoutRunning(const SecuritySettings& s, const SystemTime& now, SystemTime* end) {
  if (!s.lockoutOn || !s.lockedOut) return false;
  SystemTime until;
  int64_t endTime = 0, nowTime = 0;
  if (!AddMinutes(s.lockoutStart, static_cast<int64_t>(s.lockoutMinutes), &until)) return false;
  // To the tick: whole minutes would end every lockout in its last minute,
  // and a one-minute lockout at once.
  if (!SystemTimeToFileTime(until, &endTime) || !SystemTimeToFileTime(now, &nowTime) || nowTime >= endTime) {
    return false;
  }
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
