// search and set, end to end through RunCli.
#include "cli_harness.h"

namespace sbtest {
namespace {

using Settings = CliTest;

// The text defines one custom card type, key 1001 named Loyalty card, with a field 2001 labelled
// Shop. A command knows the type only when --forms hands it this file, so the same card can be
// listed with and without its type name.
const char kForms[] =
    "<HalcyonForgeSafebinderCustomForms.1>\r\n"
    "<MyForm>\r\n"
    "Loyalty card\r\n"
    "1001\r\n"
    "1\r\n"
    "2001 SBF_UPPERALL Shop\r\n"
    "<EndForm>\r\n";

// Two cards hold the word deli in different places: one in its name, the other only in its notes.
// The Gold card is saved first but sits in the second category, so a result in order of saving
// would fail here.
TEST_F(Settings, SearchListsMatchesInCategoryOrderWithTheirTypes) {
  CreateWallet();
  const uint32_t shops = AddCategory("Shops");
  const uint32_t vault = AddCategory("Vault", true);
  // The category is protected, so even adding a card to it needs the password on the input.
  const uint32_t gold = AddCard(vault, "Gold card", {"--notes", "the deli PIN"}, "secret\n");
  const std::string forms = Path("my.ccd");
  WriteFile(forms, kForms);
  CliResult r = Run({"add-card", wallet_, "--category", std::to_string(shops), "--type", "1001", "--name",
                     "Deli", "--set", "2001=corner", "--forms", forms});
  ASSERT_EQ(r.rc, 0) << r.err;
  // add-card prints the new card's id; stoul stops at the line end after it.
  const uint32_t deli = static_cast<uint32_t>(std::stoul(r.out));

  // The vault holds protected data: its password comes first.
  ExpectOneLineError(RunPw({"search", wallet_, "deli"}, "wrong\n"), "wrong password");
  // The query is in capitals while the cards hold Deli and deli, so this match must ignore case.
  r = RunPw({"search", wallet_, "DELI", "--json"}, "secret\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  JsonValue v = ParseJson(r.out);
  // An assertion rather than an expectation, because the lines below index both entries.
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0]["id"].u(), deli);  // Shops comes first in the file, though Gold was saved first
  EXPECT_EQ(v[0]["category"].u(), shops);
  EXPECT_EQ(v[0]["type"].u(), 1001u);
  EXPECT_EQ(v[0]["icon"].u(), 118u);
  EXPECT_EQ(v[0]["name"].s, "Deli");
  EXPECT_EQ(v[0]["path"].s, "Shops/Deli");
  EXPECT_EQ(v[1]["id"].u(), gold);  // by its encrypted notes
  EXPECT_EQ(v[1]["category"].u(), vault);

  // Text: name and type name; a form that is not loaded is named as unknown.
  r = RunPw({"search", wallet_, "CORNER"}, "secret\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, std::to_string(deli) + "  Deli (Unknown custom card)\n");
  r = RunPw({"search", wallet_, "corner", "--forms", forms}, "secret\n");
  EXPECT_EQ(r.out, std::to_string(deli) + "  Deli (Loyalty card)\n");

  r = RunPw({"search", wallet_, "nothing like it", "--json"}, "secret\n");
  EXPECT_EQ(r.rc, 3) << r.err;  // not found, with the empty list still written
  EXPECT_EQ(r.out, "[]\n");
  // 64 characters is one over the limit; the query is refused, not cut to fit.
  ExpectOneLineError(RunPw({"search", wallet_, std::string(64, 'x')}, "secret\n"), "63 characters");
}

// Run passes no password here, so the search has to succeed without one. The query is a single
// space, which the card's name contains.
TEST_F(Settings, SearchWithoutProtectedCategoriesAsksNoPassword) {
  CreateWallet();
  AddCard(AddCategory("Open"), "Library card", {});
  CliResult r = Run({"search", wallet_, " "});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("Library card (Credit Card)"), std::string::npos) << r.out;
}

// Several values sit at the ends of their ranges, such as 999 minutes, 99 attempts, text size 4
// and layout 0. The refusal test below tries the values one step outside, so a changed limit must
// be changed in both.
TEST_F(Settings, SetWritesEveryBlockThroughThePassword) {
  CreateWallet();
  // Colours may be hexadecimal or decimal, mixed within one pair: 255,0x102030 reads back as 255
  // and 0x102030.
  CliResult r = RunPw({"set", wallet_, "--idle-lock", "on", "--idle-minutes", "999", "--exit-on-idle", "on",
                       "--lockout", "on", "--max-failed", "99", "--lockout-minutes", "1", "--password-at-open",
                       "on", "--text-size", "4", "--layout", "0", "--card-colours", "0x0000FF,0xFFFFFF",
                       "--notes-colours", "255,0x102030", "--forms", "My Forms.ccd"},
                      "secret\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  // A separate info command reads the settings back, which shows they were stored in the wallet.
  r = RunPw({"info", wallet_, "--json"}, "secret\n");  // the password is now asked at open
  ASSERT_EQ(r.rc, 0) << r.err;
  JsonValue v = ParseJson(r.out);
  EXPECT_TRUE(v["security"]["idleLockOn"].b);
  EXPECT_EQ(v["security"]["idleMinutes"].u(), 999u);
  EXPECT_TRUE(v["security"]["exitOnIdle"].b);
  EXPECT_TRUE(v["security"]["lockoutOn"].b);
  EXPECT_EQ(v["security"]["maxFailedAttempts"].u(), 99u);
  EXPECT_EQ(v["security"]["lockoutMinutes"].u(), 1u);
  EXPECT_TRUE(v["security"]["passwordAtOpen"].b);
  EXPECT_EQ(v["cardDefaults"]["textSizeIndex"].u(), 4u);
  EXPECT_EQ(v["cardDefaults"]["layoutStyle"].u(), 0u);
  EXPECT_EQ(v["cardDefaults"]["cardTextColour"].u(), 0xFFu);
  EXPECT_EQ(v["cardDefaults"]["cardBackColour"].u(), 0xFFFFFFu);
  EXPECT_EQ(v["cardDefaults"]["notesTextColour"].u(), 255u);
  EXPECT_EQ(v["cardDefaults"]["notesBackColour"].u(), 0x102030u);
  EXPECT_TRUE(v["customForms"]["useCustomForms"].b);
  EXPECT_EQ(v["customForms"]["formsFileName"].s, "My Forms.ccd");

  // Switching the forms off keeps their name; what is not given stays.
  ASSERT_EQ(RunPw({"set", wallet_, "--no-forms", "--idle-lock", "off"}, "secret\n").rc, 0);
  v = ParseJson(RunPw({"info", wallet_, "--json"}, "secret\n").out);
  EXPECT_FALSE(v["customForms"]["useCustomForms"].b);
  EXPECT_EQ(v["customForms"]["formsFileName"].s, "My Forms.ccd");
  EXPECT_FALSE(v["security"]["idleLockOn"].b);
  // The minutes outlive the switch: with the lock off, 999 is still there for when it is turned on
  // again.
  EXPECT_EQ(v["security"]["idleMinutes"].u(), 999u);
}

// No refused command may leave a trace, so the wallet's bytes are taken before the first case and
// compared after the last.
TEST_F(Settings, SetRefusesWhatTheOptionsSheetRefusesAndChangesNothing) {
  CreateWallet();
  const std::string before = ReadFile(wallet_);
  // Numbers go one step past a limit: 0 and 1000 for 1 to 999, 0x1000000 just above 0xFFFFFF, 260
  // letters against 259. The forms names cover both slashes, a drive prefix without a slash, and a
  // bare double dot. The last case gives no option at all.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--idle-minutes", "0"}, "--idle-minutes must be from 1 to 999"},
      {{"--idle-minutes", "1000"}, "--idle-minutes must be from 1 to 999"},
      {{"--lockout-minutes", "0"}, "--lockout-minutes must be from 1 to 999"},
      {{"--max-failed", "0"}, "--max-failed must be from 1 to 99"},
      {{"--max-failed", "100"}, "--max-failed must be from 1 to 99"},
      {{"--max-failed", "five"}, "must be a number"},
      {{"--text-size", "5"}, "--text-size must be from 0 to 4"},
      {{"--layout", "4"}, "--layout must be from 0 to 3"},
      {{"--idle-lock", "yes"}, "on or off"},
      {{"--card-colours", "0xFF"}, "TEXT,BACK"},
      {{"--notes-colours", "0,0x1000000"}, "TEXT,BACK"},
      {{"--forms", "..\\other\\x.ccd"}, "without a path"},
      {{"--forms", "/etc/x.ccd"}, "without a path"},
      {{"--forms", "C:x.ccd"}, "without a path"},
      {{"--forms", ".."}, "without a path"},
      {{"--forms", std::string(260, 'f')}, "longer than 259"},
      {{"--forms", "a.ccd", "--no-forms"}, "exclude each other"},
      {{}, "nothing to set"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"set", wallet_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The password is right in every case, so only the options can be the reason for the refusal.
    CliResult r = RunPw(args, "secret\n");
    ExpectOneLineError(r, c.message);
  }
  // Here the option is valid and the password is not, the reverse of the cases above.
  ExpectOneLineError(RunPw({"set", wallet_, "--lockout", "off"}, "wrong\n"), "wrong password");
  EXPECT_EQ(ReadFile(wallet_), before);
}

}  // namespace
}  // namespace sbtest
