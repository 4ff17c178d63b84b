// The password generator, generate, and the values add-card and edit-card
// store with --generate and --ask, with the warnings about hidden values.
#include <cstring>
#include <set>

#include "cli/generator.h"
#include "cli_harness.h"

namespace sbtest {
namespace {

using sb::cli::Generate;
using sb::cli::GeneratorOptions;

// Exercises the generator at two levels. Make calls Generate directly, reports a refusal as a test
// failure and hands the result back as a plain string, while the GenerateCommand tests go through
// the command line and judge exit codes, output and what show --reveal returns. Random output has
// no fixed string to compare with, so the checks rest on size, membership in an alphabet or word
// list, and counts. Tests that store a value create the wallet first, then the categories their
// cards go into.
std::string Make(const GeneratorOptions& o) {
  sb::SecureBytes b;
  std::string error;
  EXPECT_TRUE(Generate(o, &b, &error)) << error;
  return std::string(b.begin(), b.end());
}

// An empty string passes, so callers check the length before they rely on this.
bool AllIn(const std::string& s, const std::string& alphabet) {
  for (char c : s) {
    if (alphabet.find(c) == std::string::npos) return false;
  }
  return true;
}
bool AnyIn(const std::string& s, const char* alphabet) {
  for (char c : s) {
    // strchr also matches the terminating NUL, so a NUL in s would count as a member of every
    // alphabet. The password test runs AllIn first, which rules that out.
    if (std::strchr(alphabet, c) != nullptr) return true;
  }
  return false;
}

TEST(Generator, PasswordsHaveTheLengthAndAlphabetAsked) {
  using namespace sb::cli;
  const std::string withSymbols = std::string(kUpper) + kLower + kDigits + kSymbols;
  const std::string plain = std::string(kUpper) + kLower + kDigits;
  // Pinned because the alphabets here are built from the same constants: a symbol dropped from
  // kSymbols would shrink withSymbols too and pass unnoticed below.
  EXPECT_EQ(std::strlen(kSymbols), 32u);
  struct Case {
    uint32_t length;
    bool symbols;
  };
  // Length 1 cannot hold every class. 3 without symbols and 4 with them are the tightest lengths
  // that can, one place per class. 255 is the longest accepted, since 256 is refused further down.
  for (const Case c : {Case{1, true}, Case{3, false}, Case{4, true}, Case{20, true}, Case{20, false},
                       Case{255, true}}) {
    GeneratorOptions o;
    o.length = c.length;
    o.symbols = c.symbols;
    for (int round = 0; round < 50; ++round) {
      const std::string p = Make(o);
      ASSERT_EQ(p.size(), c.length);
      ASSERT_TRUE(AllIn(p, c.symbols ? withSymbols : plain)) << p;
      // Every class once, when the length leaves room for each.
      if (c.length >= (c.symbols ? 4u : 3u)) {
        EXPECT_TRUE(AnyIn(p, kUpper) && AnyIn(p, kLower) && AnyIn(p, kDigits)) << p;
        if (c.symbols) EXPECT_TRUE(AnyIn(p, kSymbols)) << p;
      }
    }
  }
  // Over many draws every symbol turns up: none of the alphabet is left out.
  std::set<char> seen;
  // symbols keeps its default, and the count below only works out if that default includes them.
  // 20 draws of 255 give 5100 characters, so a miss by pure chance is very unlikely.
  GeneratorOptions o;
  o.length = 255;
  for (int i = 0; i < 20; ++i) {
    for (char ch : Make(o)) seen.insert(ch);
  }
  EXPECT_EQ(seen.size(), withSymbols.size());
}

TEST(Generator, PassphrasesAreWordsOfTheListJoinedBySeparator) {
  std::set<std::string> list;
  for (size_t i = 0; i < sb::cli::PassphraseWordCount(); ++i) list.insert(sb::cli::PassphraseWord(i));
  EXPECT_GE(list.size(), 7776u);  // distinct words
  GeneratorOptions o;
  o.words = 6;
  // The split needs a separator that occurs in no word; otherwise it would yield more than six
  // parts.
  o.separator = "+";
  const std::string p = Make(o);
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t plus; (plus = p.find('+', start)) != std::string::npos; start = plus + 1)
    words.push_back(p.substr(start, plus - start));
  // The loop stops at the last plus: five separators give five words there, and the sixth is added
  // here.
  words.push_back(p.substr(start));
  ASSERT_EQ(words.size(), 6u) << p;
  for (const std::string& w : words) EXPECT_EQ(list.count(w), 1u) << w;
  o.separator = " ";
  // A single word must come out bare; a stray separator before or after it would not be found in
  // the list.
  o.words = 1;
  EXPECT_EQ(list.count(Make(o)), 1u);
}

TEST(Generator, AThousandDrawsAreDistinct) {
  GeneratorOptions chars;
  GeneratorOptions words;
  // With at least 7776 words drawn evenly, four of them give about 3.7e15 phrases, so a repeat
  // among 1000 draws points to a broken random source, not to bad luck.
  words.words = 4;
  for (const GeneratorOptions* o : {&chars, &words}) {
    std::set<std::string> drawn;
    for (int i = 0; i < 1000; ++i) drawn.insert(Make(*o));
    EXPECT_EQ(drawn.size(), 1000u);
  }
}

TEST(Generator, OutOfRangeIsRefused) {
  struct Case {
    uint32_t length, words;
    const char* separator;
  };
  // 0 and 256 lie just outside the accepted lengths. The word cases keep a valid length of 20, so
  // only the word count or the separator can cause their refusal.
  for (const Case c : {Case{0, 0, " "}, Case{256, 0, " "}, Case{20, 41, " "}, Case{20, 30, "-----"}}) {
    GeneratorOptions o;
    o.length = c.length;
    o.words = c.words;
    o.separator = c.separator;
    sb::SecureBytes b;
    std::string error;
    EXPECT_FALSE(Generate(o, &b, &error)) << c.length << " " << c.words;
    EXPECT_FALSE(error.empty());
    // A refusal must leave no bytes in the output, besides returning false with a message.
    EXPECT_TRUE(b.empty());
  }
}

using GenerateCommand = CliTest;

TEST_F(GenerateCommand, PrintsOnePasswordAndRefusesBadOptions) {
  CliResult r = Run({"generate", "--length", "12", "--no-symbols"});
  ASSERT_EQ(r.rc, 0) << r.err;
  ASSERT_EQ(r.out.size(), 13u);
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_TRUE(AllIn(r.out.substr(0, 12), std::string(sb::cli::kUpper) + sb::cli::kLower + sb::cli::kDigits));
  r = Run({"generate"});
  // The default of 20 characters plus the line end.
  EXPECT_EQ(r.out.size(), 21u);
  r = Run({"generate", "--words", "3", "--separator", "."});
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '.'), 2) << r.out;

  // Bad usage exits with 2 and prints nothing to standard output. Options that do not belong
  // together count as bad usage too: --length with --words, or --separator without --words.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"generate", "--length", "0"}, {"generate", "--length", "x"},
        {"generate", "--words", "0"}, {"generate", "--words", "3", "--length", "9"},
        {"generate", "--separator", "-"}, {"generate", "extra"}}) {
    CliResult b = Run(bad);
    EXPECT_EQ(b.rc, 2) << bad.back() << " " << b.err;
    EXPECT_TRUE(b.out.empty());
  }
}

TEST_F(GenerateCommand, GenerateStoresAValueThatOnlyRevealShows) {
  CreateWallet();
  const uint32_t vault = AddCategory("Vault", true);
  CliResult add = RunPw({"add-card", wallet_, "--category", std::to_string(vault), "--name", "Visa", "--generate",
                         "503", "--length", "30"},
                        "secret\n");
  ASSERT_EQ(add.rc, 0) << add.err;
  // add-card prints the new card's id and a line end, which is cut off for use as an argument.
  const std::string id = add.out.substr(0, add.out.size() - 1);
  CliResult shown = RunPw({"show", wallet_, "Vault/Visa", "--field", "503", "--reveal"}, "secret\n");
  ASSERT_EQ(shown.rc, 0) << shown.err;
  const std::string value = shown.out.substr(0, shown.out.size() - 1);
  EXPECT_EQ(value.size(), 30u);
  EXPECT_EQ(add.out.find(value), std::string::npos);
  EXPECT_EQ(add.err.find(value), std::string::npos);
  EXPECT_TRUE(add.err.empty()) << add.err;  // a protected category: nothing to warn about

  // edit-card makes a new one, a passphrase this time.
  CliResult edit =
      RunPw({"edit-card", wallet_, id, "--generate", "503", "--words", "5", "--separator", "_"}, "secret\n");
  ASSERT_EQ(edit.rc, 0) << edit.err;
  EXPECT_TRUE(edit.out.empty()) << edit.out;
  shown = RunPw({"show", wallet_, id, "--field", "503", "--reveal"}, "secret\n");
  EXPECT_NE(shown.out.substr(0, shown.out.size() - 1), value);
  EXPECT_EQ(std::count(shown.out.begin(), shown.out.end(), '_'), 4) << shown.out;
  // Looks for just the first five characters, so a partial echo is caught as well.
  EXPECT_EQ(edit.err.find(shown.out.substr(0, 5)), std::string::npos);
}

TEST_F(GenerateCommand, HiddenValuesOnTheCommandLineOrInTheClearAreWarnedAbout) {
  CreateWallet();
  const std::string open = std::to_string(AddCategory("Open"));
  const std::string vault = std::to_string(AddCategory("Vault", true));
  struct Case {
    std::vector<std::string> args;
    bool commandLine, clear;
  };
  // The two warnings are independent: one follows from --set on a hidden field, the other from a
  // hidden value in an unprotected category.
  const Case cases[] = {
      {{"--category", open, "--set", "503=1234"}, true, true},
      {{"--category", vault, "--set", "503=1234"}, true, false},
      {{"--category", open, "--generate", "503"}, false, true},
      {{"--category", open, "--set", "502=4111"}, false, false},  // not hidden
      {{"--category", vault, "--generate", "503"}, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::vector<std::string> a = {"add-card", wallet_, "--name", "Card " + std::to_string(++n)};
    a.insert(a.end(), c.args.begin(), c.args.end());
    CliResult r = RunPw(a, "secret\n");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err.find("on the command line") != std::string::npos, c.commandLine) << n << r.err;
    EXPECT_EQ(r.err.find("not protected") != std::string::npos, c.clear) << n << r.err;
  }
}

TEST_F(GenerateCommand, AskAtTheTerminalTakesTheValueTwice) {
  CreateWallet();
  const std::string open = std::to_string(AddCategory("Open"));
  std::vector<std::string> typed;
  // Plays the terminal: each call hands out the next line of typed, and false once none is left.
  // Captured by reference, so refilling typed sets up the next run.
  host_.readHidden = [&typed](const std::string&, sb::SecureBytes* line) {
    if (typed.empty()) return false;
    line->assign(typed.front().begin(), typed.front().end());
    typed.erase(typed.begin());
    return true;
  };
  // Same length and same digits in another order, so only a comparison of the contents tells them
  // apart.
  typed = {"1234", "1243"};
  CliResult r = Run({"add-card", wallet_, "--category", open, "--name", "A", "--ask", "503"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("differ"), std::string::npos) << r.err;
  typed = {"1234", "1234"};
  r = Run({"add-card", wallet_, "--category", open, "--name", "B", "--ask", "503"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(Run({"show", wallet_, "Open/B", "--field", "503", "--reveal"}).out, "1234\n");
}

}  // namespace
}  // namespace sbtest
