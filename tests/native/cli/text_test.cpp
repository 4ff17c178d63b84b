/*
 * Runs the command-line helpers on hand-picked input and compares the exact result: text
 * conversion and escaping, number and option parsing, password entry, and the editing of a card's
 * items. The text and argument tests are mostly tables of cases walked by one loop. The password
 * tests replace the host's environment and terminal with lambdas, so the order of sources can be
 * observed without a real console. The item test goes full circle: it builds a raw buffer, splits
 * it, edits the items, joins them and splits the result again.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/args.h"
#include "cli/password.h"
#include "cli/text.h"
#include "json_value.h"
#include "store/card_types.h"
#include "store/field_buffer.h"

namespace sb {
namespace cli {
namespace {

TEST(CliText, Utf8ToUtf16AcceptsValidAndRefusesMalformed) {
  struct Case {
    std::string in;
    bool ok;
    std::u16string out;
  } cases[] = {
      {"", true, u""},
      {"abc", true, u"abc"},
      {"caf\xC3\xA9", true, u"caf\u00E9"},
      {"\xE2\x82\xAC", true, u"\u20AC"},
      {"\xF0\x9F\x98\x80", true, u"\U0001F600"},
      {"\xC3", false, u""},                 // cut short
      {"\xE2\x82", false, u""},             // cut short
      {"\xC0\xAF", false, u""},             // overlong '/'
      {"\xED\xA0\x80", false, u""},         // a surrogate in UTF-8
      {"\xF4\x90\x80\x80", false, u""},     // past U+10FFFF
      {"a\x80", false, u""},                // stray continuation byte
      {"\xFF", false, u""},
  };
  for (const Case& c : cases) {
    // Starting from "junk" shows that a refused input also empties the output: the malformed rows
    // expect u"", not the old text.
    std::u16string out = u"junk";
    EXPECT_EQ(Utf8ToUtf16(c.in, &out), c.ok) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
  EXPECT_EQ(Utf16ToUtf8(u"caf\u00E9 \U0001F600"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
  // A lone surrogate has no UTF-8 form, so it comes out as U+FFFD, whose bytes are EF BF BD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(CliText, JsonStringEscapesAndStaysValid) {
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"plain", "\"plain\""},
      {u"say \"hi\"", "\"say \\\"hi\\\"\""},
      {u"a\\b", "\"a\\\\b\""},
      {u"line\nend\r\t", "\"line\\u000Aend\\u000D\\u0009\""},
      {std::u16string(1, u'\0'), "\"\\u0000\""},
      {u"\x1B[31m", "\"\\u001B[31m\""},
      {u"\x7F", "\"\\u007F\""},
      {u"\u00E9\U0001F600", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {std::u16string(1, char16_t(0xDC00)), "\"\\uDC00\""},
  };
  for (const Case& c : cases) {
    std::string s = JsonString(c.in);
    EXPECT_EQ(s, c.out);
    sbtest::JsonValue v;
    // Parsing the result back catches an expected string in the table that is itself not valid
    // JSON.
    EXPECT_TRUE(sbtest::JsonParser(s).Parse(&v)) << s;
  }
}

TEST(CliText, PrintableTextDefusesControlCharacters) {
  EXPECT_EQ(PrintableText(u"a\x1B[2Jb\x07"), "a?[2Jb?");
  // With the second argument true, tabs and line breaks survive, and \r\n or a lone \r becomes one
  // \n. Without it a tab turns into "?" too, as the next check shows.
  EXPECT_EQ(PrintableText(u"one\r\ntwo\rthree\nfour\tx\x01", true), "one\ntwo\nthree\nfour\tx?");
  EXPECT_EQ(PrintableText(u"tab\there"), "tab?here");
  EXPECT_EQ(PrintableText(u"\u009B"), "?");  // the 8-bit CSI
}

TEST(CliText, ParseU32) {
  struct Case {
    const char* in;
    bool ok;
    uint32_t v;
  } cases[] = {{"0", true, 0},          {"40961", true, 40961}, {"0xA001", true, 0xA001},
               {"4294967295", true, 0xFFFFFFFFu}, {"4294967296", false, 0}, {"", false, 0},
               {"-1", false, 0},        {"12a", false, 0},      {" 1", false, 0},
               {"0x", false, 0}};
  for (const Case& c : cases) {
    // The value is compared for accepted input alone, so what a refusal leaves in v is not fixed
    // by this test.
    uint32_t v = 7;
    EXPECT_EQ(ParseU32(c.in, &v), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(v, c.v) << c.in;
    }
  }
}

TEST(CliArgs, OptionsFlagsAndPositionals) {
  // The first flag of a rule says that the option takes a value, the second that it may be
  // repeated: --name twice is an error, --set twice collects both.
  std::vector<OptionRule> rules = {{"--name", true, false}, {"--set", true, true}, {"--json", false, false}};
  ParsedArgs p;
  std::string error;
  // The 1 is the index where parsing starts, which skips "cmd". "--set=1=a" splits at the first
  // "=" and leaves "1=a"; after "--" even "--x" counts as positional.
  ASSERT_TRUE(ParseArgs({"cmd", "w.wal", "--name", "N", "--set=1=a", "--set", "2=b=c", "--json", "--", "--x"}, 1,
                        rules, &p, &error))
      << error;
  EXPECT_EQ(p.positional, (std::vector<std::string>{"w.wal", "--x"}));
  EXPECT_EQ(*p.Value("--name"), "N");
  EXPECT_EQ(p.Values("--set"), (std::vector<std::string>{"1=a", "2=b=c"}));
  EXPECT_TRUE(p.Has("--json"));

  struct Bad {
    std::vector<std::string> args;
    const char* why;
  } bad[] = {{{"cmd", "--nope"}, "unknown option --nope"},
             {{"cmd", "--name"}, "needs a value"},
             {{"cmd", "--json=1"}, "takes no value"},
             {{"cmd", "--name", "a", "--name", "b"}, "given twice"},
             {{"cmd", "-x"}, "unknown option -x"}};
  for (const Bad& b : bad) {
    EXPECT_FALSE(ParseArgs(b.args, 1, rules, &p, &error));
    EXPECT_NE(error.find(b.why), std::string::npos) << error;
  }
}

TEST(CliPassword, NewPasswordRules) {
  EXPECT_EQ(NewPasswordProblem(u"secret"), "");
  EXPECT_EQ(NewPasswordProblem(u"caf\u00E9?"), "");  // in the code page; "?" itself is fine
  EXPECT_NE(NewPasswordProblem(u""), "");
  // The limit lies between these two lines: 24 characters pass and 25 are refused.
  EXPECT_NE(NewPasswordProblem(std::u16string(25, u'a')), "");
  EXPECT_EQ(NewPasswordProblem(std::u16string(24, u'a')), "");
  EXPECT_NE(NewPasswordProblem(u"\u043F\u0430\u0440\u043E\u043B\u044C"), "");  // would all become "?"
}

TEST(CliPassword, ReaderTakesStdinLinesThenEnvironmentThenTerminal) {
  CliHost host;
  int terminalReads = 0;
  host.getEnv = [](const char* name, SecureBytes* v) {
    if (std::string(name) != "SAFEBINDER_PASSWORD") return false;
    const char kEnv[] = "fromenv";
    // Seven letters are copied, without the terminating zero of the array.
    v->assign(kEnv, kEnv + 7);
    return true;
  };
  host.readHidden = [&](const std::string&, SecureBytes* v) {
    ++terminalReads;
    const char kTty[] = "fromtty";
    v->assign(kTty, kTty + 7);
    return true;
  };
  std::string error;
  {
    std::istringstream in("one\r\ntwo\n");
    PasswordReader r(host, in, true);
    Password a, b, c;
    ASSERT_TRUE(r.Current(&a, &error));
    EXPECT_EQ(a.text(), u"one");
    ASSERT_TRUE(r.Current(&b, &error));
    EXPECT_EQ(b.text(), u"two");
    // With the lines used up, the read fails instead of falling back to the environment or
    // terminal, though both would answer here.
    EXPECT_FALSE(r.Current(&c, &error));
    EXPECT_EQ(terminalReads, 0);
  }
  {
    std::istringstream in("");
    PasswordReader r(host, in, false);
    Password cur, fresh;
    ASSERT_TRUE(r.Current(&cur, &error));
    EXPECT_EQ(cur.text(), u"fromenv");
    // The environment gave the current password; the new one is asked twice.
    ASSERT_TRUE(r.New(&fresh, &error)) << error;
    EXPECT_EQ(fresh.text(), u"fromtty");
    // One read for the new password and one for its repetition.
    EXPECT_EQ(terminalReads, 2);
  }
  {
    std::istringstream in("abc\nabd\n");
    PasswordReader r(host, in, true);
    Password fresh;
    EXPECT_FALSE(r.New(&fresh, &error));
    EXPECT_EQ(error, "the two passwords differ");
    EXPECT_TRUE(fresh.empty());
  }
}

TEST(CliItems, EditKeepsOtherItemsAndWritesTheWalletOrder) {
  // Notes, a picture and an item of a key the type lacks, in a scrambled order.
  uint8_t raw[256];
  FieldBuffer fb;
  fb.AttachForWriting(raw, sizeof raw);
  ASSERT_TRUE(fb.AppendBytes(ITEM_PICTURE, "\x01\x02\x03\x04\x05", 5));
  ASSERT_TRUE(fb.AppendText(ITEM_NOTES, u"n"));
  ASSERT_TRUE(fb.AppendText(999, u"stray"));
  ASSERT_TRUE(fb.AppendText(503, u"1234"));
  ASSERT_TRUE(fb.AppendText(ITEM_PICTURE_NAME, u"p.bmp"));
  bool complete = false;
  std::vector<CardItem> items = SplitItems(fb.data(), fb.length(), &complete);
  EXPECT_TRUE(complete);
  ASSERT_EQ(items.size(), 5u);

  // Key 501 is not in the list yet, so this adds an item. Emptying 503 makes it disappear from the
  // joined bytes.
  SetItemText(&items, 501, u"Visa");
  SetItemText(&items, 503, u"");  // cleared
  CardTypeView type;
  ASSERT_TRUE(ResolveCardType(500, &type));
  SecureBytes joined;
  ASSERT_TRUE(JoinItems(items, &type, &joined));
  std::vector<CardItem> back = SplitItems(joined.data(), joined.size(), &complete);
  EXPECT_TRUE(complete);
  std::vector<uint32_t> keys;
  for (const CardItem& i : back) keys.push_back(i.key);
  // The order is the type's own field first, then notes, the stray key, the picture name and the
  // picture, although the picture was written first.
  EXPECT_EQ(keys, (std::vector<uint32_t>{501, ITEM_NOTES, 999, ITEM_PICTURE_NAME, ITEM_PICTURE}));
  EXPECT_EQ(ItemText(back[0]), u"Visa");
  EXPECT_EQ(ItemText(back[2]), u"stray");
  EXPECT_EQ(back[4].value.size(), 8u);  // 5 bytes with their padding
  EXPECT_EQ(back[4].value[4], 5);

  // An item that runs past the end ends the walk.
  uint8_t cut[12] = {1, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0};
  // The item has key 1 and claims 200 bytes, far more than the 12-byte buffer holds. complete is
  // still true from the call before, so the false below must come from this one.
  EXPECT_TRUE(SplitItems(cut, sizeof cut, &complete).empty());
  EXPECT_FALSE(complete);
}

}  // namespace
}  // namespace cli
}  // namespace sb
