// The lockout rule that the password prompt, Open and the command line share.
#include <gtest/gtest.h>

#include "store/lockout.h"

namespace {

// All times share one date, so the cases below differ only in their time of day.
sb::SystemTime T(int h, int mi, int s) {
  sb::SystemTime t;
  t.year = 2025;
  t.month = 6;
  t.day = 1;
  t.hour = static_cast<uint16_t>(h);
  t.minute = static_cast<uint16_t>(mi);
  t.second = static_cast<uint16_t>(s);
  return t;
}

TEST(Lockout, RunsFromItsStartToItsEndToTheSecond) {
  sb::SecuritySettings s;
  s.lockoutOn = 1;
  s.lockedOut = 1;
  s.lockoutMinutes = 10;
  s.lockoutStart = T(11, 55, 0);  // ends 12:05
  struct Case {
    int minutes;
    sb::SystemTime now;
    bool running;
  } cases[] = {
      {10, T(11, 55, 0), true},  {10, T(12, 3, 59), true},
      {10, T(12, 4, 59), true},  // the last second of it
      {10, T(12, 5, 0), false},  {10, T(12, 30, 0), false},
      {1, T(11, 55, 0), true},   // a one-minute lockout as it starts
      {1, T(11, 55, 59), true},  {1, T(11, 56, 0), false},
  };
  for (const Case& c : cases) {
    s.lockoutMinutes = static_cast<uint32_t>(c.minutes);
    sb::SystemTime end;
    EXPECT_EQ(sb::LockoutRunning(s, c.now, &end), c.running) << c.minutes << " " << c.now.minute << ":" << c.now.second;
    // The end is checked only while the lockout runs: 11:55:00 plus 10 minutes carries into the
    // next hour as 12:05:00, plus 1 minute gives 11:56:00.
    if (c.running) EXPECT_EQ(end, c.minutes == 10 ? T(12, 5, 0) : T(11, 56, 0));
  }
  // The loop leaves 1 minute here, which would already be over at 11:56:00. With 10 the lockout
  // would be running then, so each refusal below comes from the one field changed.
  s.lockoutMinutes = 10;
  sb::SecuritySettings off = s;
  off.lockoutOn = 0;
  EXPECT_FALSE(sb::LockoutRunning(off, T(11, 56, 0)));
  off = s;
  off.lockedOut = 0;
  EXPECT_FALSE(sb::LockoutRunning(off, T(11, 56, 0)));
  off = s;
  off.lockoutStart = sb::SystemTime();  // names no date
  EXPECT_FALSE(sb::LockoutRunning(off, T(11, 56, 0)));
}

TEST(Lockout, StartsAtTheLimitOfWrongPasswords) {
  sb::SecuritySettings s;
  s.lockoutOn = 1;
  s.maxFailedAttempts = 3;
  // The caller holds the count and passes it to each call, apart from the settings.
  uint32_t failed = 0;
  EXPECT_FALSE(sb::CountWrongPassword(&s, &failed, T(12, 0, 0)));
  EXPECT_FALSE(sb::CountWrongPassword(&s, &failed, T(12, 0, 0)));
  EXPECT_EQ(s.lockedOut, 0u);
  // The third call reaches the limit of 3, and its own time, 12:00:07, becomes the start.
  EXPECT_TRUE(sb::CountWrongPassword(&s, &failed, T(12, 0, 7)));
  EXPECT_EQ(failed, 3u);
  EXPECT_EQ(s.lockedOut, 1u);
  EXPECT_EQ(s.lockoutStart, T(12, 0, 7));

  // lockoutOn is not set here, so even a limit of 1 locks nothing.
  sb::SecuritySettings off;
  off.maxFailedAttempts = 1;
  failed = 0;
  EXPECT_FALSE(sb::CountWrongPassword(&off, &failed, T(12, 0, 0)));
  EXPECT_EQ(off.lockedOut, 0u);
}

}  // namespace
