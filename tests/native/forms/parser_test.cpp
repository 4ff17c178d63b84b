// The custom forms file: signature, line reading and cleaning, the form state
// machine, field lines, the two-pass load and the card type resolver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms_util.h"
#include "store/bytes.h"
#include "store/custom_forms.h"
#include "tests/native/store/mem_fs.h"

using namespace formstest;
using sb::CustomCardType;
using sb::FieldKind;
using sb::FormsError;
using sb::FormsLoadStatus;

namespace {

// A forms file must begin with exactly this text, in this case and with nothing before it;
// whatever follows on the same line is ignored. Since a byte-order mark in front is refused, the
// signature bytes themselves are what tells an 8-bit file from a UTF-16 one.
const std::u16string kSig = u"<HalcyonForgeSafebinderCustomForms.1>";

// The result of one parse. `ok` is 1 for a valid file even when `forms` is empty, because a form
// that is not accepted is dropped without an error; tests therefore check the two separately.
struct Parsed {
  int ok = 0;
  FormsLoadStatus status;
  std::vector<CustomCardType> forms;
};

// An empty vector may pass a null pointer with size 0, so the parser has to take that pair as
// well; the noise test does this with its first cut.
Parsed ParseBytes(const std::vector<uint8_t>& bytes) {
  Parsed p;
  p.ok = sb::ParseCustomForms(bytes.data(), bytes.size(), &p.forms, &p.status);
  return p;
}

Parsed ParseLines(const std::vector<std::u16string>& lines, bool lastWithoutCrLf = false) {
  return ParseBytes(Narrow(JoinLines(lines, lastWithoutCrLf)));
}

std::vector<std::u16string> Form(const std::u16string& name, const std::u16string& key,
                                 const std::u16string& headline,
                                 const std::vector<std::u16string>& fields) {
  std::vector<std::u16string> lines = {u"<MyForm>", name, key, headline};
  lines.insert(lines.end(), fields.begin(), fields.end());
  lines.push_back(u"<EndForm>");
  return lines;
}

// Joins groups of lines into one list, so a test can write loose lines and the result of Form()
// side by side in file order.
std::vector<std::u16string> Cat(std::vector<std::vector<std::u16string>> parts) {
  std::vector<std::u16string> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::u16string Name(const CustomCardType& f) { return sb::FixedText(f.name); }
std::u16string Label(const CustomCardType& f, size_t i) { return sb::FixedText(f.fields[i].label); }

// Shared by the tests of both encodings, of short reads and of noise. ExpectExample repeats its
// values one by one, so a change here needs the same change there.
const std::vector<std::u16string> kExample = {
    kSig,
    u"; loyalty cards",
    u"<MyForm>",
    u"Loyalty card",
    u"1001",
    u"1",
    u"2001 SBF_UPPERALL Shop",
    u"2002 SBF_PIN Card number",
    u"2003 SBF_URL Web site",
    u"<EndForm>",
};

// An ASSERT that fails leaves only this helper, not the test that called it. The two size checks
// come before the indexing they protect.
void ExpectExample(const Parsed& p) {
  ASSERT_EQ(p.ok, 1) << static_cast<int>(p.status.error);
  ASSERT_EQ(p.forms.size(), 1u);
  const CustomCardType& f = p.forms[0];
  EXPECT_EQ(Name(f), u"Loyalty card");
  EXPECT_EQ(f.key, 1001u);
  EXPECT_EQ(f.headlineCount, 1u);
  // No line of a form names an icon, so the parser has to supply this number itself;
  // LoadUnloadAndLookups expects the same one for a different form.
  EXPECT_EQ(f.icon, 118u);
  EXPECT_EQ(f.reserved, 0u);
  ASSERT_EQ(f.fieldCount, 3u);
  EXPECT_EQ(f.fields[0].key, 2001u);
  EXPECT_EQ(f.fields[0].kind, static_cast<uint32_t>(FieldKind::UpperAll));
  EXPECT_EQ(f.fields[0].hidden, 0u);
  EXPECT_EQ(Label(f, 0), u"Shop");
  // SBF_PIN has no kind of its own: it gives the default kind and sets the hidden flag, so code
  // that looks at `kind` alone cannot tell such a field from a plain one.
  EXPECT_EQ(f.fields[1].kind, static_cast<uint32_t>(FieldKind::Default));
  EXPECT_EQ(f.fields[1].hidden, 1u);
  EXPECT_EQ(Label(f, 1), u"Card number");
  EXPECT_EQ(f.fields[2].kind, static_cast<uint32_t>(FieldKind::Url));
  EXPECT_EQ(Label(f, 2), u"Web site");
}

// Both runs must give equal forms: Narrow() writes one byte per character, Wide() two with the low
// byte first.
TEST(FormsParser, ExampleIn8BitAndUtf16) {
  ExpectExample(ParseLines(kExample));
  ExpectExample(ParseBytes(Wide(JoinLines(kExample))));
}

TEST(FormsParser, ExampleFixtureFile) {
  // A file written by hand in an editor, with CR LF line ends and a comment
  // block between forms.
  std::vector<uint8_t> bytes = ReadFixture("two_forms.ccd");
  // ReadFixture returns an empty vector when the file cannot be opened, so this check tells a
  // missing fixture from a parser failure.
  ASSERT_FALSE(bytes.empty());
  Parsed p = ParseBytes(bytes);
  ASSERT_EQ(p.ok, 1);
  ASSERT_EQ(p.forms.size(), 2u);
  EXPECT_EQ(Name(p.forms[0]), u"Loyalty card");
  EXPECT_EQ(Name(p.forms[1]), u"Caf\u00E9 membership");  // 0xE9 in Windows-1252
  EXPECT_EQ(p.forms[1].key, 1002u);
  EXPECT_EQ(p.forms[1].fieldCount, 2u);
  EXPECT_EQ(p.forms[1].fields[1].kind, static_cast<uint32_t>(FieldKind::Date));
}

TEST(FormsParser, Signature) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int ok;
  };
  // FF FE is the little-endian mark and agrees with the byte order of Wide(), so the row built
  // from it fails only because the signature no longer stands at offset 0.
  std::vector<uint8_t> bom = {0xFF, 0xFE};
  std::vector<uint8_t> wideWithBom = bom;
  std::vector<uint8_t> w = Wide(kSig + u"\r\n");
  wideWithBom.insert(wideWithBom.end(), w.begin(), w.end());
  std::vector<Case> cases = {
      {"signature alone", Narrow(kSig), 1},
      {"signature and CR LF", Narrow(kSig + u"\r\n"), 1},
      {"rest of the signature line ignored", Narrow(kSig + u" <MyForm> anything\r\n"), 1},
      {"UTF-16 signature alone", Wide(kSig), 1},
      {"UTF-16 after a byte-order mark", wideWithBom, 0},
      {"leading space", Narrow(u" " + kSig + u"\r\n"), 0},
      {"other case", Narrow(u"<halcyonforgesafebindercustomforms.1>\r\n"), 0},
      {"cut short", Narrow(kSig.substr(0, 20)), 0},
      {"other text", Narrow(u"hello\r\n"), 0},
  };
  for (const Case& c : cases) {
    Parsed p = ParseBytes(c.bytes);
    EXPECT_EQ(p.ok, c.ok) << c.what;
    // Holds for the accepted rows too. In the row with "<MyForm>" behind the signature the marker
    // is on the ignored rest of the line, so no form is started.
    EXPECT_TRUE(p.forms.empty()) << c.what;
    if (!c.ok) {
      EXPECT_EQ(p.status.error, FormsError::NoSignature) << c.what;
    }
  }
}

// Cleaning has to cut the comment before it trims trailing spaces. "  Club card   ; name keeps
// leading spaces" first becomes "  Club card   " and then "  Club card"; in the other order the
// three spaces before the semicolon would stay in the name.
TEST(FormsParser, CleaningAndMarkers) {
  Parsed p = ParseLines(Cat({
      {kSig, u"text between forms is commentary", u"", u"     ", u"  ; indented comment"},
      // Mixed case markers with trailing spaces and comments.
      {u"<myFORM>   ; starts here", u"  Club card   ; name keeps leading spaces",
       u"1500 ; key", u"2", u"3001 SBF_DEFAULT Member  ", u"<ENDform>  "},
      // A marker with leading spaces is no marker: this form never starts,
      // its lines are ignored outside a form, and the lone "<EndForm>" does
      // not accept the previous form a second time.
      {u" <MyForm>", u"Lost", u"1600", u"0", u"3002 SBF_TEL Phone", u"<EndForm>"},
  }));
  ASSERT_EQ(p.ok, 1);
  ASSERT_EQ(p.forms.size(), 1u);
  EXPECT_EQ(Name(p.forms[0]), u"  Club card");
  EXPECT_EQ(p.forms[0].key, 1500u);
  EXPECT_EQ(p.forms[0].headlineCount, 1u);  // clamped to its one field
  // The field line ends in two spaces and has no comment, so the trimming has to work on lines
  // without a semicolon as well.
  EXPECT_EQ(Label(p.forms[0], 0), u"Member");
}

TEST(FormsParser, KeysHeadlinesAndAcceptance) {
  struct Case {
    const char* what;
    std::u16string key;
    std::vector<std::u16string> fields;
    bool accepted;
    uint32_t expectKey;
  };
  // The text is turned into an unsigned 32-bit number first and compared with 1000 afterwards.
  // "-5" wraps to 4294967296 - 5 = 4294967291 and passes, while "abc" gives 0 and fails. Ten
  // characters is the longest key line allowed; SyntaxErrorsGiveTheirLine covers eleven.
  std::vector<Case> cases = {
      {"key 1000", u"1000", {u"1 SBF_TEL Phone"}, true, 1000},
      {"key 999 dropped", u"999", {u"1 SBF_TEL Phone"}, false, 0},
      {"minus five is above 1000 as u32", u"-5", {u"1 SBF_TEL Phone"}, true, 4294967291u},
      {"plus sign", u"+1234", {u"1 SBF_TEL Phone"}, true, 1234},
      {"digits up to the first other character", u"1234x9", {u"1 SBF_TEL Phone"}, true, 1234},
      {"no digits give 0", u"abc", {u"1 SBF_TEL Phone"}, false, 0},
      {"ten characters", u"4294967295", {u"1 SBF_TEL Phone"}, true, 4294967295u},
      {"no fields dropped", u"2000", {}, false, 0},
  };
  for (const Case& c : cases) {
    Parsed p = ParseLines(Cat({{kSig}, Form(u"F", c.key, u"0", c.fields)}));
    // A key that is too low or a form without fields is no syntax error: the file still loads with
    // `ok` 1 and just this form is left out.
    ASSERT_EQ(p.ok, 1) << c.what;
    ASSERT_EQ(p.forms.size(), c.accepted ? 1u : 0u) << c.what;
    if (c.accepted) {
      EXPECT_EQ(p.forms[0].key, c.expectKey) << c.what;
    }
  }
}

TEST(FormsParser, HeadlineNeverExceedsTheFields) {
  // "-1" and "99" are legal headline lines; a headline longer than the form
  // would make the viewer run past its fields.
  for (const char16_t* headline : {u"-1", u"99", u"5"}) {
    // The form has two fields, so all three values must end at 2. For "-1" this works only if the
    // number is compared as unsigned: a signed comparison would find -1 smaller than 2 and keep
    // it.
    Parsed p = ParseLines(Cat({{kSig}, Form(u"F", u"1001", headline, {u"1 SBF_TEL a", u"2 SBF_URL b"})}));
    ASSERT_EQ(p.forms.size(), 1u);
    EXPECT_EQ(p.forms[0].headlineCount, 2u);
  }
  // A value within the field count is kept as written, which shows that the limit is a maximum and
  // not a replacement.
  Parsed p = ParseLines(Cat({{kSig}, Form(u"F", u"1001", u"1", {u"1 SBF_TEL a", u"2 SBF_URL b"})}));
  EXPECT_EQ(p.forms[0].headlineCount, 1u);
}

TEST(FormsParser, KindKeywords) {
  struct Case {
    std::u16string line;
    FieldKind kind;
    uint32_t hidden;
    std::u16string label;
    uint32_t key;
  };
  // The keyword is searched for in the whole line, but the label is whatever follows the second
  // word. In "23 Label SBF_TEL" the keyword is found at the end, the word "Label" is skipped as
  // the second word, and the label becomes "SBF_TEL". Field keys have no lower limit like that of
  // form keys, so 10 and the wrapped -1 are both kept.
  std::vector<Case> cases = {
      {u"10 SBF_DEFAULT Plain", FieldKind::Default, 0, u"Plain", 10},
      {u"11 SBF_PIN Secret code", FieldKind::Default, 1, u"Secret code", 11},
      {u"12 SBF_UPPERALL A", FieldKind::UpperAll, 0, u"A", 12},
      {u"13 SBF_UPPERFIRST B", FieldKind::UpperFirst, 0, u"B", 13},
      {u"14 SBF_URL C", FieldKind::Url, 0, u"C", 14},
      {u"15 SBF_EMAIL D", FieldKind::Email, 0, u"D", 15},
      {u"16 SBF_TEL E", FieldKind::Telephone, 0, u"E", 16},
      {u"17 SBF_LINK F", FieldKind::Link, 0, u"F", 17},
      {u"18 SBF_DATE G", FieldKind::Date, 0, u"G", 18},
      {u"19 SBF_TIME H", FieldKind::Time, 0, u"H", 19},
      {u"20 SBF_YESNO I", FieldKind::YesNo, 0, u"I", 20},
      // The first keyword of the fixed order wins, wherever it stands.
      {u"21 SBF_DEFAULT Home page SBF_URL", FieldKind::Default, 0, u"Home page SBF_URL", 21},
      {u"22 SBF_URL Pick SBF_DEFAULT", FieldKind::Default, 0, u"Pick SBF_DEFAULT", 22},
      {u"23 Label SBF_TEL", FieldKind::Telephone, 0, u"SBF_TEL", 23},
      // Spaces between the words are skipped; the label keeps its own.
      {u"24    SBF_EMAIL    Two  words", FieldKind::Email, 0, u"Two  words", 24},
      {u"-1 SBF_TEL Neg", FieldKind::Telephone, 0, u"Neg", 0xFFFFFFFFu},
      {u"1234567890 SBF_TEL Ten", FieldKind::Telephone, 0, u"Ten", 1234567890u},
  };
  // All rows go into one form, so the index of a row is also the index of its field. Together they
  // must stay within the 50 fields a form can hold.
  std::vector<std::u16string> fields;
  for (const Case& c : cases) fields.push_back(c.line);
  Parsed p = ParseLines(Cat({{kSig}, Form(u"Kinds", u"1001", u"0", fields)}));
  ASSERT_EQ(p.ok, 1);
  ASSERT_EQ(p.forms.size(), 1u);
  // Must hold before the loop, which uses the row index on the parsed fields.
  ASSERT_EQ(p.forms[0].fieldCount, cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& f = p.forms[0].fields[i];
    EXPECT_EQ(f.kind, static_cast<uint32_t>(cases[i].kind)) << i;
    EXPECT_EQ(f.hidden, cases[i].hidden) << i;
    EXPECT_EQ(Label(p.forms[0], i), cases[i].label) << i;
    EXPECT_EQ(f.key, cases[i].key) << i;
  }
}

TEST(FormsParser, SyntaxErrorsGiveTheirLine) {
  struct Case {
    const char* what;
    std::vector<std::u16string> lines;
    uint32_t line;
  };
  // Lines count from 1 and comment lines count too: signature 1, comment 2, marker 3, name 4, key
  // 5, headline 6, the good field 7 and the field under test 8.
  auto form = [](std::u16string key, std::u16string headline, std::u16string field) {
    return Cat({{kSig, u"; c"}, Form(u"F", key, headline, {u"1 SBF_TEL ok", field})});
  };
  // Limits are 10 characters for both kinds of key and 2 for the headline. "2 SBF_TEL" holds a
  // valid keyword but lacks the second space after which a label would start. The tab row shows
  // that a tab is not cleaned away as spaces are: the line counts as a field line and fails.
  std::vector<Case> cases = {
      {"key of 11 characters", form(u"12345678901", u"0", u"2 SBF_TEL x"), 5},
      {"headline of 3 characters", form(u"1001", u"100", u"2 SBF_TEL x"), 6},
      {"no keyword", form(u"1001", u"0", u"2 SBF_NONE x"), 8},
      {"keyword in lower case", form(u"1001", u"0", u"2 sbf_tel x"), 8},
      {"one space only", form(u"1001", u"0", u"2 SBF_TEL"), 8},
      {"no space", form(u"1001", u"0", u"2SBF_TEL"), 8},
      {"field key of 11 characters", form(u"1001", u"0", u"12345678901 SBF_TEL x"), 8},
      {"tab line in the fields", form(u"1001", u"0", u"\t"), 8},
  };
  for (const Case& c : cases) {
    Parsed p = ParseLines(c.lines);
    EXPECT_EQ(p.ok, 0) << c.what;
    EXPECT_EQ(p.status.error, FormsError::SyntaxError) << c.what;
    EXPECT_EQ(p.status.line, c.line) << c.what;
  }
  // The status is filled in by hand, so this checks just the wording and the number in it, apart
  // from any parse.
  FormsLoadStatus st;
  st.error = FormsError::SyntaxError;
  st.line = 8;
  EXPECT_EQ(sb::DescribeFormsStatus(st), u"syntax error at line 8");
}

TEST(FormsParser, FiftyFieldsCount) {
  std::vector<std::u16string> fields;
  for (int i = 1; i <= 50; ++i) fields.push_back(U(std::to_string(i)) + u" SBF_DEFAULT L" + U(std::to_string(i)));
  fields.push_back(u"51 SBF_TEL extra");
  fields.push_back(u"not even a field line");  // ignored once 50 are there
  // The 51st line is a valid field and is dropped, while the one after it would be a syntax error
  // if it were still read as a field. `ok` 1 with one form shows that field reading stops at 50
  // and that "<EndForm>" is still recognised after that.
  Parsed p = ParseLines(Cat({{kSig}, Form(u"Big", u"1001", u"0", fields)}));
  ASSERT_EQ(p.ok, 1);
  ASSERT_EQ(p.forms.size(), 1u);
  EXPECT_EQ(p.forms[0].fieldCount, 50u);
  // Index 49 is the last slot. Key 50 there shows that the first fifty lines were kept in file
  // order and that the extra one did not overwrite the last.
  EXPECT_EQ(p.forms[0].fields[49].key, 50u);
  EXPECT_EQ(Label(p.forms[0], 49), u"L50");
}

TEST(FormsParser, TextCuts) {
  std::u16string longName(100, u'n');
  std::u16string longLabel(100, u'l');
  Parsed p = ParseLines(Cat({{kSig}, Form(longName, u"1001", u"0", {u"1 SBF_TEL " + longLabel})}));
  ASSERT_EQ(p.forms.size(), 1u);
  // Names and labels longer than 63 characters are shortened and the form is still accepted; the
  // length is no error.
  EXPECT_EQ(Name(p.forms[0]), std::u16string(63, u'n'));
  EXPECT_EQ(Label(p.forms[0], 0), std::u16string(63, u'l'));

  // Lines are cut to 255 characters before anything else: a keyword beyond
  // that is gone, one just inside still counts.
  std::u16string head = u"7 Label ";
  // `head` has 8 characters, so 240 fillers and the 7 of the keyword make exactly 255. `outside`
  // has one filler more, 256 in all, and the cut leaves "SBF_TE". The keyword follows the fillers
  // directly, so it is also found when it does not begin a word.
  std::u16string inside = head + std::u16string(255 - head.size() - 7, u'x') + u"SBF_TEL";
  std::u16string outside = head + std::u16string(255 - head.size() - 6, u'x') + u"SBF_TEL";
  ASSERT_EQ(inside.size(), 255u);
  EXPECT_EQ(ParseLines(Cat({{kSig}, Form(u"F", u"1001", u"0", {inside})})).forms.size(), 1u);
  Parsed cut = ParseLines(Cat({{kSig}, Form(u"F", u"1001", u"0", {outside})}));
  EXPECT_EQ(cut.status.error, FormsError::SyntaxError);

  // A line is read in pieces of at most 512 bytes: in an 8-bit file the rest
  // of a 600-character comment line is read as a line of its own.
  std::u16string comment = u";" + std::u16string(599, u'c');
  // The first piece of 512 bytes starts with the semicolon and is a comment. The other 88
  // characters come back as a new line inside the form, without a keyword, and fail as a field.
  EXPECT_EQ(ParseLines(Cat({{kSig}, Form(u"F", u"1001", u"0", {u"1 SBF_TEL a", comment})})).status.error,
            FormsError::SyntaxError);
  // In a UTF-16 file the piece is 256 characters.
  std::u16string wideComment = u";" + std::u16string(299, u'c');
  // The comment has 300 characters. As 8-bit text that is 300 bytes and fits in one piece; in
  // UTF-16 it is split after 256, and the remaining 44 characters are read as a broken field line.
  auto lines = Cat({{kSig}, Form(u"F", u"1001", u"0", {u"1 SBF_TEL a", wideComment})});
  EXPECT_EQ(ParseBytes(Narrow(JoinLines(lines))).forms.size(), 1u);
  EXPECT_EQ(ParseBytes(Wide(JoinLines(lines))).status.error, FormsError::SyntaxError);
}

TEST(FormsParser, FinalLineWithoutCrLf) {
  auto lines = Cat({{kSig}, Form(u"F", u"1001", u"0", {u"1 SBF_TEL a"})});
  // "<EndForm>" as the last line without CR LF is not processed.
  EXPECT_EQ(ParseLines(lines, true).forms.size(), 0u);
  // The lost form is no error: the signature was read and no processed line was wrong, so the
  // result is success with an empty list.
  EXPECT_EQ(ParseLines(lines, true).ok, 1);
  EXPECT_EQ(ParseLines(lines, false).forms.size(), 1u);
  // The same in UTF-16, and with a comment after the form as the last line.
  EXPECT_EQ(ParseBytes(Wide(JoinLines(lines, true))).forms.size(), 0u);
  // Here the comment is the line without CR LF, so "<EndForm>" has its line end again and the form
  // is accepted.
  auto withComment = lines;
  withComment.push_back(u"; end");
  EXPECT_EQ(ParseLines(withComment, true).forms.size(), 1u);
  // An unfinished form is dropped.
  lines.pop_back();
  // Each line now ends in CR LF, so the form is missing because its "<EndForm>" is gone and not
  // because a last line was skipped.
  EXPECT_EQ(ParseLines(lines).forms.size(), 0u);
  // A broken line that is never processed is no syntax error.
  EXPECT_EQ(ParseLines(Cat({{kSig, u"<MyForm>", u"F", u"12345678901"}}), true).ok, 1);
}

TEST(FormsParser, MarkersAnywhere) {
  // "<MyForm>" inside a form starts over; "<EndForm>" before any field ends
  // the form without accepting it.
  Parsed p = ParseLines(Cat({{kSig, u"<MyForm>", u"First", u"1001", u"<MyForm>", u"Second", u"1002",
                              u"0", u"1 SBF_TEL a", u"<EndForm>", u"<MyForm>", u"Third", u"1003",
                              u"<EndForm>"}}));
  // Both inner markers stand where a headline of at most 2 characters is due. `ok` 1 shows that
  // markers are recognised before a line is judged by its place in the form; otherwise they would
  // be syntax errors.
  ASSERT_EQ(p.ok, 1);
  ASSERT_EQ(p.forms.size(), 1u);
  EXPECT_EQ(Name(p.forms[0]), u"Second");
}

// The loaded forms live in one list for the whole process, not in the fixture, so each test
// unloads them before and after to keep its forms out of the other tests.
class FormsList : public ::testing::Test {
 protected:
  void SetUp() override { sb::UnloadCustomForms(); }
  void TearDown() override { sb::UnloadCustomForms(); }
  void Put(const std::u16string& path, const std::vector<uint8_t>& bytes) {
    // The file handle is a temporary that closes at the end of this statement, so the file is no
    // longer held open when a test loads it.
    fs.Open(path, sb::OpenMode::kCreateAlways)->WriteAt(0, bytes.data(), bytes.size());
  }
  sbtest::MemFileSystem fs;
};

TEST_F(FormsList, LoadUnloadAndLookups) {
  auto lines = Cat({{kSig}, Form(u"A", u"1001", u"0", {u"1 SBF_TEL a"}),
                    Form(u"B", u"1001", u"0", {u"2 SBF_URL b"}), Form(u"C", u"1003", u"1", {u"3 SBF_PIN c"})});
  Put(u"forms.ccd", Narrow(JoinLines(lines)));
  FormsLoadStatus st;
  ASSERT_EQ(sb::LoadCustomForms(fs, u"forms.ccd", &st), 1);
  EXPECT_EQ(st.error, FormsError::None);
  ASSERT_EQ(sb::CustomFormCount(), 3u);
  EXPECT_EQ(Name(*sb::CustomFormByIndex(0)), u"A");
  EXPECT_EQ(Name(*sb::CustomFormByIndex(2)), u"C");
  EXPECT_EQ(sb::CustomFormByIndex(3), nullptr);
  // Two forms with the same key both load; lookups find the first.
  EXPECT_EQ(Name(*sb::CustomFormByKey(1001)), u"A");
  EXPECT_EQ(sb::CustomFormByKey(1002), nullptr);

  // Card types resolve built-in first, then custom.
  sb::CardTypeView v;
  // The same view is filled twice, first from a custom form and then from a built-in type, so the
  // second call must also set `custom` back to false. Key 500 lies below 1000, the lowest key a
  // custom form can have.
  ASSERT_TRUE(sb::ResolveCardType(1003, &v));
  EXPECT_TRUE(v.custom);
  EXPECT_EQ(v.nameText, u"C");
  EXPECT_EQ(v.icon, 118u);
  EXPECT_EQ(v.headlineCount, 1u);
  ASSERT_EQ(v.fields.size(), 1u);
  EXPECT_EQ(v.fields[0].labelText, u"c");
  EXPECT_TRUE(v.fields[0].hidden);
  ASSERT_TRUE(sb::ResolveCardType(500, &v));
  EXPECT_FALSE(v.custom);

  sb::UnloadCustomForms();
  EXPECT_EQ(sb::CustomFormCount(), 0u);
  EXPECT_EQ(sb::CustomFormByKey(1003), nullptr);
  EXPECT_FALSE(sb::ResolveCardType(1003, &v));
}

TEST_F(FormsList, FailuresLeaveNoForms) {
  Put(u"good.ccd", Narrow(JoinLines(Cat({{kSig}, Form(u"A", u"1001", u"0", {u"1 SBF_TEL a"})}))));
  Put(u"empty.ccd", {});
  Put(u"nosig.ccd", Narrow(u"forms\r\n"));
  // Form A is complete before the broken line of form B is reached. Loading is all or nothing, so
  // A must not stay in the list either.
  Put(u"bad.ccd", Narrow(JoinLines(Cat({{kSig}, Form(u"A", u"1001", u"0", {u"1 SBF_TEL a"}),
                                        Form(u"B", u"1002", u"0", {u"oops"})}))));
  Put(u"zero.ccd", Narrow(kSig));
  struct Case {
    const char16_t* path;
    int ok;
    FormsError error;
  };
  for (const Case& c : std::vector<Case>{{u"missing.ccd", 0, FormsError::CannotOpen},
                                         {u"empty.ccd", 0, FormsError::CannotOpen},
                                         {u"nosig.ccd", 0, FormsError::NoSignature},
                                         {u"bad.ccd", 0, FormsError::SyntaxError},
                                         {u"zero.ccd", 1, FormsError::None}}) {
    // Loading a good file before each row makes the final count of 0 meaningful: a failed load has
    // to clear the forms already there. The last row does so through a successful load without
    // forms, so a load replaces the list and never adds to it.
    ASSERT_EQ(sb::LoadCustomForms(fs, u"good.ccd"), 1);
    ASSERT_EQ(sb::CustomFormCount(), 1u);
    FormsLoadStatus st;
    EXPECT_EQ(sb::LoadCustomForms(fs, c.path, &st), c.ok);
    EXPECT_EQ(st.error, c.error);
    EXPECT_EQ(sb::CustomFormCount(), 0u);
  }
}

TEST_F(FormsList, ShortReadsAndUtf16File) {
  // Three bytes is an odd amount, so reads end in the middle of a two-byte character. The loader
  // has to go on reading until it has the whole file before it looks at characters.
  fs.faults.maxReadChunk = 3;  // a file may hand out a few bytes at a time
  Put(u"wide.ccd", Wide(JoinLines(kExample)));
  ASSERT_EQ(sb::LoadCustomForms(fs, u"wide.ccd"), 1);
  ASSERT_EQ(sb::CustomFormCount(), 1u);
  EXPECT_EQ(Label(*sb::CustomFormByIndex(0), 2), u"Web site");
}

TEST_F(FormsList, HostFile) {
  FormsLoadStatus st;
  // U() widens the path byte by byte, which gives the right file name only while the fixture path
  // is plain ASCII.
  std::string path = FixturePath("two_forms.ccd");
  ASSERT_EQ(sb::LoadCustomForms(U(path), &st), 1);
  EXPECT_EQ(sb::CustomFormCount(), 2u);
  EXPECT_EQ(sb::LoadCustomForms(U(path + ".missing"), &st), 0);
  EXPECT_EQ(st.error, FormsError::CannotOpen);
}

TEST(FormsParser, NeverCrashesOnNoise) {
  // Every cut of a valid file, and a few byte flips at each offset, parse to a
  // clean success or failure.
  std::vector<uint8_t> good = Narrow(JoinLines(kExample));
  // Runs from the empty file up to and including the whole one, so cuts fall inside the signature,
  // markers, keys and keywords as well as between CR and LF.
  for (size_t n = 0; n <= good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    Parsed p = ParseBytes(cut);
    EXPECT_TRUE(p.ok == 0 || p.ok == 1);
    for (const CustomCardType& f : p.forms) EXPECT_LE(f.fieldCount, 50u);
  }
  for (size_t i = 0; i < good.size(); ++i) {
    // Each value strikes at a rule of the format: a space shifts words, a semicolon cuts the line,
    // CR disturbs the line ends, and 0 and 0xFF are bytes the format does not use.
    for (uint8_t v : {uint8_t(0), uint8_t(' '), uint8_t(';'), uint8_t('\r'), uint8_t(0xFF)}) {
      std::vector<uint8_t> b = good;
      b[i] = v;
      Parsed p = ParseBytes(b);
      for (const CustomCardType& f : p.forms) {
        EXPECT_LE(f.fieldCount, 50u);
        EXPECT_LE(f.headlineCount, f.fieldCount);
      }
    }
  }
}

}  // namespace
