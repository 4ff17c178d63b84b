/*
 * Builds the man page and the bash completion script as text, both from the command table, so a
 * command added there shows up in each. Fixed text is written as it stands, already in roff or
 * shell syntax, and the table's entries are inserted between. Table text for the man page goes
 * through Roff first; the completion script inserts names and options unescaped.
 */
#include <sstream>

#include "cli/command_table.h"
#include "cli/names.h"

namespace sb {
namespace cli {
namespace {

// man(7) takes a leading dot or quote as a request and a backslash as an
// escape: both are neutralised in table text.
std::string Roff(const std::string& text) {
  // For example, ".x -a" becomes "\&.x \-a": the dot is guarded because it opens the line, and the
  // hyphen is escaped so that it stays a plain minus sign that can be copied into a shell.
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
    lineStart = c == '\n';
  }
  return out;
}

}  // namespace

std::string ManPage() {
  // The literals here carry their own escapes and must not pass through Roff, which would escape
  // the backslashes a second time.
  std::ostringstream o;
  o << ".TH SAFEBINDER-CLI 1 \"\" \"safebinder-cli " << kCliVersion << "\" \"User Commands\"\n"
    << ".SH NAME\nsafebinder\\-cli \\- the card wallet on the command line\n"
    << ".SH SYNOPSIS\n.B safebinder\\-cli\n.I COMMAND ARGS...\n.RB [ \\-\\-password\\-stdin ]\n.br\n"
    << ".B safebinder\\-cli help\n.I COMMAND\n.br\n.B safebinder\\-cli \\-\\-version\n"
    << ".SH DESCRIPTION\n"
    << "Opens the wallet files of the handheld program on a desktop: lists, shows, adds and changes "
       "categories and cards, copies a value to the clipboard, generates passwords, and keeps a wallet "
       "open for a while in a shell.\n"
    << ".PP\n.nf\n" << Roff(ArgumentNotes("CARD CATEGORY TYPE FIELD")) << ".fi\n"
    << ".SH COMMANDS\n";
  // Each command becomes one tagged paragraph; the .br requests keep its options and example on
  // lines of their own inside it.
  for (const CommandDoc& c : CommandDocs()) {
    o << ".TP\n.B " << Roff(c.usage) << "\n" << Roff(c.summary) << "\n";
    o << ".br\nOptions:";
    for (const std::string& opt : c.options) o << " " << Roff(opt);
    o << "\n";
    if (!c.example.empty()) o << ".br\nExample: safebinder\\-cli " << Roff(c.example) << "\n";
  }
  o << ".SH PASSWORDS\n"
    << "Passwords are read from the terminal without echo, one per line from standard input with "
       "\\-\\-password\\-stdin, or from the environment variable SAFEBINDER_PASSWORD. Hidden values are best "
       "given with \\-\\-ask FIELD or \\-\\-generate FIELD: a value given with \\-\\-set shows in the list of "
       "processes.\n"
    << ".SH EXIT STATUS\n"
    << ".TP\n0\ndone\n.TP\n1\nfailed\n.TP\n2\nwrong usage (an unknown option, a bad value, a name that fits "
       "more than one thing)\n.TP\n3\nnot found (card, category, field, type, or a search with no match)\n"
       ".TP\n4\nwrong password or locked out\n"
    << ".SH ENVIRONMENT\n.TP\nSAFEBINDER_PASSWORD\nThe wallet's password, when neither the terminal nor "
       "\\-\\-password\\-stdin gives it.\n";
  return o.str();
}

std::string BashCompletion() {
  std::ostringstream o;
  o << "# bash completion for safebinder-cli; made from its command table.\n"
    << "_safebinder_cli() {\n"
    << "  local cur=${COMP_WORDS[COMP_CWORD]} cmd=${COMP_WORDS[1]} opts=\"\" widx=0\n"
    << "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
    << "    COMPREPLY=($(compgen -W \"help --help --version";
  // The names land inside a double-quoted shell word, so they have to stay plain words without
  // quotes, dollar signs or backticks.
  for (const CommandDoc& c : CommandDocs()) o << " " << c.name;
  o << "\" -- \"$cur\"))\n"
    << "    return\n"
    << "  fi\n"
    << "  case \"$cmd\" in\n";
  // One case branch per command sets its options and widx, the wallet's place in COMP_WORDS. Word
  // 0 is the program and word 1 the command, so a first argument is word 2. A command that opens
  // no wallet leaves widx at 0, which turns off completion of names below.
  for (const CommandDoc& c : CommandDocs()) {
    o << "    " << c.name << ") opts=\"";
    for (size_t i = 0; i < c.options.size(); ++i) o << (i ? " " : "") << c.options[i];
    o << "\"";
    // The wallet is the first argument, or the second for beam's send or receive.
    if (c.opensWallet) o << "; widx=" << (c.name == "beam" ? 3 : 2);
    o << " ;;\n";
  }
  // The order of the tests matters: options first, then names from the wallet once the cursor is
  // past it and the file exists, and file names as the last resort. IFS is a newline so that a
  // name with spaces stays one suggestion.
  o << "  esac\n"
    << "  if [[ \"$cur\" == -* ]]; then\n"
    << "    COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
    << "    return\n"
    << "  fi\n"
    << "  local wallet=${COMP_WORDS[widx]}\n"
    << "  if [ \"$widx\" -gt 0 ] && [ \"$COMP_CWORD\" -gt \"$widx\" ] && [ -f \"$wallet\" ]; then\n"
    << "    # Names are plain in the file: listing them needs no password, and none is asked for.\n"
    << "    local IFS=$'\\n'\n"
    << "    COMPREPLY=($(compgen -W \"$(safebinder-cli ls \"$wallet\" --paths --password-stdin </dev/null "
       "2>/dev/null)\" -- \"$cur\"))\n"
    << "    return\n"
    << "  fi\n"
    << "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
    << "}\n"
    << "complete -o filenames -F _safebinder_cli safebinder-cli\n";
  return o.str();
}

}  // namespace cli
}  // namespace sb
