// estimate, and the warning create and passwd give about a weak new password.
#include <cstdio>
#include <istream>
#include <ostream>

#include "cli/commands.h"
#include "cli/json.h"
#include "cli/strength.h"
#include "cli/text.h"

namespace sb {
namespace cli {
namespace {

// Why strength matters more for this file than for a web login.
const char kOfflineNote[] =
    "anyone with a copy of the wallet file can try passwords offline as fast as MD5 runs (billions a second "
    "on one graphics card), with no lockout";

}  // namespace

// Only warns, on the error stream: the caller goes on with the password whatever the result.
// Nothing is printed when no estimate could be made or the password isn't weak.
void WarnIfWeak(Context& ctx, const std::u16string& password) {
  std::string utf8 = Utf16ToUtf8(password);
  Strength s;
  const bool known = EstimateStrength(utf8, &s);
  // The UTF-8 copy is wiped before the early return below, so it goes on each path.
  WipeMemory(&utf8[0], utf8.size());
  if (!known || !WeakPassword(s)) return;
  char bits[16];
  std::snprintf(bits, sizeof bits, "%.0f", s.bits);
  ctx.err << "safebinder-cli: warning: the new password is " << s.word << " (about " << bits
          << " bits): " << kOfflineNote << ", and would find it in " << s.offlineTime
          << "; a longer one is safer (safebinder-cli generate --length 16 makes one)\n";
}

// Takes the password from the hidden prompt, or from input when --stdin is given or the prompt
// fails. It opens no wallet.
int CmdEstimate(Context& ctx) {
  if (!StrengthAvailable()) return Fail(ctx, "this build has no strength estimate (it needs libzxcvbn)");
  SecureBytes line;
  bool got = !ctx.args.Has("--stdin") && ctx.host.readHidden && ctx.host.readHidden("Password to estimate: ", &line);
  if (!got) {
    // No terminal: the first line of standard input.
    line.clear();
    // The loop reads to the end of the line even past 4096 bytes, dropping the excess, so a longer
    // line is estimated by its first 4096 bytes. A bare newline leaves got false and ends in the
    // error below.
    for (int c; (c = ctx.in.get()) != std::char_traits<char>::eof() && c != '\n';) {
      got = true;
      if (line.size() < 4096) line.push_back(static_cast<uint8_t>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  if (!got && line.empty()) return Fail(ctx, "no password to estimate (type it at the terminal or give it on standard input)");
  std::string utf8(line.begin(), line.end());
  std::u16string check;
  // The UTF-16 form serves only to test the encoding. The result is acted on after both copies are
  // wiped, so the error return leaves neither behind.
  const bool valid = Utf8ToUtf16(utf8, &check);
  Strength s;
  EstimateStrength(utf8, &s);
  WipeMemory(&utf8[0], utf8.size());
  // WipeMemory counts bytes: 10 UTF-16 units make 20.
  if (!check.empty()) WipeMemory(&check[0], check.size() * sizeof(char16_t));
  if (!valid) return Fail(ctx, "the password is not valid UTF-8", kExitUsage);
  char bits[16];
  // One decimal here, so 41.27 gives 41.3; JSON takes the same text unquoted, as a number.
  std::snprintf(bits, sizeof bits, "%.1f", s.bits);
  if (ctx.args.Has("--json")) {
    JsonWriter j;
    j.BeginObject()
        .Key("bits")
        .Raw(bits)
        .Field("score", static_cast<uint64_t>(s.score))
        .Field("strength", s.word)
        .Flag("weak", WeakPassword(s))
        .Field("offlineTime", s.offlineTime.c_str())
        .EndObject();
    ctx.out << j.str() << "\n";
    return 0;
  }
  ctx.out << "Strength: " << s.word << " (" << bits << " bits, score " << s.score << " of 4)\n"
          << "Time to guess it offline at 10 billion guesses a second: " << s.offlineTime << "\n";
  if (WeakPassword(s)) ctx.out << "Too weak for a wallet: " << kOfflineNote << ".\n";
  return 0;
}

}  // namespace cli
}  // namespace sb
