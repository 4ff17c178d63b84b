// generate: one new password or passphrase on standard output; and the
// generator's options as add-card's and edit-card's --generate take them.
#include <ostream>

#include "cli/commands.h"
#include "cli/generator.h"
#include "cli/text.h"

namespace sb {
namespace cli {

// Turns the command line into generator options and prints one generated secret followed by a
// newline. GeneratorArgs resets the options to their defaults first, so values from an earlier
// call cannot linger, and it reports its own errors; a caller only has to stop on false.
bool GeneratorArgs(Context& ctx, GeneratorOptions* options) {
  *options = GeneratorOptions();
  if (const std::string* v = ctx.args.Value("--length")) {
    if (!ArgNumber(ctx, *v, "--length", &options->length)) return false;
  }
  if (const std::string* v = ctx.args.Value("--words")) {
    if (!ArgNumber(ctx, *v, "--words", &options->words)) return false;
    if (options->words == 0) {
      Fail(ctx, "--words must be from 1 to " + std::to_string(kMaxPassphraseWords), kExitUsage);
      return false;
    }
    // A passphrase is measured in words, so the two character options would have no meaning beside
    // --words.
    if (ctx.args.Has("--length") || ctx.args.Has("--no-symbols")) {
      Fail(ctx, "--words makes a passphrase: leave out --length and --no-symbols", kExitUsage);
      return false;
    }
  } else if (ctx.args.Has("--separator")) {
    Fail(ctx, "--separator goes with --words", kExitUsage);
    return false;
  }
  options->symbols = !ctx.args.Has("--no-symbols");
  if (const std::string* v = ctx.args.Value("--separator")) {
    std::u16string check;
    // The converted text is only a check that the argument is valid; the separator is kept as the
    // bytes given.
    if (!ArgText(ctx, *v, "the separator", &check)) return false;
    options->separator = *v;
  }
  return true;
}

int CmdGenerate(Context& ctx) {
  GeneratorOptions options;
  if (!GeneratorArgs(ctx, &options)) return 1;
  SecureBytes made;
  std::string error;
  if (!Generate(options, &made, &error)) return Fail(ctx, error, kExitUsage);
  made.push_back('\n');
  ctx.out.write(reinterpret_cast<const char*>(made.data()), static_cast<std::streamsize>(made.size()));
  return 0;
}

}  // namespace cli
}  // namespace sb
