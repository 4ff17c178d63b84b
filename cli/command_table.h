// The command table as documentation: what --help, the manual page and the
// shell completion are made from, so that none of them can drift from the
// commands the program really has.
//
// CommandDocs lists every command in the table's order with its usage line,
// summary, one example and every option it accepts. ManPage and
// BashCompletion render the table; the build writes both files (see
// cli/CMakeLists.txt). Pure functions of the table; any thread.
#pragma once

#include <string>
#include <vector>

namespace sb {
namespace cli {

constexpr char kCliVersion[] = "1.0";

// The exit statuses, as --help and the manual page list them.
constexpr char kExitStatusNote[] =
    "Exit status: 0 done, 1 failed, 2 wrong usage (an unknown option, a bad value, a name that fits\n"
    "more than one thing), 3 not found (card, category, field, type, or a search with no match),\n"
    "4 wrong password or locked out.\n";

struct CommandDoc {
  std::string name;
  std::string usage;    // after "safebinder-cli "
  std::string summary;
  std::string example;  // after "safebinder-cli ", or empty
  std::vector<std::string> options;  // with their dashes, --help included
  bool opensWallet = false;          // its first argument is a wallet
};

std::vector<CommandDoc> CommandDocs();

// safebinder-cli(1) in man(7) markup.
std::string ManPage();
// A bash completion script: commands, each command's options, and the
// category and card paths of the wallet named on the line (listed with
// "ls WALLET --paths", which asks for no password).
std::string BashCompletion();

}  // namespace cli
}  // namespace sb
