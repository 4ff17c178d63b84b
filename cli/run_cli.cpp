#include <exception>
#include <istream>
#include <ostream>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/names.h"
#include "cli/platform.h"
#include "store/custom_forms.h"

namespace sb {
namespace cli {
namespace {

struct Command {
  const char* name;
  const char* usage;    // after "safebinder-cli "
  const char* summary;
  size_t minArgs;
  size_t maxArgs;
  std::vector<OptionRule> options;
  int (*run)(Context&);
};

const OptionRule kJson{"--json", false, false};
const OptionRule kForms{"--forms", true, false};
const OptionRule kName{"--name", true, false};
const OptionRule kSet{"--set", true, true};
const OptionRule kAsk{"--ask", true, true};
const OptionRule kNotes{"--notes", true, false};
const OptionRule kForce{"--force", false, false};

const std::vector<Command>& Commands() {
  static const std::vector<Command> kCommands = {
      {"create", "create WALLET", "Creates a new wallet; the password is asked twice.", 1, 1, {}, CmdCreate},
      {"info", "info WALLET [--json]", "Shows the header: id counter, settings blocks, counts.", 1, 1, {kJson},
       CmdInfo},
      {"ls", "ls WALLET [--json] [--forms FILE]", "Lists the categories in file order, each with its cards.", 1,
       1, {kJson, kForms}, CmdLs},
      {"types", "types [--json] [--forms FILE]",
       "Lists every card type (the built-in ones, then those of --forms) with its key and fields.", 0, 0,
       {kJson, kForms}, CmdTypes},
      {"add-category", "add-category WALLET --name NAME [--type TYPE] [--icon N] [--protected]",
       "Adds a category and prints its id.", 1, 1,
       {kName, {"--type", true, false}, {"--icon", true, false}, {"--protected", false, false}, kForms},
       CmdAddCategory},
      {"add-card",
       "add-card WALLET --category CATEGORY [--type TYPE] --name NAME [--set FIELD=VALUE]... [--ask FIELD]... [--notes TEXT]"
       " [--forms FILE]",
       "Adds a card and prints its id.", 1, 1,
       {{"--category", true, false}, {"--type", true, false}, kName, kSet, kAsk, kNotes, kForms}, CmdAddCard},
      {"show", "show WALLET CARD [--field FIELD] [--json] [--reveal] [--forms FILE]",
       "Shows a card, or with --field one value alone; hidden values are masked unless --reveal.", 2, 2,
       {kJson, {"--reveal", false, false}, {"--field", true, false}, kForms}, CmdShow},
      {"edit-card",
       "edit-card WALLET CARD [--name NAME] [--set FIELD=VALUE]... [--ask FIELD]... [--notes TEXT] [--forms FILE]",
       "Changes a card; an empty VALUE clears the field.", 2, 2, {kName, kSet, kAsk, kNotes, kForms}, CmdEditCard},
      {"mv", "mv WALLET CARD CATEGORY",
       "Moves a card to another category, encrypting or decrypting its data as the category asks.", 3, 3, {},
       CmdMv},
      {"attach", "attach WALLET CARD --picture FILE [--position N] | --sound FILE [--auto-play]",
       "Attaches a picture (at position 1 to 9 of a 3 x 3 grid, 3 top right by default, or 10 tiled) or a"
       " sound (played when the card opens with --auto-play), replacing the card's own.",
       2, 2,
       {{"--picture", true, false}, {"--position", true, false}, {"--sound", true, false},
        {"--auto-play", false, false}, kForms},
       CmdAttach},
      {"detach", "detach WALLET CARD --picture|--sound", "Removes the card's picture or sound.", 2, 2,
       {{"--picture", false, false}, {"--sound", false, false}, kForms}, CmdDetach},
      {"extract", "extract WALLET CARD --picture|--sound --out FILE",
       "Writes the card's picture or sound, as it was attached, to a new file (never over an existing one).", 2,
       2, {{"--picture", false, false}, {"--sound", false, false}, {"--out", true, false}, kForms}, CmdExtract},
      {"rm", "rm WALLET CARD|CATEGORY", "Removes a card, or a category with its cards.", 2, 2, {}, CmdRm},
      {"protect", "protect WALLET CATEGORY on|off",
       "Turns a category's protection on or off, converting its cards' data.", 3, 3, {}, CmdProtect},
      {"passwd", "passwd WALLET", "Changes the wallet's password.", 1, 1, {}, CmdPasswd},
      {"check", "check WALLET", "Walks the file and reports what is wrong; exit 0 only when it is sound.", 1, 1,
       {}, CmdCheck},
      {"forms", "forms FILE [--json]", "Lists the card types of a custom forms file.", 1, 1, {kJson}, CmdForms},
      {"export", "export WALLET OUT|- [--format text|csv|json|keepass-xml] [--force] [--forms FILE]",
       "Writes the whole wallet, unencrypted (\"-\": standard output): the device's text (the default), "
       "KeePassXC's CSV columns, our JSON, or KeePass 2 XML for keepassxc-cli import. An existing file is "
       "replaced only with --force; a device or pipe is written in place; a link is refused.",
       2, 2, {kForms, kForce, {"--format", true, false}}, CmdExport},
      {"import", "import WALLET FILE [--format keepassxc-csv|keepass-xml|bitwarden-json|csv] [--category NAME] [--dry-run]",
       "Brings in another password manager's export (the format is recognised from the file when not given): "
       "each entry a card of the type that fits it, each group or folder a protected category (or all in "
       "--category NAME), values without a field of their own in the card's notes. One change: on any error "
       "nothing is stored. --dry-run counts without storing.",
       2, 2, {{"--format", true, false}, {"--category", true, false}, {"--dry-run", false, false}}, CmdImport},
      {"recover", "recover WALLET [--json]", "Makes a recovery copy of a damaged wallet beside it.", 1, 1, {kJson},
       CmdRecover},
      {"copy-card", "copy-card WALLET CARD OUT|- [--force]",
       "Writes a card as a clipboard block file (\"-\": standard output). An existing file is replaced only "
       "with --force; a device or pipe is written in place; a link is refused.",
       3, 3, {kForce}, CmdCopyCard},
      {"paste-card", "paste-card WALLET CATEGORY IN.card", "Adds the card of a clipboard block file.", 3, 3, {},
       CmdPasteCard},
      {"search", "search WALLET TEXT [--json] [--forms FILE]",
       "Lists the cards whose name or stored text holds TEXT, in any case, as the program finds them.", 2, 2,
       {kJson, kForms}, CmdSearch},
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
       CmdSet},
      {"beam", "beam send WALLET CARD_ID | beam receive WALLET CATEGORY_ID [--timeout SECONDS]",
       "Beams a card to another device, or receives one into a category and prints its new id.", 3, 3,
       {{"--timeout", true, false}}, CmdBeam},
  };
  return kCommands;
}

const char kPasswordNote[] =
    "Passwords are read from the terminal without echo, one per line from standard input with\n"
    "--password-stdin, or from the environment variable SAFEBINDER_PASSWORD. A value given with\n"
    "--ask FIELD is read the same way (from the terminal, or a line of standard input before any\n"
    "password with --password-stdin), so it never shows in the list of processes.\n";

void PrintUsage(std::ostream& o) {
  o << "Usage: safebinder-cli COMMAND ARGS... [--password-stdin]\n\nCommands:\n";
  for (const Command& c : Commands()) o << "  " << c.usage << "\n";
  o << "\n" << ArgumentNotes("CARD CATEGORY TYPE FIELD") << kPasswordNote << "Run \"safebinder-cli COMMAND --help\" for one command.\n";
}

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
        const CliHost& host) {
  if (args.empty()) {
    PrintUsage(err);
    return 1;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintUsage(out);
    return 0;
  }
  const Command* cmd = nullptr;
  for (const Command& c : Commands()) {
    if (args[0] == c.name) cmd = &c;
  }
  if (cmd == nullptr) {
    err << "safebinder-cli: unknown command " << args[0] << " (try --help)\n";
    return 1;
  }
  std::vector<OptionRule> rules = cmd->options;
  rules.push_back({"--help", false, false});
  rules.push_back({"--password-stdin", false, false});
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, 1, rules, &parsed, &error)) {
    err << "safebinder-cli: " << cmd->name << ": " << error << "\n";
    return 1;
  }
  if (parsed.Has("--help")) {
    out << "Usage: safebinder-cli " << cmd->usage << " [--password-stdin]\n" << cmd->summary << "\n\n"
        << ArgumentNotes(cmd->usage) << kPasswordNote;
    return 0;
  }
  if (parsed.positional.size() < cmd->minArgs || parsed.positional.size() > cmd->maxArgs) {
    err << "safebinder-cli: usage: safebinder-cli " << cmd->usage << "\n";
    return 1;
  }
  // Custom types are known only through this command's --forms.
  UnloadCustomForms();
  Context ctx(host, in, out, err, parsed.Has("--password-stdin"));
  ctx.args = std::move(parsed);
  return cmd->run(ctx);
}

}  // namespace

CliHost SystemHost() {
  CliHost host;
  host.getEnv = HostGetEnv;
  host.readHidden = HostReadHidden;
  return host;
}

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           const CliHost& host) {
  try {
    int rc = Run(args, in, out, err, host);
    UnloadCustomForms();
    out.flush();
    // Output that never arrived (a full disk, a closed pipe) is a failure,
    // even when the command's change was made.
    if (!out.good()) {
      err << "safebinder-cli: cannot write the output" << (rc == 0 ? " (the command itself was carried out)" : "")
          << "\n";
      return 1;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    err << "safebinder-cli: out of memory\n";
  } catch (const std::exception& e) {
    err << "safebinder-cli: " << e.what() << "\n";
  }
  return 1;
}

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  return RunCli(args, in, out, err, SystemHost());
}

}  // namespace cli
}  // namespace sb
