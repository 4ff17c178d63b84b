// check, recover, forms, export, copy-card and paste-card: the commands that
// read or write other files than the wallet's records.
#include <functional>
#include <set>

#include "cli_harness.h"

namespace sbtest {
namespace {

// Size of the wallet header. The first record starts right after it, and a wallet without records
// is exactly this long.
constexpr size_t kHeader = 844;
// Size of one record, the same for a category and a card. A card's data items follow its record
// and are not counted in it.
constexpr size_t kRecord = 252;

// Adds a wallet of known layout to the common fixture, so that a test can damage a chosen byte by
// its offset.
class Files : public CliTest {
 protected:
  // One category (at 844) and one card after it (at 1096, data at 1348).
  void MakeSmallWallet(uint32_t* cat, uint32_t* card) {
    // The order of the calls fixes the offsets: the category has to come first to sit right behind
    // the header, and nothing may be added between it and the card.
    CreateWallet();
    *cat = AddCategory("Cards");
    *card = AddCard(*cat, "My Visa", {"--set", "501=Visa", "--set", "503=1234", "--notes", "N"});
  }
};

TEST_F(Files, CheckPassesASoundWalletAndDescribesDamage) {
  uint32_t cat, card;
  MakeSmallWallet(&cat, &card);
  CliResult ok = Run({"check", wallet_});
  ASSERT_EQ(ok.rc, 0) << ok.out << ok.err;
  EXPECT_NE(ok.out.find("sound: 1 category, 1 card"), std::string::npos) << ok.out;
  const std::string good = ReadFile(wallet_);
  // The damage below writes as far as offset 1352, four bytes into the card's data. This makes
  // sure that the file reaches past 1356, so no case writes outside the string.
  ASSERT_GT(good.size(), kHeader + 2 * kRecord + 8);

  // Pairs one change to a sound wallet with the words check must use for it. A record begins with
  // its tag, has its id at +4 and, in a card, the category's id at +28. So "duplicate id" copies
  // four bytes from 848 to 1100, giving the card its category's id, and "orphan card" flips a bit
  // at 1124.
  struct Damage {
    const char* what;
    std::function<void(std::string*)> apply;
    const char* report;
  } cases[] = {
      {"cut short", [](std::string* b) { b->resize(b->size() - 3); }, "runs past the end"},
      {"stray tail", [](std::string* b) { b->append(10, 'x'); }, "10 stray bytes"},
      {"unknown tag", [](std::string* b) { (*b)[kHeader + kRecord] = 'Z'; }, "unknown record tag"},
      {"item length", [](std::string* b) { (*b)[kHeader + 2 * kRecord + 4] = 0x7F; }, "data items are damaged"},
      {"magic", [](std::string* b) { (*b)[76] ^= 1; }, "header"},
      {"orphan card", [](std::string* b) { (*b)[kHeader + kRecord + 28] ^= 0x40; }, "does not exist"},
      {"duplicate id", [](std::string* b) { b->replace(kHeader + kRecord + 4, 4, b->substr(kHeader + 4, 4)); },
       "used twice"},
  };
  for (const Damage& d : cases) {
    // Every case starts from the sound bytes again, so the damages do not add up and each report
    // belongs to one cause.
    std::string bytes = good;
    d.apply(&bytes);
    WriteFile(wallet_, bytes);
    CliResult r = Run({"check", wallet_});
    EXPECT_EQ(r.rc, 1) << d.what;
    EXPECT_NE(r.out.find(d.report), std::string::npos) << d.what << ": " << r.out;
    EXPECT_EQ(ReadFile(wallet_), bytes) << d.what;  // check only reads
  }
  // Something too short to hold a header is refused with an error, where a damaged wallet gets a
  // report on standard output.
  WriteFile(wallet_, std::string(100, 'x'));
  ExpectOneLineError(Run({"check", wallet_}), "not a wallet");
}

// Takes the reading commands through a wallet cut off inside its last card. Each must say that it
// stopped early, so that a short listing is not taken for the whole.
TEST_F(Files, ReadCommandsSayWhereADamagedWalletStopsThem) {
  CreateWallet();
  const uint32_t cat = AddCategory("Cards");
  const uint32_t first = AddCard(cat, "First", {"--set", "501=Visa"});
  // Made last, this card's data ends the file, so cutting the tail hits it and leaves "First"
  // whole.
  const uint32_t second = AddCard(cat, "Second", {"--set", "501=Amex", "--notes", "a note long enough to cut"});
  const CliResult sound = Run({"ls", wallet_});
  ASSERT_EQ(sound.rc, 0);
  EXPECT_EQ(sound.err, "");  // a sound wallet gets no warning
  std::string bytes = ReadFile(wallet_);
  bytes.resize(bytes.size() - 10);  // in the middle of the second card's data
  WriteFile(wallet_, bytes);
  const struct {
    std::vector<std::string> args;
    int rc;  // 1 where the command could not show all it was asked for
  } cases[] = {
      {{"ls", wallet_}, 1},
      {{"ls", wallet_, "--json"}, 1},
      {{"info", wallet_}, 1},
      {{"search", wallet_, "i"}, 1},
      {{"export", wallet_, Path("out.txt")}, 1},
      {{"show", wallet_, std::to_string(second)}, 1},  // its notes are cut
      {{"show", wallet_, "99999"}, 3},                 // it may lie past the damage
  };
  // The message has to name both commands that help, check and recover, with the wallet's path,
  // ready to be typed.
  for (const auto& c : cases) {
    const CliResult r = Run(c.args);
    EXPECT_EQ(r.rc, c.rc) << c.args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << c.args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("check " + wallet_), std::string::npos) << c.args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("recover " + wallet_), std::string::npos) << c.args[0] << ": " << r.err;
  }
  // What lies before the damage is still shown, and a card read whole needs no word.
  EXPECT_NE(Run({"ls", wallet_}).out.find("First"), std::string::npos);
  const CliResult whole = Run({"show", wallet_, std::to_string(first)});
  EXPECT_EQ(whole.rc, 0);
  EXPECT_EQ(whole.err, "");
  // The cut card is never stored back shorter than it was.
  const std::string cut = ReadFile(wallet_);
  // Saving the card after reading only part of its notes would make the loss permanent and leave
  // recover less to work with, so the edit is refused even though it changes only the name.
  ExpectOneLineError(Run({"edit-card", wallet_, std::to_string(second), "--name", "Other"}), "cut short");
  EXPECT_EQ(ReadFile(wallet_), cut);
}

TEST_F(Files, RecoverMakesACopyBesideTheWallet) {
  uint32_t cat, card;
  MakeSmallWallet(&cat, &card);
  CliResult r = Run({"recover", wallet_, "--json"});
  ASSERT_EQ(r.rc, 0) << r.err;
  JsonValue v = ParseJson(r.out);
  EXPECT_EQ(v["categories"].u(), 1u);
  EXPECT_EQ(v["cards"].u(), 1u);
  EXPECT_EQ(v["damaged"].u(), 0u);
  ASSERT_EQ(v["destination"].type, JsonValue::String);
  // A wallet without damage is copied byte for byte. The name of the copy is chosen by the
  // command, so it has to be read from the output.
  EXPECT_EQ(ReadFile(v["destination"].s), ReadFile(wallet_));

  std::string shortFile = Path("short.wal");
  // One byte less than the 844 of a header, the longest file that must be refused for its length.
  WriteFile(shortFile, std::string(843, 'x'));
  ExpectOneLineError(Run({"recover", shortFile}), "shorter than a wallet header");
  ExpectOneLineError(Run({"recover", Path("none.wal")}), "cannot open");
}

TEST_F(Files, RecoverMendsTheHeaderOrSaysItCannotAndNeverMeetsAnEarlierCopy) {
  CreateWallet();
  const uint32_t cat = AddCategory("Vault", true);
  const uint32_t card = AddCard(cat, "Gold", {"--set", "502=4111"}, "secret\n");
  const std::string good = ReadFile(wallet_);
  // The zeroed bytes lie inside the 844-byte header and the records stay as they were, so what
  // recover mends here is the header alone.
  std::string b = good;
  b.replace(840, 4, 4, '\0');  // the last signature
  b.replace(744, 4, 4, '\0');  // "no password was set"
  WriteFile(wallet_, b);
  std::set<std::string> copies;
  for (int i = 0; i < 2; ++i) {  // the second within the same second, as likely as not
    const CliResult r = Run({"recover", wallet_, "--json"});
    ASSERT_EQ(r.rc, 0) << r.err;
    JsonValue v = ParseJson(r.out);
    ASSERT_EQ(v["headerRepaired"].size(), 2u) << r.out;
    EXPECT_EQ(v["headerRepaired"][0].s, "signatures");
    EXPECT_EQ(v["headerRepaired"][1].s, "password flag");
    EXPECT_FALSE(v["passwordCheckLost"].b);
    const std::string copy = v["destination"].s;
    // insert reports false in second when the path is already in the set, which would mean that
    // the second run reused the first copy's name.
    EXPECT_TRUE(copies.insert(copy).second) << copy;
    EXPECT_EQ(Run({"check", copy}).rc, 0);
    // The salt and the password check were not touched, so the mended copy must still open its
    // protected card with the old password.
    EXPECT_NE(RunPw({"show", copy, std::to_string(card), "--reveal"}, "secret\n").out.find("4111"),
              std::string::npos);
  }
  // With the salt and check gone the copy is still made, and it says no
  // password can unlock it.
  b = good;
  // Starts from the good header again, so the signatures and the password flag are in order and
  // only the salt and the check are missing. Unlike those two, they cannot be worked out again
  // from the rest of the file.
  b.replace(752, 8, 8, '\0');
  b.replace(816, 16, 16, '\0');
  WriteFile(wallet_, b);
  const CliResult lost = Run({"recover", wallet_});
  // Losing them is no failure of the command: it exits with 0, puts the finding in its normal
  // output and warns on the error stream.
  ASSERT_EQ(lost.rc, 0) << lost.err;
  EXPECT_NE(lost.out.find("Header: salt and password check lost"), std::string::npos) << lost.out;
  EXPECT_NE(lost.err.find("no password unlocks the copy"), std::string::npos) << lost.err;
}

// One form in the layout the parser expects: the signature, a comment line, then the form with its
// name, key and headline number, and one line per field with key, kind and label.
const char kForms[] =
    "<HalcyonForgeSafebinderCustomForms.1>\r\n"
    "; loyalty cards\r\n"
    "<MyForm>\r\n"
    "Loyalty card\r\n"
    "1001\r\n"
    "1\r\n"
    "2001 SBF_UPPERALL Shop\r\n"
    "2002 SBF_PIN Card number\r\n"
    "2003 SBF_URL Web site\r\n"
    "<EndForm>\r\n";

TEST_F(Files, FormsListsCustomTypesAndResolvesThemForCards) {
  std::string forms = Path("my.ccd");
  WriteFile(forms, kForms);
  CliResult r = Run({"forms", forms, "--json"});
  ASSERT_EQ(r.rc, 0) << r.err;
  JsonValue v = ParseJson(r.out);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0]["key"].u(), 1001u);
  EXPECT_EQ(v[0]["name"].s, "Loyalty card");
  EXPECT_EQ(v[0]["headline"].u(), 1u);
  // kForms names no icon, so this is the one a custom type gets by itself.
  EXPECT_EQ(v[0]["icon"].u(), 118u);
  ASSERT_EQ(v[0]["fields"].size(), 3u);
  EXPECT_EQ(v[0]["fields"][1]["key"].u(), 2002u);
  // SBF_PIN is not a kind of its own in the output: it is plain text, kind 0, with the hidden flag
  // set. The show below prints the same pair as "[text, hidden]".
  EXPECT_EQ(v[0]["fields"][1]["kind"].u(), 0u);
  EXPECT_TRUE(v[0]["fields"][1]["hidden"].b);
  EXPECT_EQ(v[0]["fields"][1]["label"].s, "Card number");
  EXPECT_EQ(v[0]["fields"][2]["kind"].u(), 3u);

  CreateWallet();
  uint32_t cat = AddCategory("Shops");
  // Type 1001 and its field 2002 exist only in the forms file, so add-card needs --forms to accept
  // them. The wallet stores the key and not the definition, which is why show and ls need the
  // option again.
  r = Run({"add-card", wallet_, "--category", std::to_string(cat), "--type", "1001", "--name", "Deli",
           "--set", "2002=777", "--forms", forms});
  ASSERT_EQ(r.rc, 0) << r.err;
  std::string id = std::to_string(std::stoul(r.out));
  r = Run({"show", wallet_, id, "--forms", forms});
  EXPECT_NE(r.out.find("Type: Loyalty card (1001)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Card number [text, hidden]: *****"), std::string::npos) << r.out;
  EXPECT_NE(Run({"ls", wallet_, "--forms", forms}).out.find("[Loyalty card]"), std::string::npos);
  // Without the forms the type is unknown, and every value stays masked.
  r = Run({"show", wallet_, id});
  EXPECT_NE(r.out.find("Unknown custom card"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("777"), std::string::npos) << r.out;
  EXPECT_NE(Run({"ls", wallet_}).out.find("[Unknown custom card]"), std::string::npos);
}

TEST_F(Files, FormsFailuresGiveTheReason) {
  std::string f = Path("bad.ccd");
  ExpectOneLineError(Run({"forms", f}), "cannot open");
  // An empty file is there but gets the same message as a missing one.
  WriteFile(f, "");
  ExpectOneLineError(Run({"forms", f}), "cannot open");
  WriteFile(f, "<NotTheSignature>\r\n");
  ExpectOneLineError(Run({"forms", f}), "no signature");
  // The fourth line is where a form's key belongs, and its eleven digits are too many for 32 bits.
  // The line number counts from 1 and includes the signature.
  WriteFile(f, "<HalcyonForgeSafebinderCustomForms.1>\r\n<MyForm>\r\nX\r\n12345678901\r\n");
  ExpectOneLineError(Run({"forms", f}), "syntax error at line 4");
  CreateWallet();
  // A broken forms file stops ls as well, although the wallet itself is fine.
  ExpectOneLineError(Run({"ls", wallet_, "--forms", f}), "syntax error");
}

TEST_F(Files, ExportReplacesTheFileOnlyAfterTheWalletWasRead) {
  CreateWallet();
  uint32_t cat = AddCategory("Vault", true);
  AddCard(cat, "Gold", {"--set", "502=4111"}, "secret\n");
  std::string out = Path("out.txt");
  // Known contents in the target show whether a failed export touched it. --force allows the
  // replacement, so only the order of the steps protects the old text.
  WriteFile(out, "old contents");
  ExpectOneLineError(RunPw({"export", wallet_, out, "--force"}, "wrong\n"), "wrong password");
  EXPECT_EQ(ReadFile(out), "old contents");

  CliResult r = RunPw({"export", wallet_, out, "--force"}, "secret\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.err.find("not encrypted"), std::string::npos) << r.err;
  std::string text = ReadFile(out);
  EXPECT_NE(text.find("[Gold]\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(": 4111\r\n"), std::string::npos) << text;

  std::string emptyWallet = Path("e.wal");
  ASSERT_EQ(RunPw({"create", emptyWallet}, "p\np\n").rc, 0);
  // With nothing to export, the command fails and the earlier export stays, even under --force.
  ExpectOneLineError(Run({"export", emptyWallet, out, "--force"}), "no categories");
  EXPECT_EQ(ReadFile(out), text);
}

TEST_F(Files, CopyAndPasteMoveACardBetweenWallets) {
  CreateWallet();
  uint32_t cat = AddCategory("Vault", true);
  uint32_t card = AddCard(cat, "Gold", {"--set", "502=4111", "--notes", "n"}, "secret\n");
  std::string block = Path("gold.card");
  // A wrong password must not leave a block file, not even an empty one, that could later be taken
  // for a copied card.
  ExpectOneLineError(RunPw({"copy-card", wallet_, std::to_string(card), block}, "bad\n"), "wrong password");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(block)));
  ASSERT_EQ(RunPw({"copy-card", wallet_, std::to_string(card), block}, "secret\n").rc, 0);

  std::string other = Path("other.wal");
  // The second wallet has another password, and its category is not protected. The paste and the
  // show below run without any password, so the block must not depend on the first wallet's.
  ASSERT_EQ(RunPw({"create", other}, "two\ntwo\n").rc, 0);
  CliResult r = Run({"add-category", other, "--name", "Plain"});
  ASSERT_EQ(r.rc, 0);
  std::string target = std::to_string(std::stoul(r.out));
  r = Run({"paste-card", other, target, block});
  ASSERT_EQ(r.rc, 0) << r.err;
  std::string pasted = std::to_string(std::stoul(r.out));
  JsonValue v = ParseJson(Run({"show", other, pasted, "--json"}).out);
  EXPECT_EQ(v["name"].s, "Gold");
  // The pasted card belongs to the category named in the command, not to the one it was copied
  // from.
  EXPECT_EQ(v["category"].u(), std::stoul(target));
  EXPECT_EQ(v["fields"][1]["value"].s, "4111");
  EXPECT_EQ(v["notes"].s, "n");
  // Pasting twice gives two cards.
  r = Run({"paste-card", other, target, block});
  ASSERT_EQ(r.rc, 0);
  // Each paste takes a new id, so the second card neither replaces the first nor clashes with it.
  EXPECT_NE(std::to_string(std::stoul(r.out)), pasted);

  std::string before = ReadFile(other);
  std::string bad = Path("bad.card");
  WriteFile(bad, std::string(100, 'x'));
  ExpectOneLineError(Run({"paste-card", other, target, bad}), "not a card");
  std::string cut = ReadFile(block);
  // Losing four bytes leaves a block that begins like a card but ends early, so it passes the
  // first test and has to be caught by its lengths.
  WriteFile(bad, cut.substr(0, cut.size() - 4));
  ExpectOneLineError(Run({"paste-card", other, target, bad}), "runs past the end");
  ExpectOneLineError(Run({"paste-card", other, "99", block}), "no category");
  // Covers the three refused pastes together: a block must be checked in full, and the category
  // found, before anything is written.
  EXPECT_EQ(ReadFile(other), before);
}

}  // namespace
}  // namespace sbtest
