// How hard a password is to guess, estimated with zxcvbn (Debian's
// libzxcvbn): its patterns (words, names, keyboard runs, dates, repeats)
// make "Password1" weak where a count of character classes would not.
//
// The levels are set for this wallet's file format, which anyone holding a
// copy can attack offline at the speed of MD5 with no lockout: below 60 bits
// a password is not one to trust such a file to.
//
// Builds without the library (the Windows build) have no estimate:
// StrengthAvailable is false and EstimateStrength fails. Any thread.
#pragma once

#include <string>

namespace sb {
namespace cli {

constexpr double kWeakBelowBits = 60;
// Guesses a second that one graphics card makes against a salted MD5.
constexpr double kOfflineGuessesPerSecond = 1e10;

struct Strength {
  double bits = 0;        // log2 of the guesses needed
  int score = 0;          // 0 very weak .. 4 very strong
  const char* word = "";  // the score as a word
  std::string offlineTime;  // at kOfflineGuessesPerSecond: "about 3 hours", "less than a second"
};

bool StrengthAvailable();
bool EstimateStrength(const std::string& utf8, Strength* out);
bool WeakPassword(const Strength& s);

}  // namespace cli
}  // namespace sb
