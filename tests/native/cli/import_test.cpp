// import and the export formats for other managers: what each file format
// becomes, that a damaged file stores nothing, and that our own exports
// read back value for value.
#include "cli_harness.h"

namespace sbtest {
namespace {

// Feeds small files to the import command and reads the resulting cards back through show --json.
// SetUp gives each test a new wallet, and RunImport writes the content to one fixed path and
// imports it with that wallet's password. Card then fetches a card by its path and Field picks one
// value out of it by numeric key. Within a test the wallet is kept between imports, so later steps
// see the cards of earlier ones. The malformed-file test depends on this, and the export test uses
// a second wallet to keep the source out of the result.
class Import : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    CreateWallet();
  }
  CliResult RunImport(const std::string& content, std::vector<std::string> extra = {}) {
    // The extension says nothing about the format, so without --format it has to be recognised
    // from the content.
    const std::string file = Path("in.dat");
    WriteFile(file, content);
    std::vector<std::string> a = {"import", wallet_, file};
    a.insert(a.end(), extra.begin(), extra.end());
    return RunPw(a, "secret\n");
  }
  // A card by "Category/Name", as show --json gives it, hidden values shown.
  JsonValue Card(const std::string& path) {
    CliResult r = RunPw({"show", wallet_, path, "--json", "--reveal"}, "secret\n");
    EXPECT_EQ(r.rc, 0) << path << ": " << r.err;
    // The EXPECT above does not stop the test, so a failed show yields an empty value here instead
    // of passing its output to the parser.
    return r.rc == 0 ? ParseJson(r.out) : JsonValue();
  }
  static std::string Field(const JsonValue& card, uint64_t key) {
    for (const JsonValue& f : card["fields"].items)
      if (f["key"].u() == key) return f["value"].s;
    // Tells a missing field from one that is present but empty.
    return "(none)";
  }
};

TEST_F(Import, CsvIsReadToRfc4180AndColumnsAreFoundByName) {
  // A byte-order mark, CR LF rows, quoted separators, doubled quotes, a line
  // end inside quotes, columns in any case and order, an unknown column.
  const std::string csv =
      "\xEF\xBB\xBF" "Name,LOGIN,Password,Website,Extra,Folder,PIN\r\n"
      "\"Mail, work\",ann,\"pa\"\"ss\",https://mail.example,\"two\nlines\",Work,1234\r\n"
      "Plain note,,,,just text,,\r\n"
      "\r\n";
  CliResult r = RunImport(csv);
  ASSERT_EQ(r.rc, 0) << r.err;
  // The blank last row is not an entry, hence 2. The value moved to the notes is the PIN, a column
  // import does not know, which is kept as a line with its column name.
  EXPECT_NE(r.out.find("Entries read: 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Values moved to notes: 1"), std::string::npos) << r.out;
  JsonValue mail = Card("Work/Mail, work");
  // A row with login data becomes type 515. The second row has only a name and a note and becomes
  // 510, and with no folder given it lands in Imported.
  EXPECT_EQ(mail["type"].u(), 515u);
  EXPECT_EQ(Field(mail, 517), "https://mail.example");
  EXPECT_EQ(Field(mail, 519), "ann");
  EXPECT_EQ(Field(mail, 520), "pa\"ss");
  EXPECT_EQ(mail["notes"].s, "two\nlines\nPIN: 1234");
  JsonValue note = Card("Imported/Plain note");
  EXPECT_EQ(note["type"].u(), 510u);
  EXPECT_EQ(note["notes"].s, "just text");

  // A semicolon-separated file from a spreadsheet, into one --category.
  r = RunImport("title;username;password\nBank;bob;x;\n", {"--category", "All"});
  ExpectOneLineError(r, "line 2 has 4 fields, the header 3");
  r = RunImport("title;username;password\nBank;bob;x\n", {"--category", "All"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(Field(Card("All/Bank"), 519), "bob");
}

TEST_F(Import, KeePassXcCsvGroupsBecomeCategoriesBelowTheRoot) {
  CliResult r = RunImport(
      "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\",\"Created\"\n"
      "\"Passwords\",\"Top\",\"u\",\"p\",\"\",\"\",\"\",\"0\",\"2027-01-04T15:21:27Z\",\"2027-01-04T15:21:27Z\"\n"
      "\"Passwords/Bank/Cards\",\"Visa\",\"\",\"\",\"\",\"n\",\"otpauth://totp/x?secret=AB\",\"0\",\"\",\"\"\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  // An entry directly in the root group goes to a category with the root's name. Below it the root
  // is left out and the rest joined, so Passwords/Bank/Cards becomes the category "Bank / Cards".
  EXPECT_EQ(Field(Card("Passwords/Top"), 520), "p");
  JsonValue visa = Card("Bank / Cards/Visa");
  // The whole text is compared, so this also shows that the icon number and the dates are not
  // carried into the notes.
  EXPECT_EQ(visa["notes"].s, "n\nTOTP: otpauth://totp/x?secret=AB");
  JsonValue ls = ParseJson(Run({"ls", wallet_, "--json"}).out);
  // Categories that import makes are protected, though no option asked for it.
  for (const JsonValue& c : ls["categories"].items) EXPECT_TRUE(c["protected"].b) << c["name"].s;
}

TEST_F(Import, BitwardenItemsOfEachTypeFindTheirFields) {
  const std::string file = std::string(SB_IMPORT_FIXTURES) + "/bitwarden.json";
  // The empty input shows that a dry run needs no password; the ls below shows that it leaves the
  // wallet without categories.
  CliResult dry = RunPw({"import", wallet_, file, "--dry-run"}, "");
  ASSERT_EQ(dry.rc, 0) << dry.err;
  EXPECT_NE(dry.out.find("Entries read: 5"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("1 deleted items"), std::string::npos) << dry.out;
  EXPECT_EQ(ParseJson(Run({"ls", wallet_, "--json"}).out)["categories"].size(), 0u);

  CliResult r = RunPw({"import", wallet_, file}, "secret\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  // Five entries read less one deleted leaves four. The dry run must announce the same number that
  // the real import makes.
  EXPECT_NE(dry.out.find("Cards to make: 4"), std::string::npos) << dry.out;
  EXPECT_NE(r.out.find("Cards made: 4"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Credit Card: 1"), std::string::npos) << r.out;

  JsonValue login = Card("Web / Shops/Shop");
  EXPECT_EQ(Field(login, 517), "https://shop.example");
  EXPECT_EQ(Field(login, 519), "bob");
  EXPECT_EQ(Field(login, 520), "hunter2");
  // Whatever has no field of its own follows the original note in a fixed order: further URLs, the
  // TOTP, then the custom fields, each with its label.
  EXPECT_EQ(login["notes"].s,
            "first line\nsecond line\nURL 2: https://m.shop.example\nTOTP: otpauth://totp/Shop?secret=JBFHX9CSUMMI2IFV\n"
            "Member: M-77\nAnswer: blue\nNewsletter: true\nLogin alias: bob");
  JsonValue note = Card("Imported/Wi-Fi");
  EXPECT_EQ(note["notes"].s, "SSID: home\nKey: zebra");
  JsonValue card = Card("Bank/Gold Visa");
  EXPECT_EQ(card["type"].u(), 500u);
  EXPECT_EQ(Field(card, 502), "4111111111111111");
  EXPECT_EQ(Field(card, 504), "Ann Example");
  // Month and year are joined into one value, with the month in two digits.
  EXPECT_EQ(Field(card, 506), "07/2029");
  EXPECT_EQ(Field(card, 515), "Visa");
  EXPECT_EQ(card["notes"].s, "CVV: 123");
  JsonValue me = Card("Bank/Me");
  EXPECT_EQ(me["type"].u(), 503u);
  EXPECT_EQ(Field(me, 504), "Ann");
  EXPECT_EQ(Field(me, 505), "Example");
  EXPECT_EQ(Field(me, 508), "ann@example.org");
  EXPECT_EQ(Field(me, 535), "Springfield");
  EXPECT_NE(me["notes"].s.find("Social security number: 123-45-6789"), std::string::npos) << me["notes"].s;
  EXPECT_NE(me["notes"].s.find("Passport number: P123"), std::string::npos);
}

TEST_F(Import, KeePassXmlSkipsHistoryAndTheRecycleBinAndRefusesEncryptedValues) {
  // Visa is the one entry to keep. Its History holds an older copy with the password "old", and
  // the group whose UUID is BIN, the one Meta names as the recycle bin, holds a second entry. The
  // logo is linked from the entry by Ref 0 to Binary ID 0.
  const std::string xml =
      "<KeePassFile><Meta><RecycleBinEnabled>True</RecycleBinEnabled><RecycleBinUUID>BIN</RecycleBinUUID>"
      "<Binaries><Binary ID=\"0\" Compressed=\"True\">H4sIAAAAAAACA+sM8HPn5ZLiSkxKTklNS88AACNOF7sQAAAA</Binary></Binaries>"
      "</Meta><Root><Group><UUID>R</UUID><Name>Passwords</Name>"
      "<Group><UUID>A</UUID><Name>Bank</Name><Group><UUID>B</UUID><Name>Cards</Name>"
      "<Entry><String><Key>Title</Key><Value>Visa</Value></String>"
      "<String><Key>Password</Key><Value ProtectInMemory=\"True\">new</Value></String>"
      "<String><Key>Branch</Key><Value>Main</Value></String>"
      "<Binary><Key>logo.png</Key><Value Ref=\"0\"/></Binary>"
      "<History><Entry><String><Key>Title</Key><Value>Visa</Value></String>"
      "<String><Key>Password</Key><Value>old</Value></String></Entry></History></Entry>"
      "</Group></Group>"
      "<Group><UUID>BIN</UUID><Name>Recycle Bin</Name><Entry><String><Key>Title</Key><Value>Gone</Value></String>"
      "</Entry></Group></Group></Root></KeePassFile>";
  CliResult r = RunImport(xml);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("Cards made: 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 entries in the recycle bin"), std::string::npos) << r.out;
  JsonValue visa = Card("Bank / Cards/Visa");
  // "old" here would mean that the history entry had overwritten the current one.
  EXPECT_EQ(Field(visa, 520), "new");
  EXPECT_EQ(visa["notes"].s, "Branch: Main");
  EXPECT_EQ(visa["picture"]["name"].s, "logo.png");
  EXPECT_EQ(visa["picture"]["size"].u(), 16u);  // the gzip member inflated

  std::string encrypted = xml;
  // Swaps just the attribute name, 15 characters long. ProtectInMemory marks a value written in
  // plain text, Protected an encrypted one, so the refusal can come from nothing else.
  encrypted.replace(encrypted.find("ProtectInMemory"), 15, "Protected");
  ExpectOneLineError(RunImport(encrypted), "encrypted values");
}

// Every malformed file fails with a message and leaves the wallet as it
// was, even when good entries came before the fault.
TEST_F(Import, AMalformedFileStoresNothing) {
  // One good import first, so the wallet compared below already holds a card that a bad import
  // could damage.
  ASSERT_EQ(RunImport("title,password\nkept,1\n").rc, 0);
  const std::string before = ReadFile(wallet_);
  const std::string goodCsv = "title,password\na,1\nb,2\n";
  // Left open on purpose, with array and object unclosed: used alone it is the cut-short case,
  // while the oversized case appends another item and closes both.
  const std::string goodJson = "{\"encrypted\":false,\"folders\":[],\"items\":[{\"type\":2,\"name\":\"n\",\"notes\":\"x\"}";
  const std::string deepXml = "<KeePassFile><Root>" + [] {
    std::string s;
    // Every group holds an entry, so good ones are met long before the depth limit. The matching
    // end tags keep the document well-formed, which leaves the depth as the only fault.
    for (int i = 0; i < 10000; ++i) s += "<Group><Name>g</Name><Entry><String><Key>Title</Key><Value>t</Value></String></Entry>";
    for (int i = 0; i < 10000; ++i) s += "</Group>";
    return s;
  }() + "</Root></KeePassFile>";
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {"csv cut inside quotes", goodCsv + "c,\"unclosed\n", {}, "not closed before the end"},
      {"csv text after a quote", goodCsv + "\"c\"x,3\n", {}, "after the closing quote"},
      {"csv not UTF-8", goodCsv + "c\xFF\xFE,3\n", {}, "not UTF-8"},
      {"csv UTF-16", std::string("\xFF\xFEt\0i\0", 6), {}, "UTF-16"},
      {"csv field over 4 MiB", goodCsv + "c,\"" + std::string(5u << 20, 'x') + "\"\n", {}, "larger than 4 MiB"},
      {"csv without known columns", "colour,size\nred,1\n", {}, "names none of"},
      {"keepassxc header wrong", goodCsv, {"--format", "keepassxc-csv"}, "not KeePassXC's"},
      {"xml cut short", "<KeePassFile><Root><Group><Name>x</Name><Entry>", {}, "not well-formed XML"},
      {"xml nested 10,000 deep", deepXml, {}, "nested more than 64 deep"},
      {"xml not KeePass", "<html/>", {}, "no KeePassFile"},
      {"xml not UTF-8", "<KeePassFile><Root><Group><Name>\xC3(</Name></Group></Root></KeePassFile>", {}, "not UTF-8"},
      {"json cut short", goodJson, {}, "not valid JSON"},
      {"json nested 10,000 deep", "{\"items\":" + std::string(10000, '[') + std::string(10000, ']') + "}", {},
       "nested more than 64 deep"},
      {"json not UTF-8", "{\"items\":[{\"type\":2,\"name\":\"\xC3(\"}]}", {}, "not valid JSON"},
      {"json encrypted", "{\"encrypted\":true,\"encKeyValidation_DO_NOT_EDIT\":\"x\",\"items\":[]}", {},
       "export the vault again as unencrypted"},
      {"json value over 4 MiB", goodJson + ",{\"type\":2,\"name\":\"" + std::string(5u << 20, 'x') + "\"}]}", {},
       "larger than 4 MiB"},
  };
  // An unknown format is a usage error with exit code 2, whatever the file contains.
  CliResult usage = RunImport(goodCsv, {"--format", "lastpass"});
  EXPECT_EQ(usage.rc, 2);
  EXPECT_NE(usage.err.find("unknown format lastpass"), std::string::npos) << usage.err;
  for (const Case& c : cases) {
    ExpectOneLineError(RunImport(c.content, c.options), c.message);
    // Compared byte for byte with the state before the first case. A leftover journal would mean
    // that a write had begun and was not finished.
    EXPECT_EQ(ReadFile(wallet_), before) << c.what;
    EXPECT_FALSE(std::filesystem::exists(wallet_ + "-journal")) << c.what;
  }
}

// Our exports read back by our own import: every value of the wallet.
TEST_F(Import, ExportsReadBackValueForValue) {
  const uint32_t vault = AddCategory("Vault", true);
  AddCard(vault, "Gold", {"--set", "502=4111 1111", "--set", "503=9876", "--notes", "a\nb"}, "secret\n");
  AddCategory("Web");
  // The password holds a comma, quotes, angle brackets and an ampersand, so CSV quoting and XML
  // escaping both have to work for it to come back.
  ASSERT_EQ(Run({"add-card", wallet_, "--category", "Web", "--type", "515", "--name", "Mail", "--set",
                 "517=https://m.example", "--set", "519=ann", "--set", "520=p,\"q\"<&>", "--set", "523=Pet? Rex"})
                .rc,
            0);
  const std::string attach = Path("logo.png");
  // An 8-byte PNG signature and 8 more bytes: the 16 expected after the round trip.
  WriteFile(attach, "\x89PNG\r\n\x1a\nabcdefgh");
  ASSERT_EQ(RunPw({"attach", wallet_, "Web/Mail", "--picture", attach}, "secret\n").rc, 0);

  CliResult json = RunPw({"export", wallet_, "-", "--format", "json"}, "secret\n");
  ASSERT_EQ(json.rc, 0) << json.err;
  JsonValue j = ParseJson(json.out);
  ASSERT_EQ(j["categories"].size(), 2u);
  const JsonValue& gold = j["categories"][0]["cards"][0];
  EXPECT_EQ(j["categories"][0]["name"].s, "Vault");
  EXPECT_TRUE(j["categories"][0]["protected"].b);
  // The export gives the type by name, whereas show --json gives its number.
  EXPECT_EQ(gold["type"].s, "Credit Card");
  EXPECT_EQ(gold["fields"][1]["label"].s, "PIN");
  EXPECT_TRUE(gold["fields"][1]["hidden"].b);
  EXPECT_EQ(gold["fields"][1]["value"].s, "9876");
  EXPECT_EQ(gold["notes"].s, "a\nb");
  EXPECT_EQ(j["categories"][1]["cards"][0]["attachments"][0].s, "logo.png");

  // Each format gets its own output file and a new wallet with another password, so the values
  // found there can only have come through the exported file.
  for (const char* format : {"csv", "keepass-xml"}) {
    SCOPED_TRACE(format);
    const std::string out = Path(std::string("out.") + format);
    ASSERT_EQ(RunPw({"export", wallet_, out, "--format", format}, "secret\n").rc, 0);
    const std::string other = Path(std::string("back-") + format + ".wal");
    ASSERT_EQ(RunPw({"create", other}, "two\ntwo\n").rc, 0);
    CliResult r = RunPw({"import", other, out}, "two\n");
    ASSERT_EQ(r.rc, 0) << r.err;
    CliResult mail = RunPw({"show", other, "Web/Mail", "--json", "--reveal"}, "two\n");
    ASSERT_EQ(mail.rc, 0) << mail.err;
    JsonValue m = ParseJson(mail.out);
    EXPECT_EQ(Field(m, 517), "https://m.example");
    EXPECT_EQ(Field(m, 519), "ann");
    EXPECT_EQ(Field(m, 520), "p,\"q\"<&>");
    // Field 523 does not return as a field: its label and value become a line of the notes.
    EXPECT_EQ(m["notes"].s, "Security question: Pet? Rex");
    // Checked for XML only, as the CSV carries no picture.
    if (std::string(format) == "keepass-xml") EXPECT_EQ(m["picture"]["size"].u(), 16u);
    JsonValue g = ParseJson(RunPw({"show", other, "Vault/Gold", "--json", "--reveal"}, "two\n").out);
    // The card number has no KeePass column: it comes back in the notes.
    EXPECT_NE(g["notes"].s.find("Card number: 4111 1111"), std::string::npos) << g["notes"].s;
    EXPECT_EQ(Field(g, 520), "9876");  // the hidden PIN is the entry's password
  }
  CliResult usage = RunPw({"export", wallet_, "-", "--format", "yaml"}, "secret\n");
  EXPECT_EQ(usage.rc, 2);
  EXPECT_NE(usage.err.find("unknown format yaml"), std::string::npos) << usage.err;
}

}  // namespace
}  // namespace sbtest
