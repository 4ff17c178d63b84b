/*
 * Generate checks the options and hands them to Password or Passphrase, which build the result in
 * the caller's buffer. Both pick by index, from a joined alphabet or from the word table, and take
 * each index from Uniform, the one place that asks HostRandomBytes. When a draw fails, the builder
 * empties the buffer before it returns false, so no partial secret is left in it. No state is kept
 * between calls.
 */
#include "cli/generator.h"

#include <cstring>
#include <vector>

#include "cli/platform.h"

namespace sb {
namespace cli {

const char kUpper[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char kLower[] = "abcdefghijklmnopqrstuvwxyz";
const char kDigits[] = "0123456789";
const char kSymbols[] = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

namespace {

const char* const kWords[] = {
#include "cli/words/eff_large_words.inc"
};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];
static_assert(kWordCount == 7776, "the passphrase list has 7,776 words");

// A uniform number below `bound` (at most 2^32): draws above the largest
// multiple of `bound` are thrown away, so no value is favoured.
bool Uniform(uint64_t bound, uint32_t* out) {
  // The range needs 64 bits, as 2^32 does not fit in 32. With 94 characters the remainder is 42,
  // so limit is 4294967254 and the 42 draws from there up are repeated; otherwise the first 42
  // characters would come up slightly more often. A bound of 0 would divide by zero.
  const uint64_t range = uint64_t(1) << 32;
  const uint64_t limit = range - range % bound;
  for (;;) {
    uint32_t r = 0;
    if (!HostRandomBytes(&r, sizeof r)) return false;
    if (r < limit) {
      *out = static_cast<uint32_t>(r % bound);
      WipeMemory(&r, sizeof r);
      return true;
    }
  }
}

bool Password(const GeneratorOptions& o, SecureBytes* out, std::string* error) {
  std::vector<const char*> classes = {kUpper, kLower, kDigits};
  if (o.symbols) classes.push_back(kSymbols);
  std::string alphabet;
  for (const char* c : classes) alphabet += c;
  // Every class once when there is room; a draw without one is drawn again.
  const bool everyClass = o.length >= classes.size();
  for (;;) {
    out->clear();
    for (uint32_t i = 0; i < o.length; ++i) {
      uint32_t k;
      if (!Uniform(alphabet.size(), &k)) {
        out->clear();
        *error = "the system's random source failed";
        return false;
      }
      out->push_back(static_cast<uint8_t>(alphabet[k]));
    }
    // Three characters cannot hold four classes, so for such a length the first draw stands.
    if (!everyClass) return true;
    bool all = true;
    for (const char* c : classes) {
      bool seen = false;
      for (uint8_t ch : *out) seen = seen || std::strchr(c, ch) != nullptr;
      all = all && seen;
    }
    if (all) return true;
  }
}

bool Passphrase(const GeneratorOptions& o, SecureBytes* out, std::string* error) {
  out->clear();
  for (uint32_t i = 0; i < o.words; ++i) {
    uint32_t k;
    if (!Uniform(kWordCount, &k)) {
      out->clear();
      *error = "the system's random source failed";
      return false;
    }
    if (i != 0) out->insert(out->end(), o.separator.begin(), o.separator.end());
    out->insert(out->end(), kWords[k], kWords[k] + std::strlen(kWords[k]));
  }
  // Words differ in length, so the size is known only after drawing. It counts bytes: a non-ASCII
  // separator character counts more than once.
  if (out->size() > kMaxGeneratedChars) {
    out->clear();
    *error = "the passphrase would be longer than " + std::to_string(kMaxGeneratedChars) +
             " characters; use fewer words or a shorter separator";
    return false;
  }
  return true;
}

}  // namespace

size_t PassphraseWordCount() { return kWordCount; }
const char* PassphraseWord(size_t i) { return i < kWordCount ? kWords[i] : nullptr; }

bool Generate(const GeneratorOptions& options, SecureBytes* out, std::string* error) {
  // A word count wins over a length, which is then not even checked.
  if (options.words != 0) {
    if (options.words > kMaxPassphraseWords) {
      *error = "--words must be from 1 to " + std::to_string(kMaxPassphraseWords);
      return false;
    }
    return Passphrase(options, out, error);
  }
  if (options.length < 1 || options.length > kMaxGeneratedChars) {
    *error = "--length must be from 1 to " + std::to_string(kMaxGeneratedChars);
    return false;
  }
  return Password(options, out, error);
}

}  // namespace cli
}  // namespace sb
