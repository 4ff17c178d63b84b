// Card types, fields, categories and cards by name: the lookups themselves
// as tables, and the commands that take names (types, show --field, mv, rm),
// with README's worked example run as written.
#include <fstream>

#include "cli/names.h"
#include "cli/text.h"
#include "cli_harness.h"
#include "res/res_text.h"
#include "store/custom_forms.h"
#include "store/wallet_document.h"

namespace sbtest {
namespace {

using sb::cli::Lookup;
using sb::cli::LookupStatus;

// Forms whose names and labels collide with the built-in ones and each other.
const char kForms[] =
    "<HalcyonForgeSafebinderCustomForms.1>\r\n"
    "<MyForm>\r\nbank account\r\n1001\r\n1\r\n"
    "2001 SBF_DEFAULT Code\r\n2002 SBF_PIN code\r\n2003 SBF_DEFAULT 2FA\r\n<EndForm>\r\n"
    "<MyForm>\r\nTwin\r\n1002\r\n0\r\n2101 SBF_DEFAULT A\r\n<EndForm>\r\n"
    "<MyForm>\r\nTwin\r\n1003\r\n0\r\n2201 SBF_DEFAULT A\r\n<EndForm>\r\n";

// Turns the store's UTF-16 text into UTF-8, the form in which messages and JSON are compared here.
std::string U8(const std::u16string& s) { return sb::cli::Utf16ToUtf8(s); }
// Decimal, as the lookups accept ids in arguments and print them in messages.
std::string Id(uint32_t id) { return std::to_string(id); }

// Supplies the custom forms to the tests that need them. Loaded forms live outside the fixture, in
// state that sb::LoadCustomForms and sb::UnloadCustomForms change, so without the unloading in
// TearDown a later test in the same process could see them. TearDown also runs after tests that
// loaded nothing or have unloaded already, so UnloadCustomForms has to accept that.
class Names : public CliTest {
 protected:
  void TearDown() override {
    sb::UnloadCustomForms();
    CliTest::TearDown();
  }
  // Writes the file anew on each call and returns its path, either for --forms or for LoadForms,
  // which reads it into this process.
  std::string Forms() {
    const std::string path = Path("names.ccd");
    WriteFile(path, kForms);
    return path;
  }
  // The 1 means success and is not a count: kForms holds three forms. A failed ASSERT here ends
  // this helper, not the test that called it.
  void LoadForms() { ASSERT_EQ(sb::LoadCustomForms(std::filesystem::u8path(Forms()).u16string()), 1); }

  // Checks one lookup: found with `number`, or refused with `says` in its message.
  static void Expect(const Lookup& l, const std::string& arg, LookupStatus status, uint32_t number, uint32_t got,
                     const std::string& says) {
    EXPECT_EQ(l.status, status) << arg << ": " << l.message;
    // The number is compared for a found lookup alone, so the tables can put 0 in refused rows. A
    // found lookup must also leave the message empty.
    if (status == LookupStatus::Found) {
      EXPECT_EQ(got, number) << arg;
      EXPECT_TRUE(l.message.empty()) << arg;
    } else {
      // Looks for a part of the message. An empty `says` would match whatever the message is, so a
      // refused row needs text there.
      EXPECT_NE(l.message.find(says), std::string::npos) << arg << ": " << l.message;
    }
  }
};

// Shared by the type, category and card tables, and wrapped with a card type for fields. Expect
// reads either `number` or `says`, depending on `status`; the other one is filled with 0 or an
// empty string.
struct Case {
  std::string arg;
  LookupStatus status;
  uint32_t number;   // when found
  std::string says;  // part of the message otherwise
};
constexpr LookupStatus kFound = LookupStatus::Found;
constexpr LookupStatus kAmbiguous = LookupStatus::Ambiguous;
constexpr LookupStatus kMissing = LookupStatus::Missing;

// Case is ignored only if no name matches exactly. "bank account" is exactly 1001, so the built-in
// 502 is not considered. "BANK ACCOUNT" matches neither exactly but both without case, so it is
// ambiguous, while "credit card" then has the single match 500. Two exact matches, as for "Twin",
// are ambiguous as well, and a key is needed to tell them apart.
TEST_F(Names, CardTypesByKeyOrNameExactlyThenIgnoringCase) {
  LoadForms();
  // The empty name matches no type and gets the list of types; looking for 1003 in that list shows
  // that custom types are in it too.
  const Case cases[] = {
      {"Bank Account", kFound, 502, ""},
      {"502", kFound, 502, ""},
      {"credit card", kFound, 500, ""},
      {"bank account", kFound, 1001, ""},  // the exact name wins over the built-in one
      {"BANK ACCOUNT", kAmbiguous, 0, "\"Bank Account\" (502), \"bank account\" (1001); give its key"},
      {"Twin", kAmbiguous, 0, "\"Twin\" (1002), \"Twin\" (1003)"},
      {"1003", kFound, 1003, ""},
      {"Nope", kMissing, 0, "no card type \"Nope\"; card types: \"Credit Card\" (500), \"Debit Card\" (501)"},
      {"9999", kMissing, 0, "unknown card type 9999"},
      {"", kMissing, 0, "\"Twin\" (1003)"},
      {"\xff", kMissing, 0, "the card type is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    // A new view for each case, so that a key left from the case before cannot pass for this one's
    // result.
    sb::CardTypeView view;
    const Lookup l = sb::cli::LookUpType(c.arg, &view);
    Expect(l, c.arg, c.status, c.number, view.key, c.says);
  }
  // Without the forms the custom key is unknown and the list says why.
  sb::UnloadCustomForms();
  sb::CardTypeView view;
  const Lookup l = sb::cli::LookUpType("1001", &view);
  Expect(l, "1001", kMissing, 0, 0, "custom ones need --forms FILE");
}

// Fields are matched like types, but within one card type. In type 1001 "Code" and "code" are
// exact matches for 2001 and 2002, while "CODE" fits both and is refused. "2fa" starts with a
// digit yet is not a number, so it is matched as a label and finds "2FA", 2003.
TEST_F(Names, FieldsByKeyOrLabelExactlyThenIgnoringCase) {
  LoadForms();
  sb::CardTypeView flights;
  ASSERT_TRUE(sb::ResolveCardType(526, &flights));
  // The itinerary repeats one group of labels for every leg.
  const std::string legLabel = U8(sb::cli::FieldLabel(flights.fields[4]));
  // An empty label would make the ambiguous row test something else.
  ASSERT_FALSE(legLabel.empty());
  struct FieldCase {
    uint32_t type;
    Case c;
  };
  const FieldCase cases[] = {
      {502, {"Account number", kFound, 503, ""}},
      {502, {"ACCOUNT NUMBER", kFound, 503, ""}},
      {502, {"510", kFound, 510, ""}},
      {502, {"Nope", kMissing, 0, "card type \"Bank Account\" (502) has no field \"Nope\"; its fields: "
                                  "\"Account number\" (503), \"Sort code\" (504)"}},
      {502, {"600", kMissing, 0, "field 600 is not a field of card type \"Bank Account\" (502)"}},
      {1001, {"Code", kFound, 2001, ""}},
      {1001, {"code", kFound, 2002, ""}},
      {1001, {"CODE", kAmbiguous, 0, "\"Code\" (2001), \"code\" (2002); give its key"}},
      {1001, {"2fa", kFound, 2003, ""}},
      {526, {legLabel, kAmbiguous, 0, "(531), \"" + legLabel + "\" (539)"}},
      {526, {"539", kFound, 539, ""}},
      {502, {"Account\x80", kMissing, 0, "the field is not valid UTF-8"}},
  };
  for (const FieldCase& fc : cases) {
    sb::CardTypeView type;
    ASSERT_TRUE(sb::ResolveCardType(fc.type, &type));
    // Stays null unless the lookup sets it; the call to Expect below then passes 0 and does not
    // read a key through the null pointer.
    const sb::CardTypeFieldView* field = nullptr;
    const Lookup l = sb::cli::LookUpField(type, fc.c.arg, &field);
    Expect(l, fc.c.arg, fc.c.status, fc.c.number, field ? field->key : 0, fc.c.says);
  }
}

// A wallet whose names collide in every way a lookup must tell apart.
class NamedWallet : public Names {
 protected:
  // Builds the wallet directly through sb::WalletDocument and keeps the returned ids, which the
  // tables put into arguments and expected messages. The document is local, so it is gone before a
  // test opens the same file.
  void SetUp() override {
    Names::SetUp();
    sb::WalletDocument doc;
    ASSERT_EQ(doc.Open(std::filesystem::u8path(wallet_).u16string(), u"secret"), sb::OpenResult::Created);
    // The order counts: the messages list "Bank" first, and the rm test finds Travel at index 2 of
    // ls. The 0 leaves these categories unprotected, so cards in them can be removed without a
    // password.
    bank = doc.AddCategory(u"Bank", 502, 0, 61);
    bank2 = doc.AddCategory(u"bank", 502, 0, 61);
    travel = doc.AddCategory(u"Travel", 500, 0, 1);
    shops = doc.AddCategory(u"Shops/Online", 500, 0, 1);
    year = doc.AddCategory(u"2024", 500, 0, 1);
    hotel = Card(doc, travel, u"Hotel");
    hotel2 = Card(doc, travel, u"hotel");
    slashed = Card(doc, travel, u"a/b");
    books = Card(doc, shops, u"Books");
    bankX = Card(doc, bank, u"X");
    bank2X = Card(doc, bank2, u"X");
  }
  // Saves a card with no field data, which is enough for lookups by id, category and name, and
  // returns the id that SaveCard gives it.
  static uint32_t Card(sb::WalletDocument& doc, uint32_t category, const std::u16string& name) {
    sb::CardRecord r = sb::NewCardRecord(sb::CardDefaults());
    r.categoryId = category;
    r.cardTypeKey = 500;
    sb::SetFixedText(r.name, name);
    return doc.SaveCard(r, nullptr);
  }
  uint32_t bank = 0, bank2 = 0, travel = 0, shops = 0, year = 0;
  uint32_t hotel = 0, hotel2 = 0, slashed = 0, books = 0, bankX = 0, bank2X = 0;
};

// An argument of digits may be an id or a name: Id(travel) is found as an id, while "2024" finds
// the category called that. The id of a card is refused here like an id that is not in use. "Bank"
// and "bank" each have an exact match, and "BANK" fits both and is refused.
TEST_F(NamedWallet, CategoriesByIdOrNameExactlyThenIgnoringCase) {
  const Case cases[] = {
      {"Travel", kFound, travel, ""},
      {"travel", kFound, travel, ""},
      {"Bank", kFound, bank, ""},
      {"bank", kFound, bank2, ""},
      {"BANK", kAmbiguous, 0, "\"Bank\" (" + Id(bank) + "), \"bank\" (" + Id(bank2) + "); give its id"},
      {Id(travel), kFound, travel, ""},
      {"2024", kFound, year, ""},  // a name of digits that is no id
      {"Nope", kMissing, 0, "no category \"Nope\"; categories: \"Bank\" (" + Id(bank) + ")"},
      {"99999", kMissing, 0, "no category with id 99999"},
      {Id(hotel), kMissing, 0, "no category with id " + Id(hotel)},
      {"Bank\xc0", kMissing, 0, "the category is not valid UTF-8"},
  };
  sb::WalletDocument doc;
  // Opened with an empty password and no password check after it: names and ids have to be found
  // without the key.
  ASSERT_EQ(doc.Open(std::filesystem::u8path(wallet_).u16string(), u""), sb::OpenResult::Opened);
  for (const Case& c : cases) {
    sb::CategoryRecord cat;
    const Lookup l = sb::cli::LookUpCategory(doc, c.arg, &cat);
    Expect(l, c.arg, c.status, c.number, cat.id, c.says);
  }
}

// A "/" may belong to either name, so splitting at a fixed place would not do.
// "shops/online/books" split at the first "/" asks for a category "shops", and "travel/A/B" split
// at the last asks for "travel/A"; neither exists here. "BANK/x" fits one card in each of two
// categories, so ambiguity is judged over the whole name and not inside one category.
TEST_F(NamedWallet, CardsByIdOrCategoryAndNameExactlyThenIgnoringCase) {
  const Case cases[] = {
      {"Travel/Hotel", kFound, hotel, ""},
      {"Travel/hotel", kFound, hotel2, ""},
      {"TRAVEL/HOTEL", kAmbiguous, 0,
       "\"Travel/Hotel\" (" + Id(hotel) + "), \"Travel/hotel\" (" + Id(hotel2) + "); give its id"},
      {"travel/A/B", kFound, slashed, ""},          // a "/" in the card's name
      {"shops/online/books", kFound, books, ""},    // and in the category's
      {"Bank/X", kFound, bankX, ""},
      {"BANK/x", kAmbiguous, 0, "\"Bank/X\" (" + Id(bankX) + "), \"bank/X\" (" + Id(bank2X) + ")"},
      {Id(hotel), kFound, hotel, ""},
      {"Travel/Nope", kMissing, 0, "no card \"Travel/Nope\"; cards there: \"Travel/Hotel\" (" + Id(hotel) + ")"},
      {"Nope/Hotel", kMissing, 0, "no such category; categories: \"Bank\""},
      {"2024/Hotel", kMissing, 0, "its category has no cards"},
      {"Hotel", kMissing, 0, "name a card by its id or as CATEGORY/NAME"},
      {Id(travel), kMissing, 0, "no card with id " + Id(travel)},
      {"Travel/\xed\xa0\x80", kMissing, 0, "the card is not valid UTF-8"},
  };
  sb::WalletDocument doc;
  ASSERT_EQ(doc.Open(std::filesystem::u8path(wallet_).u16string(), u""), sb::OpenResult::Opened);
  for (const Case& c : cases) {
    sb::CardRecord card;
    const Lookup l = sb::cli::LookUpCard(doc, c.arg, &card);
    Expect(l, c.arg, c.status, c.number, card.id, c.says);
  }
}

// The refusals run first, while the wallet still has its colliding names, and the removals follow.
// A refusal that removed something after all would upset the ids and counts checked at the end.
TEST_F(NamedWallet, RmTakesACardOrACategoryByNameAndRefusesAnyDoubt) {
  ExpectOneLineError(Run({"rm", wallet_, "TRAVEL/HOTEL"}), "is ambiguous");
  ExpectOneLineError(Run({"rm", wallet_, "BANK"}), "is ambiguous");
  ExpectOneLineError(Run({"rm", wallet_, "Nowhere"}), "no category \"Nowhere\"");
  ExpectOneLineError(Run({"rm", wallet_, "Nowhere/x"}), "no such category");
  ExpectOneLineError(Run({"rm", wallet_, "99999"}), "no card or category with id 99999");
  // A category "Shops" beside "Shops/Online" makes "Shops/Online" name both.
  ASSERT_EQ(Run({"add-category", wallet_, "--name", "Shops"}).rc, 0);
  // The full name of this card is now the same text as the name of the older category, so one
  // argument fits a card and a category.
  ASSERT_EQ(Run({"add-card", wallet_, "--category", "Shops", "--type", "500", "--name", "Online"}).rc, 0);
  // Taken after the two additions, so the comparison shows that the refused rm wrote nothing.
  const std::string before = ReadFile(wallet_);
  ExpectOneLineError(Run({"rm", wallet_, "Shops/Online"}), "names card");
  EXPECT_EQ(ReadFile(wallet_), before);

  // The exact spelling picks hotel2 although "Hotel" differs only in case. The ids checked below
  // show that the right card went.
  ASSERT_EQ(Run({"rm", wallet_, "Travel/hotel"}).rc, 0);
  JsonValue ls = ParseJson(Run({"ls", wallet_, "--json"}).out);
  // Categories are listed in the order they were added: Bank, bank, Travel.
  const JsonValue& travelCards = ls["categories"][2]["cards"];
  ASSERT_EQ(travelCards.size(), 2u);
  EXPECT_EQ(travelCards[0]["id"].u(), hotel);
  EXPECT_EQ(travelCards[1]["id"].u(), slashed);
  // Removes a category that still holds two cards, named in other case than it is stored.
  ASSERT_EQ(Run({"rm", wallet_, "travel"}).rc, 0);
  // Five from SetUp, plus "Shops", less "Travel", makes five.
  EXPECT_EQ(ParseJson(Run({"ls", wallet_, "--json"}).out)["categories"].size(), 5u);
}

// Compares the JSON with the store's own table entry by entry, so a built-in type added there
// needs no change here. The three custom forms must come after it.
TEST_F(Names, TypesListsTheStoresTableThenTheForms) {
  CliResult r = Run({"types", "--json", "--forms", Forms()});
  ASSERT_EQ(r.rc, 0) << r.err;
  const JsonValue v = ParseJson(r.out);
  // An ASSERT, because the loop and the custom check below index v up to this size.
  ASSERT_EQ(v.size(), sb::kBuiltinCardTypeCount + 3);
  for (uint32_t i = 0; i < sb::kBuiltinCardTypeCount; ++i) {
    const sb::CardType& t = *sb::BuiltinCardTypeAt(i);
    const JsonValue& j = v[i];
    // Compares the keys in the order they are printed, so a renamed, added or moved key fails
    // here.
    EXPECT_EQ(j.order, (std::vector<std::string>{"key", "name", "icon", "fields"}));
    EXPECT_EQ(j["key"].u(), t.key);
    EXPECT_EQ(j["name"].s, U8(sb::ResText(t.name)));
    EXPECT_EQ(j["icon"].u(), t.icon);
    ASSERT_EQ(j["fields"].size(), t.fieldCount) << t.key;
    for (uint32_t k = 0; k < t.fieldCount; ++k) {
      const JsonValue& f = j["fields"][k];
      EXPECT_EQ(f.order, (std::vector<std::string>{"key", "label", "kind", "hidden"}));
      EXPECT_EQ(f["key"].u(), t.fields[k].key);
      EXPECT_EQ(f["label"].s, U8(sb::ResText(t.fields[k].label)));
      // If a label's text were missing from the resources, both sides of the comparison above
      // would be empty and equal; this catches that.
      EXPECT_FALSE(f["label"].s.empty()) << t.fields[k].key;
      EXPECT_EQ(f["kind"].u(), t.fields[k].kind);
      EXPECT_EQ(f["hidden"].b, t.fields[k].hidden != 0);
    }
  }
  // Custom types start right after the built-in ones, so this is 1001, the first form in kForms.
  const JsonValue& custom = v[sb::kBuiltinCardTypeCount];
  EXPECT_EQ(custom["key"].u(), 1001u);
  EXPECT_EQ(custom["name"].s, "bank account");
  EXPECT_EQ(custom["icon"].u(), 118u);
  EXPECT_EQ(custom["fields"][1]["label"].s, "code");
  // This field is marked SBF_PIN in kForms, where its neighbours have SBF_DEFAULT, and has to be
  // reported as hidden.
  EXPECT_TRUE(custom["fields"][1]["hidden"].b);

  r = Run({"types"});
  ASSERT_EQ(r.rc, 0) << r.err;
  // The leading line break ties the key to the start of a line, and the first field has to follow
  // its type directly.
  EXPECT_NE(r.out.find("\n502  Bank Account\n  503  Account number [text]\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  507  Online password [text, hidden]\n"), std::string::npos);
  // This run has no --forms, so the types from the run before it must not show up.
  EXPECT_EQ(r.out.find("(custom)"), std::string::npos);
}

// A bank account in a protected category, added by names alone.
class BankWallet : public CliTest {
 protected:
  // add-card is given no --type, so the type comes from the category, and "account number" and
  // "Online password" are looked up among the fields of "Bank Account". The order fixes the ids
  // that the mv test relies on: 0xA001 for Bank and 0xA003 for the card. The password is needed
  // because the card goes into a protected category.
  void SetUp() override {
    CliTest::SetUp();
    CreateWallet();
    ASSERT_EQ(Run({"add-category", wallet_, "--name", "Bank", "--type", "Bank Account", "--protected"}).rc, 0);
    ASSERT_EQ(Run({"add-category", wallet_, "--name", "Everyday"}).rc, 0);
    CliResult r = RunPw({"add-card", wallet_, "--category", "bank", "--name", "Current account", "--set",
                         "account number=12345678", "--set", "Online password=pa55 word"},
                        "secret\n");
    ASSERT_EQ(r.rc, 0) << r.err;
  }
};

// Compares the whole output, so a label or note printed around the value fails. A refused run must
// leave standard output empty, which keeps a hidden value from appearing beside its error message.
TEST_F(BankWallet, ShowFieldPrintsOneValueAloneAndHiddenOnesOnlyWithReveal) {
  struct FieldCase {
    std::vector<std::string> options;
    std::string out;   // the whole output when it succeeds
    std::string says;  // part of the message when it fails
  };
  const FieldCase cases[] = {
      {{"--field", "Account number"}, "12345678\n", ""},
      {{"--field", "ACCOUNT NUMBER"}, "12345678\n", ""},
      {{"--field", "503"}, "12345678\n", ""},
      {{"--field", "IBAN"}, "\n", ""},  // an empty field prints an empty line
      {{"--field", "Online password", "--reveal"}, "pa55 word\n", ""},
      {{"--field", "Online password"}, "", "field \"Online password\" is hidden; add --reveal to print it"},
      {{"--field", "507"}, "", "is hidden"},
      {{"--field", "Nope"}, "", "has no field \"Nope\""},
      {{"--field", "Account number", "--json"}, "", "leave out --json"},
  };
  for (const FieldCase& c : cases) {
    std::vector<std::string> args = {"show", wallet_, "Bank/Current account"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult r = RunPw(args, "secret\n");
    // An empty `says` marks a case that has to succeed. options[1] is the field asked for, used
    // here to tell failures apart.
    if (c.says.empty()) {
      EXPECT_EQ(r.rc, 0) << c.options[1] << ": " << r.err;
      EXPECT_EQ(r.out, c.out) << c.options[1];
    } else {
      ExpectOneLineError(r, c.says);
      EXPECT_EQ(r.out, "");
    }
  }
  // A hidden field is refused before any password is asked for.
  ExpectOneLineError(Run({"show", wallet_, "Bank/Current account", "--field", "Online password"}), "is hidden");
  // The key is needed to read the protected card at all.
  ExpectOneLineError(RunPw({"show", wallet_, "Bank/Current account", "--field", "503"}, "wrong\n"),
                     "wrong password");
}

// Moves one card out of the protected category, back in and out again. After each step it checks
// where the card is, whether it is encrypted and whether its fields can still be read. Each step
// starts from where the one before left the card, so the steps cannot be reordered freely.
TEST_F(BankWallet, MvBetweenPlainAndProtectedEncryptsExactlyWhenTheNewCategoryIsProtected) {
  struct Step {
    std::string to;
    size_t index;  // of the category in ls
    bool encrypted;
  };
  const Step steps[] = {{"Everyday", 1, false}, {"bank", 0, true}, {"everyday", 1, false}};
  std::string card = "Bank/Current account";
  for (const Step& s : steps) {
    // The protected category is on one side of each of these moves, so the password is given for
    // all three: leaving needs the data decrypted, entering needs it encrypted.
    CliResult r = RunPw({"mv", wallet_, card, s.to}, "secret\n");
    ASSERT_EQ(r.rc, 0) << s.to << ": " << r.err;
    const JsonValue ls = ParseJson(Run({"ls", wallet_, "--json"}).out);
    ASSERT_EQ(ls["categories"][s.index]["cards"].size(), 1u) << s.to;
    // With two categories, 1 - index is the other one. An empty list there shows that the card was
    // moved and not copied.
    ASSERT_EQ(ls["categories"][1 - s.index]["cards"].size(), 0u) << s.to;
    const JsonValue& moved = ls["categories"][s.index]["cards"][0];
    EXPECT_EQ(moved["id"].u(), 0xA003u);  // the card keeps its id
    EXPECT_EQ(moved["dataEncrypted"].b, s.encrypted) << s.to;
    // Searches the whole file for the account number as UTF-16. After the second step it must be
    // gone, including from wherever the first step had stored the plain card.
    const bool plainOnFile = ReadFile(wallet_).find(Utf16Bytes("12345678")) != std::string::npos;
    EXPECT_EQ(plainOnFile, !s.encrypted) << s.to;
    // The next step has to name the card by its new category, spelled as ls reports it.
    card = ls["categories"][s.index]["name"].s + "/Current account";
    r = RunPw({"show", wallet_, card, "--field", "Online password", "--reveal"}, "secret\n");
    EXPECT_EQ(r.out, "pa55 word\n") << s.to << ": " << r.err;
  }
  // Into a protected category without the password, or to a missing one:
  // nothing changes. To its own category: nothing to do.
  const std::string before = ReadFile(wallet_);
  ExpectOneLineError(Run({"mv", wallet_, card, "Bank"}), "password");
  ExpectOneLineError(RunPw({"mv", wallet_, card, "Bank"}, "wrong\n"), "wrong password");
  ExpectOneLineError(Run({"mv", wallet_, card, "Nowhere"}), "no category \"Nowhere\"");
  ExpectOneLineError(Run({"mv", wallet_, "Everyday/Nope", "Bank"}), "no card \"Everyday/Nope\"");
  EXPECT_EQ(Run({"mv", wallet_, card, "Everyday"}).rc, 0);
  EXPECT_EQ(ReadFile(wallet_), before);
  // Ids work as before.
  ASSERT_EQ(RunPw({"mv", wallet_, Id(0xA003), Id(0xA001)}, "secret\n").rc, 0);
  EXPECT_TRUE(ParseJson(Run({"ls", wallet_, "--json"}).out)["categories"][0]["cards"][0]["dataEncrypted"].b);
}

// An explanation starts a line, after two spaces, so the search does not take a word in the usage
// line for one. The space after each word keeps longer words that begin the same from matching.
TEST_F(Names, HelpExplainsTheArgumentWordsItsUsageNames) {
  struct HelpCase {
    const char* command;
    std::vector<std::string> words;  // explained
    std::vector<std::string> absent;
  };
  const HelpCase cases[] = {
      {"show", {"CARD ", "FIELD "}, {"CATEGORY ", "TYPE "}},
      {"add-card", {"CATEGORY ", "TYPE ", "FIELD "}, {"CARD "}},
      {"mv", {"CARD ", "CATEGORY "}, {"TYPE ", "FIELD "}},
      {"rm", {"CARD ", "CATEGORY "}, {"TYPE "}},
      {"create", {}, {"Arguments:"}},
  };
  for (const HelpCase& c : cases) {
    const CliResult r = Run({c.command, "--help"});
    ASSERT_EQ(r.rc, 0) << c.command;
    for (const std::string& w : c.words) EXPECT_NE(r.out.find("\n  " + w), std::string::npos) << c.command << w;
    for (const std::string& w : c.absent) {
      // The heading is searched for anywhere, without the indent. create uses none of these words,
      // so its help must not have the section at all.
      const std::string shown = w == "Arguments:" ? w : "\n  " + w;
      EXPECT_EQ(r.out.find(shown), std::string::npos) << c.command << w;
    }
  }
}

// README's first worked example, run line by line in process: each
// "$ safebinder-cli" line's output must be the lines below it. (Every block
// of the README is also run by the real program in a shell: tests/docs.)
TEST_F(Names, ReadmeExampleRunsAsWritten) {
  std::ifstream f(std::filesystem::u8path(SB_README));
  ASSERT_TRUE(f.good()) << SB_README;
  // Holds the first console block without its fence lines. Reading stops at the closing fence, so
  // later blocks are not run here.
  std::vector<std::string> block;
  bool in = false;
  for (std::string line; std::getline(f, line);) {
    // getline leaves the "\r" of a Windows line end in place, and with it neither the fences nor
    // the expected output would match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A hidden line before a block sets what the reader's terminal would give.
    const std::string envMark = "<!-- doc-test: env ";
    // rfind with position 0 tests for a prefix. The 4 is the length of the comment's closing mark
    // with the space before it, so a line that sets A=b leaves just "A=b". The length test keeps
    // the subtraction below from wrapping around.
    if (!in && line.rfind(envMark, 0) == 0 && line.size() > envMark.size() + 4) {
      const std::string setting = line.substr(envMark.size(), line.size() - envMark.size() - 4);
      const size_t eq = setting.find('=');
      env_[setting.substr(0, eq)] = setting.substr(eq + 1);
    }
    if (line == "```console") in = true;
    else if (in && line == "```") break;
    else if (in) block.push_back(line);
  }
  ASSERT_FALSE(block.empty());
  size_t ran = 0;
  // i moves on inside the body, past the command, its continuation lines and its output, so each
  // turn starts at a prompt.
  for (size_t i = 0; i < block.size();) {
    ASSERT_EQ(block[i].rfind("$ ", 0), 0u) << block[i];
    std::string command = block[i].substr(2);
    // ++i stands in the condition, so block[i] in the body is already the line after the
    // backslash. The backslash is dropped and the lines are joined with nothing between them, as a
    // shell does.
    while (!command.empty() && command.back() == '\\' && ++i < block.size()) {
      command.pop_back();
      command += block[i];
    }
    std::string expected;
    // Output runs to the next prompt or the end of the block. getline took the line breaks off, so
    // they are put back before comparing.
    for (++i; i < block.size() && block[i].rfind("$ ", 0) != 0; ++i) expected += block[i] + "\n";
    // Shell words: spaces split, quotes group.
    std::vector<std::string> words;
    std::string word;
    // Kept apart from `word` being empty, so that a pair of quotes with nothing inside still makes
    // an empty argument while a run of spaces makes none.
    bool inWord = false;
    char quote = 0;
    for (char ch : command) {
      // Inside quotes, spaces and the other kind of quote are ordinary characters. Quoted and
      // unquoted parts that touch form one word: "a b"=c becomes the single argument a b=c.
      if (quote != 0) {
        if (ch == quote) quote = 0;
        else word += ch;
      } else if (ch == '"' || ch == '\'') {
        quote = ch;
        inWord = true;
      } else if (ch == ' ') {
        if (inWord) words.push_back(word);
        word.clear();
        inWord = false;
      } else {
        word += ch;
        inWord = true;
      }
    }
    // The last word has no space after it to end it, so it is added here.
    if (inWord) words.push_back(word);
    ASSERT_FALSE(words.empty());
    // Kept in env_ like the setting from a hidden line, for the commands that follow. It is not
    // counted in `ran`.
    if (words[0] == "export") {
      const size_t eq = words[1].find('=');
      env_[words[1].substr(0, eq)] = words[1].substr(eq + 1);
      continue;
    }
    ASSERT_EQ(words[0], "safebinder-cli") << command;
    // Run takes the arguments without the program's name.
    words.erase(words.begin());
    // Wallet names are moved into the test's folder, so the example does not write to the current
    // directory. The expected output is not rewritten, so it must not depend on that folder.
    for (std::string& w : words) {
      if (w.size() > 4 && w.compare(w.size() - 4, 4, ".wal") == 0) w = Path(w);
    }
    const CliResult r = Run(words);
    EXPECT_EQ(r.rc, 0) << command << ": " << r.err;
    EXPECT_EQ(r.out, expected) << command;
    ++ran;
  }
  // Keeps the test from passing on a block that has shrunk to a few commands, where the checks in
  // the loop would have little to compare.
  EXPECT_GE(ran, 6u);
}

}  // namespace
}  // namespace sbtest
