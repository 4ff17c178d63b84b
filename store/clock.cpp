// Time stamps and FILETIME arithmetic, with the civil-calendar conversions
// done here so the results do not depend on the host.
#include "store/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

#include "store/bytes.h"

namespace sb {
namespace {

constexpr int64_t kTicksPerMs = 10000;
constexpr int64_t kTicksPerMinute = 600000000;
constexpr int64_t kMsPerDay = 86400000;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDays1601To1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's method).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years start in March here, so a leap day is the last day of its year: 2024-02-29 counts as
  // year 2023.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, 0 for 1 March. For 1 April the month index is 1 and (153 * 1 + 2)
  // / 5 gives 31, the length of March.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days; 719468 moves day 0 from 0000-03-01 to 1970-01-01.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, undoing the same steps in reverse order.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last day of an era, 146096, becomes 146096
  // - 100 + 4 - 1 = 145999, which gives year 399 and not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Indexes the table with m - 1, so the caller must have checked that m is 1..12.
unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The largest count FileTimeToSystemTime accepts (year 30827).
constexpr int64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFll;

class HostClock : public Clock {
 public:
  SystemTime UtcNow() override {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    SystemTime t;
    FileTimeToSystemTime((ms + kDays1601To1970 * kMsPerDay) * kTicksPerMs, &t);
    return t;
  }
  // Works out the host's current offset from UTC and adds it to UtcNow, so seconds and
  // milliseconds come from the UTC reading.
  SystemTime LocalNow() override {
    SystemTime t = UtcNow();
    std::time_t secs = std::time(nullptr);
    std::tm local{};
    std::tm utc{};
#if defined(_WIN32)
    // Both calls fill the caller's own record, not a shared static one, since any thread may ask
    // for the time.
    localtime_s(&local, &secs);
    gmtime_s(&utc, &secs);
#else
    localtime_r(&secs, &local);
    gmtime_r(&secs, &utc);
#endif
    // The local offset in minutes: the same instant read in both zones.
    const int64_t l = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * 1440 +
                      local.tm_hour * 60 + local.tm_min;
    const int64_t u = DaysFromCivil(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday) * 1440 +
                      utc.tm_hour * 60 + utc.tm_min;
    SystemTime out = t;
    // Counting whole days keeps the offset right across midnight: 23:30 UTC and 01:30 the next day
    // locally give 120. If the addition fails, out still holds UTC.
    AddMinutes(t, l - u, &out);
    return out;
  }
};

HostClock g_hostClock;
// Null means the host clock. The pointer is borrowed, so a test clock must stay alive until it is
// replaced.
std::atomic<Clock*> g_clock{nullptr};

Clock& CurrentClock() {
  Clock* c = g_clock.load();
  return c ? *c : g_hostClock;
}

}  // namespace

// Compares dayOfWeek too, so two records of the same instant differ if one carries another
// weekday.
bool operator==(const SystemTime& a, const SystemTime& b) {
  return a.year == b.year && a.month == b.month && a.dayOfWeek == b.dayOfWeek && a.day == b.day &&
         a.hour == b.hour && a.minute == b.minute && a.second == b.second &&
         a.milliseconds == b.milliseconds;
}

// Writes the fields unchecked and in declaration order; an all-zero record passes through as it
// is.
void EncodeSystemTime(const SystemTime& t, uint8_t out[16]) {
  PutU16(out + 0, t.year);
  PutU16(out + 2, t.month);
  PutU16(out + 4, t.dayOfWeek);
  PutU16(out + 6, t.day);
  PutU16(out + 8, t.hour);
  PutU16(out + 10, t.minute);
  PutU16(out + 12, t.second);
  PutU16(out + 14, t.milliseconds);
}

SystemTime DecodeSystemTime(const uint8_t in[16]) {
  SystemTime t;
  t.year = GetU16(in + 0);
  t.month = GetU16(in + 2);
  t.dayOfWeek = GetU16(in + 4);
  t.day = GetU16(in + 6);
  t.hour = GetU16(in + 8);
  t.minute = GetU16(in + 10);
  t.second = GetU16(in + 12);
  t.milliseconds = GetU16(in + 14);
  return t;
}

// Input and output may be the same record, because AddMinutes writes only after it has read
// everything. On failure the time stays put.
void FixedClock::AdvanceMinutes(int64_t minutes) { AddMinutes(utc_, minutes, &utc_); }

void FixedClock::AdvanceMilliseconds(int64_t ms) {
  int64_t ft = 0;
  if (SystemTimeToFileTime(utc_, &ft)) FileTimeToSystemTime(ft + ms * kTicksPerMs, &utc_);
}

SystemTime FixedClock::LocalNow() {
  SystemTime t = utc_;
  AddMinutes(utc_, localOffset_, &t);
  return t;
}

void SetClockForTesting(Clock* clock) { g_clock.store(clock); }
SystemTime NowUtc() { return CurrentClock().UtcNow(); }
SystemTime NowLocal() { return CurrentClock().LocalNow(); }

bool SystemTimeToFileTime(const SystemTime& t, int64_t* fileTime) {
  // The month is tested before DaysInMonth uses it as an index; the order of these conditions
  // matters.
  if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > DaysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 59 ||
      t.milliseconds > 999) {
    return false;
  }
  const int64_t days = DaysFromCivil(t.year, t.month, t.day) + kDays1601To1970;
  const int64_t ms = days * kMsPerDay + ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 +
                     t.milliseconds;
  *fileTime = ms * kTicksPerMs;
  return true;
}

bool FileTimeToSystemTime(int64_t fileTime, SystemTime* t) {
  if (fileTime < 0 || fileTime > kMaxFileTime) return false;
  // Ticks below one millisecond are dropped, as the record has no place for them.
  const int64_t ms = fileTime / kTicksPerMs;
  const int64_t days = ms / kMsPerDay;
  int64_t rest = ms % kMsPerDay;
  int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days - kDays1601To1970, &y, &m, &d);
  // The top of the int64 range reaches into year 30828, which SystemTimeToFileTime refuses; this
  // keeps both directions to the same years.
  if (y > 30827) return false;
  SystemTime out;
  out.year = static_cast<uint16_t>(y);
  out.month = static_cast<uint16_t>(m);
  out.day = static_cast<uint16_t>(d);
  out.dayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  out.milliseconds = static_cast<uint16_t>(rest % 1000);
  rest /= 1000;
  out.second = static_cast<uint16_t>(rest % 60);
  rest /= 60;
  out.minute = static_cast<uint16_t>(rest % 60);
  out.hour = static_cast<uint16_t>(rest / 60);
  *t = out;
  return true;
}

bool AddMinutes(const SystemTime& t, int64_t minutes, SystemTime* out) {
  int64_t ft = 0;
  if (!SystemTimeToFileTime(t, &ft)) return false;
  // Beyond about ±15,000 centuries the sum would overflow; no real date lies there.
  if (minutes > kMaxFileTime / kTicksPerMinute || minutes < -(kMaxFileTime / kTicksPerMinute)) {
    return false;
  }
  // A sum below zero lies before 1601 and is refused, leaving out unchanged.
  return FileTimeToSystemTime(ft + minutes * kTicksPerMinute, out);
}

// From a to a point 90 seconds later is 1 minute, and 90 seconds earlier is -1, not -2.
bool WholeMinutesBetween(const SystemTime& a, const SystemTime& b, int64_t* minutes) {
  int64_t fa = 0, fb = 0;
  if (!SystemTimeToFileTime(a, &fa) || !SystemTimeToFileTime(b, &fb)) return false;
  // C++ division truncates toward zero, as the rule asks.
  *minutes = (fb - fa) / 10000000 / 60;
  return true;
}

}  // namespace sb
