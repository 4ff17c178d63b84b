// The wallet and card subcommands, end to end through RunCli.
#include "cli_harness.h"
#include "store/wallet_document.h"

namespace sbtest {
namespace {

using Commands = CliTest;

// Goes from command line to file and back: each Run works on the wallet the one before it left, so
// what ls and show print must have been stored, not merely remembered.
TEST_F(Commands, CreateAddListAndShowAsJson) {
  CreateWallet();
  uint32_t cat = AddCategory("Cards \"A\"");
  uint32_t card = AddCard(cat, "My Visa", {"--set", "501=Visa", "--set", "502=4111 1111", "--notes", "line1\nline2"});
  // Categories and cards draw their ids from one counter. The category made first gets 0xA001 and
  // the card made next 0xA002, so a number names at most one of the two.
  EXPECT_EQ(cat, 0xA001u);
  EXPECT_EQ(card, 0xA002u);

  JsonValue ls = ParseJson(Run({"ls", wallet_, "--json"}).out);
  ASSERT_EQ(ls["categories"].size(), 1u);
  const JsonValue& c = ls["categories"][0];
  EXPECT_EQ(c["id"].u(), cat);
  EXPECT_EQ(c["name"].s, "Cards \"A\"");
  EXPECT_EQ(c["protected"].type, JsonValue::Bool);
  EXPECT_FALSE(c["protected"].b);
  EXPECT_EQ(c["defaultType"].u(), 500u);
  EXPECT_EQ(c["icon"].u(), 110u);  // the type's icon when none is given
  ASSERT_EQ(c["cards"].size(), 1u);
  EXPECT_EQ(c["cards"][0]["id"].u(), card);
  EXPECT_EQ(c["cards"][0]["name"].s, "My Visa");
  EXPECT_EQ(c["cards"][0]["type"].u(), 500u);
  EXPECT_EQ(c["cards"][0]["icon"].u(), 110u);
  EXPECT_FALSE(c["cards"][0]["dataEncrypted"].b);

  CliResult r = Run({"show", wallet_, std::to_string(card), "--json"});
  ASSERT_EQ(r.rc, 0) << r.err;
  JsonValue s = ParseJson(r.out);
  EXPECT_EQ(s["id"].u(), card);
  EXPECT_EQ(s["name"].s, "My Visa");
  EXPECT_EQ(s["category"].u(), cat);
  EXPECT_EQ(s["type"].u(), 500u);
  EXPECT_EQ(s["notes"].s, "line1\nline2");
  // Fields are listed whether set or not, in the order of the type, so the tests can read them by
  // position: index 0 is key 501, index 1 is 502, index 2 is 503 and index 3 is 504.
  ASSERT_EQ(s["fields"].size(), 16u);  // every field of the credit card type
  EXPECT_EQ(s["fields"][0]["key"].u(), 501u);
  EXPECT_EQ(s["path"].s, "Cards \"A\"/My Visa");
  EXPECT_EQ(s["categoryName"].s, "Cards \"A\"");
  EXPECT_EQ(s["typeName"].s, "Credit Card");
  EXPECT_EQ(s["fields"][0]["label"].s, "Card name");
  EXPECT_EQ(s["fields"][0]["kind"].s, "upper-all");
  EXPECT_EQ(s["fields"][0]["value"].s, "Visa");
  EXPECT_EQ(s["fields"][1]["value"].s, "4111 1111");
  // Key 504 was never set, yet it is present with an empty string, so a reader of the JSON need
  // not handle a missing field.
  EXPECT_EQ(s["fields"][3]["value"].s, "");

  // The text form names the type and the labels from the string table.
  r = Run({"show", wallet_, std::to_string(card)});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("Type: Credit Card (500)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Notes:\nline1\nline2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(": Visa\n"), std::string::npos) << r.out;
}

// Of the two values set, 503 is a hidden field and 502 is not, so one card shows both treatments
// in the text and in the JSON.
TEST_F(Commands, HiddenValuesAreMaskedUnlessRevealed) {
  CreateWallet();
  uint32_t cat = AddCategory("Cards");
  uint32_t card = AddCard(cat, "Visa", {"--set", "503=9876", "--set", "502=4111"});
  std::string id = std::to_string(card);

  CliResult r = Run({"show", wallet_, id});
  EXPECT_EQ(r.out.find("9876"), std::string::npos) << r.out;
  // The mask is five stars for a value of four characters, so it does not give the length away.
  EXPECT_NE(r.out.find("hidden]: *****\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("4111"), std::string::npos);

  // In JSON a masked value is null with "masked" set to true. Stars would look like a real value
  // to a program, which is why the raw output is also searched for them.
  JsonValue masked = ParseJson(Run({"show", wallet_, id, "--json"}).out);
  EXPECT_TRUE(masked["fields"][2]["hidden"].b);
  EXPECT_TRUE(masked["fields"][2]["masked"].b);
  EXPECT_EQ(masked["fields"][2]["value"].type, JsonValue::Null);
  EXPECT_EQ(Run({"show", wallet_, id, "--json"}).out.find("*****"), std::string::npos);
  EXPECT_FALSE(masked["fields"][1]["hidden"].b);
  EXPECT_FALSE(masked["fields"][1]["masked"].b);
  EXPECT_EQ(masked["fields"][1]["value"].s, "4111");
  // An empty hidden field hides nothing: it is shown empty, not masked.
  EXPECT_FALSE(masked["fields"][3]["masked"].b);
  EXPECT_EQ(masked["fields"][3]["value"].s, "");

  JsonValue shown = ParseJson(Run({"show", wallet_, id, "--json", "--reveal"}).out);
  EXPECT_EQ(shown["fields"][2]["value"].s, "9876");
  EXPECT_NE(Run({"show", wallet_, id, "--reveal"}).out.find("9876"), std::string::npos);
}

// Tries each command that touches protected data with a wrong password and compares the whole file
// afterwards. A byte comparison also catches changes that ls would not show, such as an id taken
// from the counter by an add that then failed.
TEST_F(Commands, ProtectedCategoryNeedsThePasswordAndAWrongOneChangesNothing) {
  CreateWallet();
  uint32_t cat = AddCategory("Vault", true);
  std::string before = ReadFile(wallet_);

  // The same arguments serve three runs, so the password is the one thing that differs between the
  // two refusals and the success.
  std::vector<std::string> add = {"add-card", wallet_, "--category", std::to_string(cat), "--type", "500",
                                  "--name", "Gold", "--set", "502=CARDNUMBER"};
  CliResult r = RunPw(add, "wrong\n");
  ExpectOneLineError(r, "wrong password");
  EXPECT_EQ(ReadFile(wallet_), before);

  r = Run(add);  // no password from anywhere
  ExpectOneLineError(r, "password");
  EXPECT_EQ(ReadFile(wallet_), before);

  r = RunPw(add, "secret\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  // stoul reads the leading digits and stops at the first other character, so the line end after
  // the printed id does no harm.
  std::string id = std::to_string(std::stoul(r.out));
  // Stored encrypted: the value is not in the file.
  EXPECT_EQ(ReadFile(wallet_).find(Utf16Bytes("CARDNUMBER")), std::string::npos);

  // The baseline is taken again because the successful add changed the file; the four refusals
  // below are measured against this one.
  std::string withCard = ReadFile(wallet_);
  // "Secret" differs from the real password in the case of one letter, so this also pins that case
  // counts.
  ExpectOneLineError(RunPw({"show", wallet_, id}, "Secret\n"), "wrong password");
  ExpectOneLineError(RunPw({"edit-card", wallet_, id, "--name", "X"}, "nope\n"), "wrong password");
  ExpectOneLineError(RunPw({"rm", wallet_, id}, "nope\n"), "wrong password");
  ExpectOneLineError(RunPw({"protect", wallet_, std::to_string(cat), "off"}, "nope\n"), "wrong password");
  EXPECT_EQ(ReadFile(wallet_), withCard);

  r = RunPw({"show", wallet_, id, "--json"}, "secret\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(ParseJson(r.out)["fields"][1]["value"].s, "CARDNUMBER");

  // The environment variable serves as well; listing needs no password.
  env_["SAFEBINDER_PASSWORD"] = "secret";
  EXPECT_EQ(Run({"show", wallet_, id}).rc, 0);
  // With the environment emptied, the ls below has no password from any source. It still reports
  // the protection and that the card's data is encrypted.
  env_.clear();
  JsonValue ls = ParseJson(Run({"ls", wallet_, "--json"}).out);
  EXPECT_TRUE(ls["categories"][0]["protected"].b);
  EXPECT_TRUE(ls["categories"][0]["cards"][0]["dataEncrypted"].b);
}

TEST_F(Commands, EditCardChangesNameFieldsAndNotesAndKeepsTheId) {
  CreateWallet();
  uint32_t cat = AddCategory("Cards");
  uint32_t card = AddCard(cat, "Old", {"--set", "501=Visa", "--set", "502=1111", "--notes", "n1"});
  std::string id = std::to_string(card);
  // One call covers the three ways a field can change: 502 replaces a value, "501=" empties one,
  // and 504 fills a field that had none. The options are not in key order, which must not matter.
  CliResult r = Run({"edit-card", wallet_, id, "--name", "New", "--set", "502=2222", "--set", "501=",
                     "--set", "504=Ann", "--notes", "n2"});
  ASSERT_EQ(r.rc, 0) << r.err;
  JsonValue s = ParseJson(Run({"show", wallet_, id, "--json"}).out);
  EXPECT_EQ(s["id"].u(), card);
  EXPECT_EQ(s["name"].s, "New");
  EXPECT_EQ(s["fields"][0]["value"].s, "");
  EXPECT_EQ(s["fields"][1]["value"].s, "2222");
  EXPECT_EQ(s["fields"][3]["value"].s, "Ann");
  EXPECT_EQ(s["notes"].s, "n2");

  // An edit that changes nothing writes nothing.
  std::string before = ReadFile(wallet_);
  ASSERT_EQ(Run({"edit-card", wallet_, id, "--set", "502=2222"}).rc, 0);
  EXPECT_EQ(ReadFile(wallet_), before);

  // Four refusals, each for its own reason: a key the card's type does not have, a --set without
  // an equals sign, a name of 64 characters where 63 fit, and an id that was never given out. The
  // comparison after them covers all four.
  ExpectOneLineError(Run({"edit-card", wallet_, id, "--set", "600=x"}), "not a field");
  ExpectOneLineError(Run({"edit-card", wallet_, id, "--set", "502"}), "FIELD=VALUE");
  ExpectOneLineError(Run({"edit-card", wallet_, id, "--name", std::string(64, 'n')}), "63");
  ExpectOneLineError(Run({"edit-card", wallet_, "12345", "--name", "x"}), "no card");
  EXPECT_EQ(ReadFile(wallet_), before);
  // 63 characters fill the name field whole (the 64th is the terminator).
  const std::string longest(63, 'n');
  ASSERT_EQ(Run({"edit-card", wallet_, id, "--name", longest}).rc, 0);
  EXPECT_EQ(ParseJson(Run({"show", wallet_, id, "--json"}).out)["name"].s, longest);
}

// rm takes one id for either kind of record. Removing card a1 must leave its neighbour a2, while
// removing category A must take a2 along and leave B with its card.
TEST_F(Commands, RmRemovesACardOrACategoryWithItsCards) {
  CreateWallet();
  uint32_t a = AddCategory("A");
  uint32_t b = AddCategory("B");
  uint32_t a1 = AddCard(a, "a1", {});
  uint32_t a2 = AddCard(a, "a2", {"--set", "502=x"});
  uint32_t b1 = AddCard(b, "b1", {});
  ASSERT_EQ(Run({"rm", wallet_, std::to_string(a1)}).rc, 0);
  JsonValue ls = ParseJson(Run({"ls", wallet_, "--json"}).out);
  // With a1 gone, a2 moves up to index 0, so the check is on its id and not just on the count.
  ASSERT_EQ(ls["categories"][0]["cards"].size(), 1u);
  EXPECT_EQ(ls["categories"][0]["cards"][0]["id"].u(), a2);

  ASSERT_EQ(Run({"rm", wallet_, std::to_string(a)}).rc, 0);
  ls = ParseJson(Run({"ls", wallet_, "--json"}).out);
  ASSERT_EQ(ls["categories"].size(), 1u);
  EXPECT_EQ(ls["categories"][0]["id"].u(), b);
  EXPECT_EQ(ls["categories"][0]["cards"][0]["id"].u(), b1);
  // a2 was not named in any rm. It can be missing only because its category was removed, and a
  // card left behind would also make the check below report an orphan.
  ExpectOneLineError(Run({"rm", wallet_, std::to_string(a2)}), "no card or category");
  EXPECT_EQ(Run({"check", wallet_}).rc, 0);
}

// Follows one value through protect on and off by searching the raw file for it, with a second
// category as the control that must stay as it was.
TEST_F(Commands, ProtectOnAndOffConvertsTheData) {
  CreateWallet();
  uint32_t cat = AddCategory("Mine");
  uint32_t other = AddCategory("Other");
  uint32_t card = AddCard(cat, "c", {"--set", "502=PLAINVALUE"});
  AddCard(other, "o", {"--set", "502=OTHERVALUE"});
  // Proves that the search works on plain data. Without this, the searches further down that must
  // find nothing would also pass if the text were stored in another form.
  ASSERT_NE(ReadFile(wallet_).find(Utf16Bytes("PLAINVALUE")), std::string::npos);

  CliResult r = RunPw({"protect", wallet_, std::to_string(cat), "on"}, "secret\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  std::string raw = ReadFile(wallet_);
  EXPECT_EQ(raw.find(Utf16Bytes("PLAINVALUE")), std::string::npos);
  EXPECT_NE(raw.find(Utf16Bytes("OTHERVALUE")), std::string::npos);  // the other category is not touched
  JsonValue ls = ParseJson(Run({"ls", wallet_, "--json"}).out);
  EXPECT_TRUE(ls["categories"][0]["protected"].b);
  EXPECT_TRUE(ls["categories"][0]["cards"][0]["dataEncrypted"].b);
  EXPECT_FALSE(ls["categories"][1]["cards"][0]["dataEncrypted"].b);
  // Encrypting must not lose the value: it is out of sight in the file, but the password brings it
  // back.
  r = RunPw({"show", wallet_, std::to_string(card), "--json"}, "secret\n");
  EXPECT_EQ(ParseJson(r.out)["fields"][1]["value"].s, "PLAINVALUE");

  ASSERT_EQ(RunPw({"protect", wallet_, std::to_string(cat), "off"}, "secret\n").rc, 0);
  EXPECT_NE(ReadFile(wallet_).find(Utf16Bytes("PLAINVALUE")), std::string::npos);
  ls = ParseJson(Run({"ls", wallet_, "--json"}).out);
  EXPECT_FALSE(ls["categories"][0]["protected"].b);
  EXPECT_FALSE(ls["categories"][0]["cards"][0]["dataEncrypted"].b);
  // The password is right here, so the refusal comes from the word "maybe" alone.
  ExpectOneLineError(RunPw({"protect", wallet_, std::to_string(cat), "maybe"}, "secret\n"), "on or off");
}

// passwd takes three lines: the current password, the new one and the new one again. The card is
// made first, so the change has to carry existing encrypted data over to the new password.
TEST_F(Commands, PasswdChangesThePasswordAndKeepsProtectedDataReadable) {
  CreateWallet();
  uint32_t cat = AddCategory("Vault", true);
  uint32_t card = AddCard(cat, "c", {"--set", "502=KEEPME"}, "secret\n");
  ExpectOneLineError(RunPw({"passwd", wallet_}, "bad\nnew1\nnew1\n"), "wrong password");
  ExpectOneLineError(RunPw({"passwd", wallet_}, "secret\nnew1\nnew2\n"), "differ");
  // That "secret" is still accepted here shows that the two refused attempts above did not change
  // the password.
  ASSERT_EQ(RunPw({"passwd", wallet_}, "secret\nnew1\nnew1\n").rc, 0);

  ExpectOneLineError(RunPw({"show", wallet_, std::to_string(card)}, "secret\n"), "wrong password");
  CliResult r = RunPw({"show", wallet_, std::to_string(card), "--json"}, "new1\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(ParseJson(r.out)["fields"][1]["value"].s, "KEEPME");
  // The data must still be encrypted after the change; being readable through show would not tell,
  // since plain data is readable too.
  EXPECT_EQ(ReadFile(wallet_).find(Utf16Bytes("KEEPME")), std::string::npos);
}

TEST_F(Commands, CreateRefusesBadPasswordsAndExistingFiles) {
  // create wants the password twice. Two different lines are refused, two equal but empty lines
  // are refused as well, and so is a run with no password at all.
  ExpectOneLineError(RunPw({"create", wallet_}, "one\ntwo\n"), "differ");
  ExpectOneLineError(RunPw({"create", wallet_}, "\n\n"), "empty");
  ExpectOneLineError(Run({"create", wallet_}), "password");
  // None of the three refusals may leave a file behind, because create would then refuse the next
  // attempt with "already exists".
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(wallet_)));

  env_["SAFEBINDER_PASSWORD"] = "fromenv";
  // A password from the environment is taken once, with no second entry to compare.
  ASSERT_EQ(Run({"create", wallet_}).rc, 0);
  env_.clear();
  std::string made = ReadFile(wallet_);
  // A new wallet is its header and nothing more. files_test.cpp builds its record offsets on the
  // same 844.
  EXPECT_EQ(made.size(), 844u);
  ExpectOneLineError(RunPw({"create", wallet_}, "x\nx\n"), "already exists");
  EXPECT_EQ(ReadFile(wallet_), made);
  // The environment's password is the wallet's.
  uint32_t cat = AddCategory("V", true);
  EXPECT_EQ(AddCard(cat, "c", {}, "fromenv\n") != 0, true);
}

// Apart from the counter and the two counts, the values expected here are those of a wallet whose
// settings nobody has changed, so a new default has to be changed here too.
TEST_F(Commands, InfoReportsTheHeader) {
  CreateWallet();
  uint32_t cat = AddCategory("A");
  AddCard(cat, "c", {});
  CliResult r = Run({"info", wallet_, "--json"});
  ASSERT_EQ(r.rc, 0) << r.err;
  JsonValue v = ParseJson(r.out);
  // The counter holds the last id given out, not the next one: the category took 0xA001 and the
  // card 0xA002.
  EXPECT_EQ(v["idCounter"].u(), 0xA002u);
  EXPECT_EQ(v["categories"].u(), 1u);
  EXPECT_EQ(v["cards"].u(), 1u);
  EXPECT_TRUE(v["passwordSet"].b);
  EXPECT_EQ(v["security"]["idleMinutes"].u(), 20u);
  EXPECT_EQ(v["security"]["maxFailedAttempts"].u(), 5u);
  EXPECT_EQ(v["security"]["lockoutMinutes"].u(), 10u);
  EXPECT_FALSE(v["security"]["passwordAtOpen"].b);
  EXPECT_EQ(v["cardDefaults"]["cardBackColour"].u(), 0xFFFFFFu);
  EXPECT_EQ(v["cardDefaults"]["layoutStyle"].u(), 1u);
  EXPECT_FALSE(v["customForms"]["useCustomForms"].b);
  // The text form prints the counter in decimal: 0xA002 is 40962.
  EXPECT_NE(Run({"info", wallet_}).out.find("Id counter: 40962"), std::string::npos);
}

// A command that only reads must neither create a missing file nor alter one it cannot use, since
// a mistyped path may name a file of another program.
TEST_F(Commands, MissingOrEmptyWalletsAreRefusedAndLeftAlone) {
  std::string missing = Path("missing.wal");
  ExpectOneLineError(Run({"ls", missing}), "cannot open");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(missing)));
  std::string empty = Path("empty.wal");
  WriteFile(empty, "");
  ExpectOneLineError(Run({"ls", empty}), "not a wallet");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(empty)));
  std::string junk = Path("junk.wal");
  // At 900 bytes the file is longer than the 844-byte header, so it is refused for its contents
  // and not for its length.
  WriteFile(junk, std::string(900, 'j'));
  ExpectOneLineError(Run({"info", junk}), "not a wallet");
  EXPECT_EQ(ReadFile(junk), std::string(900, 'j'));
}

TEST_F(Commands, HelpUsageAndArgumentErrors) {
  const char* commands[] = {"create", "info", "ls", "add-category", "add-card", "show", "edit-card", "rm",
                            "protect", "passwd", "check", "forms", "export", "recover", "copy-card",
                            "paste-card", "types", "mv"};
  for (const char* c : commands) {
    CliResult r = Run({c, "--help"});
    EXPECT_EQ(r.rc, 0) << c;
    // A position of 0 means the output begins with the usage line, so nothing may be printed ahead
    // of it.
    EXPECT_EQ(r.out.find(std::string("Usage: safebinder-cli ") + c), 0u) << r.out;
  }
  EXPECT_EQ(Run({"--help"}).rc, 0);
  ExpectOneLineError(Run({"frobnicate"}), "unknown command");
  // No wallet exists yet at this point. Mistakes in the arguments must therefore be reported
  // before the file is opened, or these two would say "cannot open" instead.
  ExpectOneLineError(Run({"show", wallet_}), "usage");
  ExpectOneLineError(Run({"ls", wallet_, "--bogus"}), "unknown option");
  EXPECT_EQ(Run({}).rc, 2);
  // From here on the arguments are well formed enough to be checked against a wallet, so one has
  // to exist.
  CreateWallet();
  ExpectOneLineError(Run({"add-category", wallet_}), "--name");
  ExpectOneLineError(Run({"add-category", wallet_, "--name", "x", "--type", "9999"}), "unknown card type");
  ExpectOneLineError(Run({"add-card", wallet_, "--category", "7", "--name", "x"}), "no category");
  // An argument that is not a number is looked up as a name, and the message quotes it as it was
  // typed.
  ExpectOneLineError(Run({"show", wallet_, "abc"}), "no card \"abc\"");
}

// Names and notes can hold escape sequences that a terminal would obey: one here sets the window
// title, another clears the screen. The text output must defuse them while the JSON keeps the name
// exact.
TEST_F(Commands, OutputOfHostileNamesStaysSafe) {
  CreateWallet();
  uint32_t cat = AddCategory("evil\x1b]0;title\x07");
  AddCard(cat, "tab\there", {"--notes", "ok\r\nnext\x1b[2J"});
  CliResult r = Run({"ls", wallet_});
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  JsonValue v = ParseJson(Run({"ls", wallet_, "--json"}).out);
  // After parsing, the name is byte for byte what was given. Replacing characters belongs to the
  // text form alone, or a program reading the JSON would get a wrong name.
  EXPECT_EQ(v["categories"][0]["name"].s, "evil\x1b]0;title\x07");
  // The card was made right after the category, so its id is the next one.
  r = Run({"show", wallet_, std::to_string(cat + 1)});
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  // In notes the line break survives, with CR LF printed as a bare LF, and the escape character
  // becomes "?". The "[2J" after it is then ordinary text.
  EXPECT_NE(r.out.find("ok\nnext?[2J"), std::string::npos) << r.out;
}

// The listing's text, line for line, over names that are plain, accented,
// outside the BMP, broken (a lone surrogate) or hold a control character,
// and over more cards than one piece of output holds.
TEST_F(Commands, LsListsEachCategoryWithItsCardsInFileOrder) {
  CreateWallet();
  const uint32_t a = AddCategory("Plain"), b = AddCategory("Caf\xc3\xa9", true);
  std::string expected;
  {
    // The cards go in through WalletDocument because a lone surrogate has no valid UTF-8 form to
    // pass as an argument. The block ends the document's life before ls opens the same file.
    sb::WalletDocument d;
    ASSERT_EQ(d.Open(std::filesystem::path(wallet_).u16string(), u"secret"), sb::OpenResult::Opened);
    // Each pair holds the name as stored and the UTF-8 that ls must print. The lone surrogate
    // comes out as U+FFFD (EF BF BD) and the bell character as "?".
    const std::pair<const char16_t*, const char*> names[] = {
        {u"Visa", "Visa"},
        {u"\u00e9t\u00e9 card", "\xc3\xa9t\xc3\xa9 card"},
        {u"emoji \U0001F600!", "emoji \xf0\x9f\x98\x80!"},
        {u"lone \xD800 half", "lone \xef\xbf\xbd half"},
        {u"bell\x07ring", "bell?ring"},
    };
    // Cards of both categories alternate in the file but are listed under their own category, so
    // the expected lines are gathered apart and joined afterwards.
    std::vector<std::string> aLines, bLines;
    // Long names, so a thousand cards fill more than one piece.
    const std::u16string pad16(40, u'x');
    const std::string pad(40, 'x');
    // The steps of 5, 3 and 2 share no factor, so every mix of name, category and type turns up
    // within 30 cards. Card 0 is "Visa" in b with the unknown type, card 1 the accented name in a
    // as a Credit Card. In all, b gets 334 cards and a 666.
    for (int i = 0; i < 1000; ++i) {
      const auto& n = names[i % 5];
      sb::CardRecord r;
      r.categoryId = i % 3 ? a : b;
      r.cardTypeKey = i % 2 ? 500 : 0x7777;  // a built-in type and one nobody knows
      // The longest name is 40 + 11 = 51 UTF-16 units, within the 63 that fit, so nothing is cut
      // and the expected text can use the whole name.
      sb::SetFixedText(r.name, pad16 + n.first);
      const uint32_t id = d.SaveCard(r, nullptr);
      ASSERT_NE(id, 0u);
      (i % 3 ? aLines : bLines)
          .push_back("  " + std::to_string(id) + "  " + pad + n.second + (i % 2 ? "  [Credit Card]\n" : "  [Unknown custom card]\n"));
    }
    expected = std::to_string(a) + "  Plain\n";
    for (const std::string& l : aLines) expected += l;
    expected += std::to_string(b) + "  Caf\xc3\xa9  (protected)\n";
    for (const std::string& l : bLines) expected += l;
  }
  const CliResult r = Run({"ls", wallet_});
  ASSERT_EQ(r.rc, 0) << r.err;
  // Guards the test itself: the card lines come to about 78,000 bytes, above 65,536. With fewer or
  // shorter cards the output might fit in one piece and the joins between pieces would go
  // untested.
  ASSERT_GT(r.out.size(), 64u * 1024);
  EXPECT_EQ(r.out, expected);
}

TEST_F(Commands, PasswordAtOpenIsAskedFirstAndALockoutRefusesTheWallet) {
  CreateWallet();
  uint32_t cat = AddCategory("A");
  std::u16string path;
  // Turns each byte into one UTF-16 unit, which is right for a path in ASCII. The step through
  // unsigned char keeps a byte above 0x7F from being sign-extended.
  for (char c : wallet_) path.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  // Reads the settings before changing four of them, so the others keep their values. An ASSERT
  // that fails in here leaves the lambda only, and the test goes on after the call.
  auto setSecurity = [&](bool lockedOut, const std::u16string& password) {
    sb::WalletDocument doc;
    ASSERT_EQ(doc.Open(path, password), sb::OpenResult::Opened);
    sb::SecuritySettings sec;
    ASSERT_EQ(doc.GetSettings(&sec, nullptr, nullptr), 1);
    sec.passwordAtOpen = 1;
    sec.lockoutOn = lockedOut ? 1 : 0;
    sec.lockedOut = lockedOut ? 1 : 0;
    // Starting the lockout now puts the wallet at the beginning of its lockout period. An old time
    // could count as already over.
    sec.lockoutStart = sb::NowUtc();
    ASSERT_EQ(doc.PutSettings(&sec, nullptr, nullptr), 1);
  };
  setSecurity(false, u"secret");
  // The category is not protected, so without passwordAtOpen this ls would need no password.
  ExpectOneLineError(Run({"ls", wallet_}), "password");
  ExpectOneLineError(RunPw({"ls", wallet_}, "wrong\n"), "wrong password");
  EXPECT_EQ(RunPw({"ls", wallet_}, "secret\n").rc, 0);
  // The password given at open serves the whole command: one line only.
  EXPECT_EQ(RunPw({"passwd", wallet_}, "secret\nnew\nnew\n").rc, 0);
  EXPECT_EQ(RunPw({"rm", wallet_, std::to_string(cat)}, "new\n").rc, 0);

  // passwd has changed the password by now, so the document opens with "new" here.
  setSecurity(true, u"new");
  // The password is the right one, so only the lockout can be the reason for the refusal.
  ExpectOneLineError(RunPw({"ls", wallet_}, "new\n"), "locked out");
}

}  // namespace
}  // namespace sbtest

namespace sbtest {
namespace {

// Protection is changed here through edit-category, together with the name and the icon. Cards
// already in the category must be converted along with it, in both directions.
TEST_F(Commands, EditCategoryRenamesAndChangesProtectionOfItsCards) {
  CreateWallet();
  // A type with hidden fields in a category left unprotected is warned about.
  CliResult add = Run({"add-category", wallet_, "--name", "Cards", "--type", "Credit Card"});
  ASSERT_EQ(add.rc, 0) << add.err;
  // The warning goes to the error stream and the id to standard output, so a script that reads the
  // id, as the stoul below does, is not disturbed by it.
  EXPECT_NE(add.err.find("not protected"), std::string::npos) << add.err;
  EXPECT_TRUE(Run({"add-category", wallet_, "--name", "Safe", "--type", "Credit Card", "--protected"}).err.empty());
  const uint32_t cat = static_cast<uint32_t>(std::stoul(add.out));
  AddCard(cat, "Visa", {"--set", "502=4111 2222"});

  // The category is found by name, and one command changes the name, the icon and the protection.
  // The password is needed because the card's data has to be encrypted.
  CliResult r = RunPw({"edit-category", wallet_, "Cards", "--name", "Wallet cards", "--icon", "7", "--protected"},
                      "secret\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  JsonValue ls = ParseJson(Run({"ls", wallet_, "--json"}).out);
  EXPECT_EQ(ls["categories"][0]["name"].s, "Wallet cards");
  EXPECT_EQ(ls["categories"][0]["icon"].u(), 7u);
  EXPECT_TRUE(ls["categories"][0]["protected"].b);
  EXPECT_TRUE(ls["categories"][0]["cards"][0]["dataEncrypted"].b);
  EXPECT_EQ(ReadFile(wallet_).find(Utf16Bytes("4111 2222")), std::string::npos);

  // Looks the category up by its new name. Taking the protection off brings the warning back and
  // puts the card number into the file as plain text again.
  r = RunPw({"edit-category", wallet_, "Wallet cards", "--unprotected"}, "secret\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.err.find("not protected"), std::string::npos) << r.err;
  EXPECT_NE(ReadFile(wallet_).find(Utf16Bytes("4111 2222")), std::string::npos);

  // The exit codes tell the failures apart: 2 for arguments that make no sense, here no change or
  // two opposite ones, 3 for a category that is not found, and 4 for a wrong password.
  EXPECT_EQ(Run({"edit-category", wallet_, "Wallet cards"}).rc, 2);  // nothing to change
  EXPECT_EQ(Run({"edit-category", wallet_, "Wallet cards", "--protected", "--unprotected"}).rc, 2);
  EXPECT_EQ(Run({"edit-category", wallet_, "Nowhere", "--icon", "3"}).rc, 3);
  EXPECT_EQ(RunPw({"edit-category", wallet_, "Wallet cards", "--protected"}, "wrong\n").rc, 4);
}

}  // namespace
}  // namespace sbtest
