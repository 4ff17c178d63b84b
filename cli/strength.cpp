/*
 * Turns zxcvbn's estimate in bits into a score, a word and a rough guessing time, or reports that
 * there is none when SB_HAVE_ZXCVBN is not defined.
 */
#include "cli/strength.h"

#include <cmath>
#include <cstdio>

#ifdef SB_HAVE_ZXCVBN
#include <zxcvbn.h>
#endif

namespace sb {
namespace cli {
namespace {

// The units run from largest to smallest, so the first that fits is used and its count rounded
// down: 90,000 seconds is "about 1 day".
std::string Duration(double seconds) {
  struct Unit {
    double seconds;
    const char* one;
    const char* many;
  };
  static const Unit kUnits[] = {{31557600.0 * 100, "century", "centuries"}, {31557600.0, "year", "years"},
                                {86400.0, "day", "days"},        {3600.0, "hour", "hours"},
                                {60.0, "minute", "minutes"},     {1.0, "second", "seconds"}};
  if (seconds < 1) return "less than a second";
  if (seconds >= 31557600.0 * 100 * 1000) return "more than 100,000 years";
  for (const Unit& u : kUnits) {
    if (seconds >= u.seconds) {
      const double n = std::floor(seconds / u.seconds);
      char buf[64];
      std::snprintf(buf, sizeof buf, "about %.0f %s", n, n == 1 ? u.one : u.many);
      return buf;
    }
  }
  return "less than a second";
}

}  // namespace

// A failed estimate leaves 0 bits and so counts as weak; check that the estimate succeeded first.
bool WeakPassword(const Strength& s) { return s.bits < kWeakBelowBits; }

#ifdef SB_HAVE_ZXCVBN
bool StrengthAvailable() { return true; }

bool EstimateStrength(const std::string& utf8, Strength* out) {
  *out = Strength();
  out->bits = ZxcvbnMatch(utf8.c_str(), nullptr, nullptr);
  // A value on a floor takes the higher level: 60 bits scores 3, "strong", and 59 scores 2. The
  // third floor equals kWeakBelowBits, so the two must move together.
  static const double kFloors[] = {30, 45, 60, 80};
  static const char* const kWords[] = {"very weak", "weak", "fair", "strong", "very strong"};
  int score = 0;
  while (score < 4 && out->bits >= kFloors[score]) ++score;
  out->score = score;
  out->word = kWords[score];
  // On average half the guesses find it.
  out->offlineTime = Duration(std::pow(2.0, out->bits - 1) / kOfflineGuessesPerSecond);
  return true;
}
#else
bool StrengthAvailable() { return false; }
bool EstimateStrength(const std::string&, Strength* out) {
  *out = Strength();
  return false;
}
#endif

}  // namespace cli
}  // namespace sb
