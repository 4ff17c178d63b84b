// New passwords and passphrases for `generate` and `--generate FIELD`.
//
// A password is drawn character by character from the chosen classes
// (upper, lower, digits, and the 32 ASCII symbols unless they are left out),
// with every class present at least once when the length allows: a draw
// that misses a class is drawn again whole, so each allowed password stays
// equally likely. A passphrase is words of the compiled-in 7,776-word list
// joined by a separator. Every choice takes its randomness from the OS
// (HostRandomBytes) without modulo bias.
//
// Failure: a length or word count out of range, or an OS random source that
// fails, gives false with a one-line reason; nothing is half-made.
// The result is the caller's, in a buffer that wipes itself. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/secure.h"

namespace sb {
namespace cli {

constexpr uint32_t kDefaultPasswordLength = 20;
constexpr uint32_t kMaxGeneratedChars = 255;  // a field holds at most this
constexpr uint32_t kMaxPassphraseWords = 40;

struct GeneratorOptions {
  uint32_t length = kDefaultPasswordLength;
  bool symbols = true;
  uint32_t words = 0;             // a passphrase of this many words when not 0
  std::string separator = " ";
};

// The alphabet of one class, for tests and help.
extern const char kUpper[];
extern const char kLower[];
extern const char kDigits[];
extern const char kSymbols[];

size_t PassphraseWordCount();
const char* PassphraseWord(size_t i);

// UTF-8 (ASCII for passwords; the separator may be any text).
bool Generate(const GeneratorOptions& options, SecureBytes* out, std::string* error);

}  // namespace cli
}  // namespace sb
