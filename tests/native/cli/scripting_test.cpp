// What scripts rely on: one exit status per kind of failure for every
// command, the help and version texts, the paths of ls and search, and the
// manual page and completion made from the command table.
#include <fstream>

#include "cli/command_table.h"
#include "cli_harness.h"

namespace sbtest {
namespace {

using Scripting = CliTest;

// The cases run in table order against one shared wallet, so the names and ids set up here must
// still hold for the last case. A new case that succeeds in changing the wallet could alter what
// later ones find.
TEST_F(Scripting, EveryKindOfFailureHasItsExitStatus) {
  CreateWallet();
  const std::string vault = std::to_string(AddCategory("Vault", true));
  const std::string open = std::to_string(AddCategory("Open"));
  // The exact spelling "Open/Visa" picks this card although "VISA" is there too, while "Open/visa"
  // equals neither and so ends in status 2. Both cards are needed for that pair of cases.
  const uint32_t card = AddCard(std::stoul(open), "Visa", {"--set", "501=Visa"});
  ASSERT_NE(card, 0u);
  AddCard(std::stoul(open), "VISA", {});
  const std::string damaged = Path("damaged.wal");
  // The file exists and has content but no wallet structure, so check must answer 1 for it and not
  // the 3 of a thing not found.
  WriteFile(damaged, std::string(4096, 'x'));

  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const std::string& w = wallet_;
  const Case cases[] = {
      {{"ls", w}, 0},
      {{"show", w, "Open/Visa", "--field", "501"}, 0},
      {{"create", w}, 1},                                   // exists
      {{"check", damaged}, 1},
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"ls", w, "--bogus"}, 2},
      {{"show", w}, 2},                                     // an argument missing
      {{"add-category", w, "--name", "x", "--icon", "many"}, 2},
      {{"set", w, "--idle-minutes", "0"}, 2},
      {{"ls", w, "--json", "extra"}, 2},
      {{"show", w, "Open/visa"}, 2},                        // fits "Visa" and "VISA" alike
      {{"show", w, "Open/Visa", "--field", "Pin"}, 2},      // hidden without --reveal
      {{"show", w, "Open/Mastercard"}, 3},
      {{"show", w, "99999"}, 3},
      {{"show", w, "Open/Visa", "--field", "No such field"}, 3},
      {{"add-card", w, "--category", "Nowhere", "--name", "x"}, 3},
      {{"add-card", w, "--category", open, "--type", "No such type", "--name", "x"}, 3},
      {{"rm", w, "Nowhere"}, 3},
      {{"search", w, "nothing like it"}, 3},
      {{"add-card", w, "--category", vault, "--name", "x", "--password-stdin"}, 4},  // no line: wrong
  };
  env_["SAFEBINDER_PASSWORD"] = "secret";  // standard input's "wrong" goes first where it is asked for
  for (const Case& c : cases) {
    CliResult r = Run(c.args, "wrong\n");
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(r.rc, c.status) << line << "\n" << r.err;
    if (c.status != 0) EXPECT_FALSE(r.err.empty()) << line;
  }
}

// With --max-failed 1 the first wrong password already starts the lockout, so one failed add-card
// is enough before the right password is tried.
TEST_F(Scripting, ALockedOutWalletRefusesEvenTheRightPasswordWithStatus4) {
  CreateWallet();
  const std::string vault = std::to_string(AddCategory("Vault", true));
  ASSERT_EQ(RunPw({"set", wallet_, "--lockout", "on", "--max-failed", "1", "--lockout-minutes", "5"}, "secret\n").rc, 0);
  EXPECT_EQ(RunPw({"ls", wallet_}, "").rc, 0);
  CliResult r = RunPw({"add-card", wallet_, "--category", vault, "--name", "x"}, "wrong\n");
  EXPECT_EQ(r.rc, 4) << r.err;
  r = RunPw({"add-card", wallet_, "--category", vault, "--name", "x"}, "secret\n");
  EXPECT_EQ(r.rc, 4) << r.err;
  // A wrong password and a lockout share status 4, so only the message shows that the second
  // refusal came from the lockout.
  EXPECT_NE(r.err.find("locked out"), std::string::npos) << r.err;
}

TEST_F(Scripting, HelpVersionAndHelpCommand) {
  CliResult all = Run({"--help"});
  ASSERT_EQ(all.rc, 0);
  EXPECT_NE(all.out.find("3 not found"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("4 wrong password"), std::string::npos);

  CliResult version = Run({"--version"});
  EXPECT_EQ(version.rc, 0);
  EXPECT_EQ(version.out, std::string("safebinder-cli ") + sb::cli::kCliVersion + "\n");

  // The loop walks the command table, so a command added there is tested without a change here.
  // Its help needs an example that begins with the command's own name.
  for (const sb::cli::CommandDoc& c : sb::cli::CommandDocs()) {
    CliResult viaHelp = Run({"help", c.name});
    CliResult viaOption = Run({c.name, "--help"});
    EXPECT_EQ(viaHelp.rc, 0) << c.name;
    EXPECT_EQ(viaHelp.out, viaOption.out) << c.name;
    EXPECT_NE(viaHelp.out.find("Example:\n  safebinder-cli " + c.name), std::string::npos) << viaHelp.out;
    EXPECT_NE(viaHelp.out.find("Exit status:"), std::string::npos) << c.name;
  }
  // Only the options a command has: no password for the type table, no --ask note for ls.
  CliResult types = Run({"help", "types"});
  EXPECT_EQ(types.out.find("--password-stdin"), std::string::npos) << types.out;
  // The parser has to agree with the help: an option that the help leaves out is refused as a
  // usage error.
  EXPECT_EQ(Run({"types", "--password-stdin"}).rc, 2);
  EXPECT_EQ(Run({"help", "ls"}).out.find("--ask"), std::string::npos);
  EXPECT_NE(Run({"help", "add-card"}).out.find("--ask FIELD is read"), std::string::npos);
  EXPECT_EQ(Run({"help", "frobnicate"}).rc, 2);
}

// The slash inside the category name means a path cannot simply be cut at its first slash:
// "Bank/Old/Current" has to lead to card "Current" in category "Bank/Old". The path goes from ls
// into show unchanged, and the id proves that the same card came back.
TEST_F(Scripting, LsGivesPathsThatTheCardCommandsTake) {
  CreateWallet();
  const uint32_t cat = AddCategory("Bank/Old");  // a slash of its own
  const uint32_t card = AddCard(cat, "Current", {"--set", "501=Visa"});
  JsonValue ls = ParseJson(Run({"ls", wallet_, "--json"}).out);
  EXPECT_EQ(ls["categories"][0]["path"].s, "Bank/Old");
  const std::string path = ls["categories"][0]["cards"][0]["path"].s;
  EXPECT_EQ(path, "Bank/Old/Current");
  CliResult shown = Run({"show", wallet_, path, "--json"});
  ASSERT_EQ(shown.rc, 0) << shown.err;
  EXPECT_EQ(ParseJson(shown.out)["id"].u(), card);

  CliResult paths = Run({"ls", wallet_, "--paths"});
  EXPECT_EQ(paths.out, "Bank/Old\nBank/Old/Current\n");
}

// A file that cannot be opened gives an empty string, which the caller's ASSERT_FALSE on empty()
// turns into a failure naming the path.
std::string ReadAll(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(CliDocs, TheBuiltManualPageAndCompletionListEveryCommandAndOption) {
  const std::string man = ReadAll(SB_CLI_MAN);
  const std::string completion = ReadAll(SB_CLI_COMPLETION);
  ASSERT_FALSE(man.empty()) << SB_CLI_MAN;
  ASSERT_FALSE(completion.empty()) << SB_CLI_COMPLETION;
  EXPECT_NE(man.find(".SH EXIT STATUS"), std::string::npos);
  for (const sb::cli::CommandDoc& c : sb::cli::CommandDocs()) {
    // The manual page writes hyphens escaped for roff, so "add-card" is searched for as
    // "add\-card".
    std::string roffName;
    for (char ch : c.name) roffName += ch == '-' ? std::string("\\-") : std::string(1, ch);
    EXPECT_NE(man.find(".B " + roffName), std::string::npos) << c.name;
    const size_t arm = completion.find("    " + c.name + ") opts=\"");
    // This must stop the test, because substr below would throw if given npos as its start.
    ASSERT_NE(arm, std::string::npos) << c.name;
    // The search is kept to this command's own line, so an option listed only for another command
    // does not count.
    const std::string line = completion.substr(arm, completion.find('\n', arm) - arm);
    for (const std::string& o : c.options) EXPECT_NE(line.find(o), std::string::npos) << c.name << " " << o;
  }
}

}  // namespace
}  // namespace sbtest

namespace sbtest {
namespace {

// The completion script in bash itself: commands, options, and the wallet's
// own paths, listed without a password.
TEST_F(Scripting, BashCompletesCommandsOptionsAndTheWalletsPaths) {
  CreateWallet();
  AddCard(AddCategory("Bank", true), "Current account", {}, "secret\n");
  const std::string bin = std::string(SB_CLI_BIN).substr(0, std::string(SB_CLI_BIN).rfind('/'));
  // The words are pasted unquoted into a bash array, so spaces separate them, and cword is the
  // index of the word being completed, with the program name at 0. In "safebinder-cli clip w.wal x
  // --se" index 4 is "--se".
  auto complete = [&](const std::string& words, int cword) {
    const std::string script = "source '" SB_CLI_COMPLETION "'; COMP_WORDS=(" + words + "); COMP_CWORD=" +
                               std::to_string(cword) + "; _safebinder_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
    // The cd lets the relative name w.wal reach the test's wallet, and bin comes first in PATH so
    // that the built program is the one found. With the password variable unset and input from
    // /dev/null, a password prompt would get end of file.
    const std::string command = "cd '" + dir_.string() + "' && env -u SAFEBINDER_PASSWORD PATH='" + bin +
                                ":/usr/bin:/bin' bash -c " + "'" + [&] {
                                  std::string q;
                                  // The script travels inside single quotes through the shell that
                                  // popen starts, so each quote in it becomes '\'' (close, escaped
                                  // quote, reopen).
                                  for (char c : script) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
                                  return q;
                                }() + "' </dev/null";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buf[256];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  };
  EXPECT_EQ(complete("safebinder-cli cl", 1), "clip\n");
  EXPECT_EQ(complete("safebinder-cli clip w.wal x --se", 4), "--seconds\n");
  // "Bank" itself does not begin with "Bank/" and drops out. The card's name must stay one entry
  // despite its space, since a split would print two lines.
  EXPECT_EQ(complete("safebinder-cli show w.wal Bank/", 3), "Bank/Current account\n");
  // The subcommand moves the wallet to index 3 and the path to index 4, one further than for show.
  EXPECT_EQ(complete("safebinder-cli beam send w.wal B", 4), "Bank\nBank/Current account\n");
}

}  // namespace
}  // namespace sbtest
