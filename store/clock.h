// Time stamps and the clock. A time stamp is the platform's 16-byte date-time
// record (eight u16 values: year, month, day of week, day, hour, minute,
// second, milliseconds). The wallet stamps records with UTC; people read
// local time (export date, recovery-copy name).
//
// "Now" comes through one seam: SetClockForTesting replaces the host clock
// (null restores it). The FILETIME arithmetic (100-ns intervals since
// 1601-01-01 UTC) is done here, without OS calls.
//
// Threads: NowUtc/NowLocal from any thread; set the test clock before other
// threads use it.
#pragma once

#include <cstdint>

namespace sb {

struct SystemTime {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t dayOfWeek = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

bool operator==(const SystemTime& a, const SystemTime& b);
inline bool operator!=(const SystemTime& a, const SystemTime& b) { return !(a == b); }

constexpr int kSystemTimeSize = 16;
void EncodeSystemTime(const SystemTime& t, uint8_t out[16]);
SystemTime DecodeSystemTime(const uint8_t in[16]);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual SystemTime UtcNow() = 0;
  virtual SystemTime LocalNow() = 0;
};

// A clock for tests: a settable UTC time; local time is UTC plus an offset.
class FixedClock : public Clock {
 public:
  explicit FixedClock(const SystemTime& utc) : utc_(utc) {}
  void Set(const SystemTime& utc) { utc_ = utc; }
  void AdvanceMinutes(int64_t minutes);
  void AdvanceMilliseconds(int64_t ms);
  void SetLocalOffsetMinutes(int64_t m) { localOffset_ = m; }
  SystemTime UtcNow() override { return utc_; }
  SystemTime LocalNow() override;

 private:
  SystemTime utc_;
  int64_t localOffset_ = 0;
};

void SetClockForTesting(Clock* clock);
SystemTime NowUtc();
SystemTime NowLocal();

// SystemTime <-> FILETIME count. Fails (false) for a record that names no real
// date (month 0, day 31 in April, year before 1601 or after 30827, ...);
// dayOfWeek is ignored on the way in and computed on the way out.
bool SystemTimeToFileTime(const SystemTime& t, int64_t* fileTime);
bool FileTimeToSystemTime(int64_t fileTime, SystemTime* t);

// t + n minutes (n may be negative). False when t or the result is no date.
bool AddMinutes(const SystemTime& t, int64_t minutes, SystemTime* out);
// Whole minutes from a to b: (FILETIME(b) - FILETIME(a)) / 10^7 / 60, each
// division truncating toward zero. False when either is no date.
bool WholeMinutesBetween(const SystemTime& a, const SystemTime& b, int64_t* minutes);

}  // namespace sb
