/*
 * Takes a command line from its arguments to an exit status. RunCli passes the arguments to Run,
 * which finds the command's row in the table, parses the rest against that row's option rules,
 * checks the number of positional arguments and calls the row's function with a Context. The same
 * table feeds the help texts and CommandDocs, so a change to a row alters parsing and
 * documentation together. Custom card types are state that outlives a command: they are dropped
 * before a command runs and again once Run returns. RunCli turns standard exceptions and unwritten
 * output into failures.
 */
#include <exception>
#include <istream>
#include <ostream>

#include "cli/cli.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/names.h"
#include "cli/platform.h"
#include "store/custom_forms.h"

namespace sb {
namespace cli {
namespace {

// One row of the command table. The row is the single source for a command: Run parses and
// dispatches by it, PrintUsage and PrintCommandHelp print it, and CommandDocs copies it out.
struct Command {
  const char* name;
  // More than help text: OpensWallet searches it for the word WALLET, and that decides whether the
  // command accepts --password-stdin. Rewording a usage line can therefore change what the parser
  // takes.
  const char* usage;    // after "safebinder-cli "
  const char* summary;
  // Both bounds are inclusive and count positional arguments only, without the command's name or
  // its options. A word such as "send" in "beam send WALLET CARD" is positional too, which is why
  // beam has 3 and 3.
  size_t minArgs;
  size_t maxArgs;
  // Only the command's own options. Run adds --help, and --password-stdin where a wallet is
  // opened, so neither belongs in a row.
  std::vector<OptionRule> options;
  // Run looks only at whether the result is kExitDone. For any other result the exit status comes
  // from the Context's failStatus, so a command that wants a particular status has to set it
  // there.
  int (*run)(Context&);
  // Unused
  const char* example;  // one command line, after "safebinder-cli "
};

// Rules that several commands share. The flags follow the usage lines: the first is true where the
// option is written with a value, the second where it is written with "..." and may be repeated.
// An option whose shape differs between commands is spelled out in its row instead: --picture
// takes a file in attach but stands alone in detach and extract.
const OptionRule kJson{"--json", false, false};
const OptionRule kForms{"--forms", true, false};
const OptionRule kName{"--name", true, false};
const OptionRule kSet{"--set", true, true};
const OptionRule kAsk{"--ask", true, true};
const OptionRule kNotes{"--notes", true, false};
const OptionRule kGenerate{"--generate", true, true};
const OptionRule kLength{"--length", true, false};
const OptionRule kWords{"--words", true, false};
const OptionRule kNoSymbols{"--no-symbols", false, false};
const OptionRule kSeparator{"--separator", true, false};
const OptionRule kForce{"--force", false, false};

// The table is built on the first call and never changed afterwards, so references and pointers
// into it stay good for the rest of the run. Row order is the order of the general help and of
// CommandDocs. Two names may share a function, as shell and open do with CmdShell.
const std::vector<Command>& Commands() {
  static const std::vector<Command> kCommands = {
      {"create", "create WALLET", "Creates a new wallet; the password is asked twice.", 1, 1, {}, CmdCreate, "create bank.wal"},
      {"info", "info WALLET [--json]", "Shows the header: id counter, settings blocks, counts.", 1, 1, {kJson},
       CmdInfo, "info bank.wal --json"},
      {"ls", "ls WALLET [--json|--paths] [--forms FILE]",
       "Lists the categories in file order, each with its cards; --paths prints one category or card path a line.",
       1, 1, {kJson, {"--paths", false, false}, kForms}, CmdLs, "ls bank.wal --json"},
      {"types", "types [--json] [--forms FILE]",
       "Lists every card type (the built-in ones, then those of --forms) with its key and fields.", 0, 0,
       {kJson, kForms}, CmdTypes, "types --json"},
      {"add-category", "add-category WALLET --name NAME [--type TYPE] [--icon N] [--protected]",
       "Adds a category and prints its id.", 1, 1,
       {kName, {"--type", true, false}, {"--icon", true, false}, {"--protected", false, false}, kForms},
       CmdAddCategory, "add-category bank.wal --name Bank --type \"Bank Account\" --protected"},
      {"edit-category",
       "edit-category WALLET CATEGORY [--name NAME] [--icon N] [--type TYPE] [--protected|--unprotected]",
       "Renames a category or changes its icon, its default card type or its protection (converting its cards'"
       " data).",
       2, 2,
       {kName, {"--icon", true, false}, {"--type", true, false}, {"--protected", false, false},
        {"--unprotected", false, false}, kForms},
       CmdEditCategory, "edit-category bank.wal Bank --name Banking --protected"},
      {"add-card",
       "add-card WALLET --category CATEGORY [--type TYPE] --name NAME [--set FIELD=VALUE]... [--ask FIELD]..."
       " [--generate FIELD]... [--length N|--words N] [--no-symbols] [--separator S] [--notes TEXT] [--forms FILE]",
       "Adds a card and prints its id; --generate stores a new password (see generate) and prints nothing of it.", 1,
       1,
       {{"--category", true, false}, {"--type", true, false}, kName, kSet, kAsk, kGenerate, kLength, kWords,
        kNoSymbols, kSeparator, kNotes, kForms},
       CmdAddCard, "add-card bank.wal --category Bank --name \"Current account\" --generate \"Online password\""},
      {"show", "show WALLET CARD [--field FIELD] [--json] [--reveal] [--forms FILE]",
       "Shows a card, or with --field one value alone; hidden values are masked unless --reveal.", 2, 2,
       {kJson, {"--reveal", false, false}, {"--field", true, false}, kForms}, CmdShow, "show bank.wal \"Bank/Current account\" --json"},
      {"edit-card",
       "edit-card WALLET CARD [--name NAME] [--set FIELD=VALUE]... [--ask FIELD]... [--generate FIELD]..."
       " [--length N|--words N] [--no-symbols] [--separator S] [--notes TEXT] [--forms FILE]",
       "Changes a card; an empty VALUE clears the field, --generate stores a new password and prints nothing of it.",
       2, 2, {kName, kSet, kAsk, kGenerate, kLength, kWords, kNoSymbols, kSeparator, kNotes, kForms}, CmdEditCard, "edit-card bank.wal \"Bank/Current account\" --set \"Sort code=40-11-22\""},
      {"mv", "mv WALLET CARD CATEGORY",
       "Moves a card to another category, encrypting or decrypting its data as the category asks.", 3, 3, {},
       CmdMv, "mv bank.wal \"Bank/Current account\" Everyday"},
      {"attach", "attach WALLET CARD --picture FILE [--position N] | --sound FILE [--auto-play]",
       "Attaches a picture (at position 1 to 9 of a 3 x 3 grid, 3 top right by default, or 10 tiled) or a"
       " sound (played when the card opens with --auto-play), replacing the card's own.",
       2, 2,
       {{"--picture", true, false}, {"--position", true, false}, {"--sound", true, false},
        {"--auto-play", false, false}, kForms},
       CmdAttach, "attach bank.wal \"Bank/Current account\" --picture card.jpg --position 5"},
      {"detach", "detach WALLET CARD --picture|--sound", "Removes the card's picture or sound.", 2, 2,
       {{"--picture", false, false}, {"--sound", false, false}, kForms}, CmdDetach, "detach bank.wal \"Bank/Current account\" --picture"},
      {"extract", "extract WALLET CARD --picture|--sound --out FILE",
       "Writes the card's picture or sound to a new file (never over an existing one, the wallet or its"
       " journal). The wallet keeps a file padded with zero bytes to a multiple of 4: a BMP or wave comes back"
       " exactly as attached, its header telling its length; any other file with the padding kept (up to 3 zero"
       " bytes after its end, which its viewers ignore), since a zero at its end may be its own.",
       2,
       2, {{"--picture", false, false}, {"--sound", false, false}, {"--out", true, false}, kForms}, CmdExtract,
       "extract bank.wal \"Bank/Current account\" --picture --out copy.jpg"},
      {"rm", "rm WALLET CARD|CATEGORY", "Removes a card, or a category with its cards.", 2, 2, {}, CmdRm,
       "rm bank.wal \"Bank/Current account\""},
      {"protect", "protect WALLET CATEGORY on|off",
       "Turns a category's protection on or off, converting its cards' data.", 3, 3, {}, CmdProtect, "protect bank.wal Bank on"},
      {"passwd", "passwd WALLET", "Changes the wallet's password.", 1, 1, {}, CmdPasswd, "passwd bank.wal"},
      {"check", "check WALLET", "Walks the file and reports what is wrong; exit 0 only when it is sound.", 1, 1,
       {}, CmdCheck, "check bank.wal"},
      {"forms", "forms FILE [--json]", "Lists the card types of a custom forms file.", 1, 1, {kJson}, CmdForms,
       "forms myforms.dat --json"},
      {"export", "export WALLET OUT|- [--format text|csv|json|keepass-xml] [--force] [--forms FILE]",
       "Writes the whole wallet, unencrypted (\"-\": standard output): the device's text (the default), "
       "KeePassXC's CSV columns, our JSON, or KeePass 2 XML for keepassxc-cli import. An existing file is "
       "replaced only with --force; a device or pipe is written in place; a link is refused.",
       2, 2, {kForms, kForce, {"--format", true, false}}, CmdExport, "export bank.wal bank.csv --format csv"},
      {"import", "import WALLET FILE [--format keepassxc-csv|keepass-xml|bitwarden-json|csv] [--category NAME] [--dry-run]",
       "Brings in another password manager's export (the format is recognised from the file when not given): "
       "each entry a card of the type that fits it, each group or folder a protected category (or all in "
       "--category NAME), values without a field of their own in the card's notes. One change: on any error "
       "nothing is stored. --dry-run counts without storing.",
       2, 2, {{"--format", true, false}, {"--category", true, false}, {"--dry-run", false, false}}, CmdImport,
       "import bank.wal vault.xml --dry-run"},
      {"recover", "recover WALLET [--json]", "Makes a recovery copy of a damaged wallet beside it (the next free name when one of that second"
       " exists), mending its header where the damage can be undone and saying what it mended or cannot.",
       1, 1, {kJson},
       CmdRecover, "recover bank.wal"},
      {"copy-card", "copy-card WALLET CARD OUT|- [--force]",
       "Writes a card as a clipboard block file (\"-\": standard output). An existing file is replaced only "
       "with --force; a device or pipe is written in place; a link is refused.",
       3, 3, {kForce}, CmdCopyCard, "copy-card bank.wal \"Bank/Current account\" account.card"},
      {"paste-card", "paste-card WALLET CATEGORY IN.card", "Adds the card of a clipboard block file.", 3, 3, {},
       CmdPasteCard, "paste-card bank.wal Bank account.card"},
      {"search", "search WALLET TEXT [--json] [--forms FILE]",
       "Lists the cards whose name or stored text holds TEXT, in any case, as the program finds them.", 2, 2,
       {kJson, kForms}, CmdSearch, "search bank.wal visa --json"},
      {"set",
       "set WALLET [--idle-lock on|off] [--idle-minutes N] [--exit-on-idle on|off] [--lockout on|off] "
       "[--max-failed N] [--lockout-minutes N] [--password-at-open on|off] [--text-size N] [--layout N] "
       "[--card-colours TEXT,BACK] [--notes-colours TEXT,BACK] [--forms FILE|--no-forms]",
       "Changes the wallet's settings as the options sheet does (minutes 1 to 999, attempts 1 to 99, text size "
       "0 to 4, layout 0 to 3, colours 0xBBGGRR, a forms file name in the program's folder).",
       1, 1,
       {{"--idle-lock", true, false}, {"--idle-minutes", true, false}, {"--exit-on-idle", true, false},
        {"--lockout", true, false}, {"--max-failed", true, false}, {"--lockout-minutes", true, false},
        {"--password-at-open", true, false}, {"--text-size", true, false}, {"--layout", true, false},
        {"--card-colours", true, false}, {"--notes-colours", true, false}, kForms, {"--no-forms", false, false}},
       CmdSet, "set bank.wal --idle-lock on --idle-minutes 5"},
      {"clip", "clip WALLET CARD [--field FIELD] [--seconds N] [--forms FILE]",
       "Copies one value (the first hidden field's, else the first field's) to the clipboard without showing it,"
       " and clears it after N seconds (10; 0 leaves it) if the clipboard still holds it; Ctrl-C clears it at once.",
       2, 2, {{"--field", true, false}, {"--seconds", true, false}, kForms}, CmdClip,
       "clip bank.wal \"Bank/Current account\" --seconds 20"},
      {"shell", "shell WALLET [--idle MINUTES]",
       "Asks the password once, then reads commands without the wallet argument; after the wallet's idle-lock"
       " minutes (or --idle, 0 never) without a command it asks again. The history masks values.",
       1, 1, {{"--idle", true, false}}, CmdShell, "shell bank.wal --idle 5"},
      {"open", "open WALLET [--idle MINUTES]", "The same as shell.", 1, 1, {{"--idle", true, false}}, CmdShell,
       "open bank.wal"},
      {"generate", "generate [--length N] [--no-symbols] | generate --words N [--separator S]",
       "Prints a new password from the system's random source: N characters (20 by default) from upper and lower"
       " case letters, digits and symbols, or a passphrase of N words from a list of 7,776 joined by S (a space).",
       0, 0, {kLength, kNoSymbols, kWords, kSeparator}, CmdGenerate, "generate --words 6 --separator -"},
      {"estimate", "estimate [--json] [--stdin]",
       "Reads a password (at the terminal without echo; with --stdin, or without a terminal, the first line of"
       " standard input) and prints how hard it is to guess, as zxcvbn estimates it, and how long offline"
       " guessing of a wallet would take.",
       0, 0, {kJson, {"--stdin", false, false}}, CmdEstimate, "estimate --json"},
      {"beam", "beam send WALLET CARD [--timeout SECONDS] | beam receive WALLET CATEGORY [--timeout SECONDS]",
       "Beams a card to another device, or receives one into a category and prints its new id.", 3, 3,
       {{"--timeout", true, false}}, CmdBeam, "beam receive bank.wal Bank --timeout 60"},
  };
  return kCommands;
}

// Printed for commands that open a wallet, and in the general help. This note and the next end
// with a line break, because the printing functions put the following text directly after them.
const char kPasswordNote[] =
    "Passwords are read from the terminal without echo, one per line from standard input with\n"
    "--password-stdin, or from the environment variable SAFEBINDER_PASSWORD.\n";
// The order matters to scripts that use --password-stdin: the lines for --ask values come first on
// standard input, then the password.
const char kAskNote[] =
    "A value given with --ask FIELD is read the same way (from the terminal, or a line of standard\n"
    "input before any password with --password-stdin), so it never shows in the list of processes.\n";

// Goes by the capitalised word in the usage line, so there is no separate flag to keep in step.
// "create WALLET" counts, while estimate does not: its usage never has the word, and it brings its
// own --stdin option.
bool OpensWallet(const Command& c) { return std::string(c.usage).find("WALLET") != std::string::npos; }
// Looks in the command's own row only, so it does not find --help or --password-stdin, which are
// added later. The names are compared as text because comparing the two pointers would not compare
// their characters.
bool HasOption(const Command& c, const char* name) {
  for (const OptionRule& o : c.options) {
    if (std::string(o.name) == name) return true;
  }
  return false;
}

// The caller chooses the stream: Run sends this to standard output when help was asked for and to
// the error stream when no command was given. ArgumentNotes gets a string of placeholder words
// here, where PrintCommandHelp gives it one command's usage line.
void PrintUsage(std::ostream& o) {
  o << "Usage: safebinder-cli COMMAND ARGS... [--password-stdin]\n"
       "       safebinder-cli help COMMAND | --version\n\nCommands:\n";
  for (const Command& c : Commands()) o << "  " << c.usage << "\n";
  o << "\n" << ArgumentNotes("CARD CATEGORY TYPE FIELD") << kPasswordNote << kAskNote << kExitStatusNote
    << "Run \"safebinder-cli help COMMAND\" for one command.\n";
}

// Reached by both "help COMMAND" and "COMMAND --help", so the two print the same text. For info
// the first line ends "info WALLET [--json] [--password-stdin]"; for generate, which opens no
// wallet, nothing is appended and the password note is left out.
void PrintCommandHelp(std::ostream& o, const Command& c) {
  o << "Usage: safebinder-cli " << c.usage << (OpensWallet(c) ? " [--password-stdin]" : "") << "\n"
    << c.summary << "\n\n"
    << ArgumentNotes(c.usage);
  if (OpensWallet(c)) o << kPasswordNote;
  if (HasOption(c, "--ask")) o << kAskNote;
  if (c.example != nullptr) o << "\nExample:\n  safebinder-cli " << c.example << "\n";
  o << "\n" << kExitStatusNote;
}

// The match is exact and case-sensitive, and an unknown name gives null. The result points into
// the static table, so the caller must not free it.
const Command* FindCommand(const std::string& name) {
  for (const Command& c : Commands()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// Carries out one command and returns its exit status. The checks run from the general to the
// particular: the general help and version, the command's name, its options, its help, the
// argument count. Nothing touches the custom forms or builds a Context until all of them have
// passed. Exceptions are left to RunCli.
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
        const CliHost& host) {
  // Must come first, since the tests below read args[0]. A missing command is a usage error, so
  // the help goes to the error stream here, unlike an explicit --help.
  if (args.empty()) {
    PrintUsage(err);
    return kExitUsage;
  }
  // A bare "help" has to be caught here: from this point on, args[0] being "help" means that
  // args[1] exists, and the command lookup below relies on that.
  if (args[0] == "--help" || args[0] == "-h" || (args[0] == "help" && args.size() == 1)) {
    PrintUsage(out);
    return kExitDone;
  }
  if (args[0] == "--version") {
    out << "safebinder-cli " << kCliVersion << "\n";
    return kExitDone;
  }
  // "help COMMAND" is "COMMAND --help".
  const bool helpFor = args[0] == "help";
  const Command* cmd = FindCommand(helpFor ? args[1] : args[0]);
  if (cmd == nullptr) {
    err << "safebinder-cli: unknown command " << (helpFor ? args[1] : args[0]) << " (try --help)\n";
    return kExitUsage;
  }
  if (helpFor) {
    // The command's name is already known to be good here, so "help ls extra" gets this usage line
    // while "help nosuch extra" is reported as an unknown command.
    if (args.size() > 2) {
      err << "safebinder-cli: usage: safebinder-cli help COMMAND\n";
      return kExitUsage;
    }
    PrintCommandHelp(out, *cmd);
    return kExitDone;
  }
  // A copy, because the table is shared by every call and must not collect the options added here.
  // CommandDocs adds the same two under the same conditions; a new common option has to go into
  // both places.
  std::vector<OptionRule> rules = cmd->options;
  rules.push_back({"--help", false, false});
  if (OpensWallet(*cmd)) rules.push_back({"--password-stdin", false, false});
  ParsedArgs parsed;
  std::string error;
  // Parsing starts at index 1, past the command's name. An option that breaks the rules is
  // reported before --help is looked at, so help is printed only when the whole line parses.
  if (!ParseArgs(args, 1, rules, &parsed, &error)) {
    err << "safebinder-cli: " << cmd->name << ": " << error << "\n";
    return kExitUsage;
  }
  // Has to precede the count check: "ls --help" has no wallet argument and would otherwise be
  // refused for having 0 positional arguments where ls needs 1.
  if (parsed.Has("--help")) {
    PrintCommandHelp(out, *cmd);
    return kExitDone;
  }
  // With mv, whose bounds are 3 and 3, "mv bank.wal Card" has only 2 positional arguments and gets
  // the usage line instead of reaching CmdMv.
  if (parsed.positional.size() < cmd->minArgs || parsed.positional.size() > cmd->maxArgs) {
    err << "safebinder-cli: usage: safebinder-cli " << cmd->usage << "\n";
    return kExitUsage;
  }
  // Custom types are known only through this command's --forms.
  UnloadCustomForms();
  // The --password-stdin flag is read before the next line moves the parsed arguments into the
  // Context; after the move, parsed no longer holds anything to rely on.
  Context ctx(host, in, out, err, parsed.Has("--password-stdin"));
  ctx.args = std::move(parsed);
  const int rc = cmd->run(ctx);
  // The command's own result says only whether it succeeded; the reason for a failure travels in
  // the Context. A command that returns anything but kExitDone thus ends with failStatus, whatever
  // number it returned.
  return rc == kExitDone ? kExitDone : ctx.failStatus;
}

}  // namespace

// Copies the table into plain descriptions, one per row in table order. For types the options come
// out as --json, --forms and --help, with opensWallet false; a wallet command gets
// --password-stdin as well, matching what Run accepts.
std::vector<CommandDoc> CommandDocs() {
  std::vector<CommandDoc> docs;
  for (const Command& c : Commands()) {
    CommandDoc d;
    d.name = c.name;
    d.usage = c.usage;
    d.summary = c.summary;
    // A null example is allowed in a row and becomes an empty string here; PrintCommandHelp leaves
    // out its Example section in the same case.
    d.example = c.example != nullptr ? c.example : "";
    // Only the names are carried over, not whether an option takes a value or repeats; a reader of
    // the description finds that in the usage text.
    for (const OptionRule& o : c.options) d.options.push_back(o.name);
    d.options.push_back("--help");
    if (OpensWallet(c)) d.options.push_back("--password-stdin");
    d.opensWallet = OpensWallet(c);
    docs.push_back(d);
  }
  return docs;
}

// Connects the host callbacks to the functions of cli/platform.h, so that the commands reach the
// terminal, clipboard, clock and environment through the CliHost they are given. A caller that
// needs other behaviour passes its own CliHost to the longer RunCli.
CliHost SystemHost() {
  CliHost host;
  host.getEnv = HostGetEnv;
  host.readHidden = HostReadHidden;
  host.clipboardPut = HostClipboardPut;
  host.clipboardGet = HostClipboardGet;
  host.clipboardClear = HostClipboardClear;
  host.catchInterrupts = HostCatchInterrupts;
  host.waitOrInterrupt = HostWaitOrInterrupt;
  host.nowMs = HostNowMs;
  host.waitForInput = HostWaitForInput;
  return host;
}

// The outer shell around Run: it drops the custom forms, checks that the output arrived and
// reports exceptions on the error stream.
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           const CliHost& host) {
  try {
    int rc = Run(args, in, out, err, host);
    UnloadCustomForms();
    // Flushed before the stream is tested, because a write that sits in a buffer can fail only
    // when it is pushed out; testing first could miss a full disk.
    out.flush();
    // Output that never arrived (a full disk, a closed pipe) is a failure,
    // even when the command's change was made.
    if (!out.good()) {
      // A result of 0 gets the extra words so that the user does not repeat a command, such as
      // add-card, whose change is already stored.
      err << "safebinder-cli: cannot write the output" << (rc == 0 ? " (the command itself was carried out)" : "")
          << "\n";
      return kExitFailed;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is itself a std::exception, so its handler has to stand before the general
    // one to give this fixed message.
    err << "safebinder-cli: out of memory\n";
  } catch (const std::exception& e) {
    err << "safebinder-cli: " << e.what() << "\n";
  }
  // Reached only after one of the handlers above has printed its message; the flush and the output
  // check are skipped on this path.
  return 1;
}

// The temporary CliHost lives until the inner call returns, so passing it by reference is enough.
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  return RunCli(args, in, out, err, SystemHost());
}

}  // namespace cli
}  // namespace sb
