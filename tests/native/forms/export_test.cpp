// The export text of a fixture wallet against a file written by hand, the
// rules around replacing the target, the formatter and the date formats.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "forms_util.h"
#include "store/clock.h"
#include "store/custom_forms.h"
#include "store/export_text.h"
#include "store/records.h"
#include "store/wallet_document.h"
#include "tests/native/store/mem_fs.h"

using namespace formstest;
using sb::ExportStatus;

namespace {

// Sets no weekday, so the weekday names expected from FormatLongDate further down have to follow
// from year, month and day.
sb::SystemTime Date(int y, int m, int d) {
  sb::SystemTime t;
  t.year = static_cast<uint16_t>(y);
  t.month = static_cast<uint16_t>(m);
  t.day = static_cast<uint16_t>(d);
  t.hour = 10;
  return t;
}

// Type 515's fields have the keys 516.. in the order of its labels 2400,
// 2401, 2407, 2402, 2403 (hidden), ...
constexpr uint32_t kType = 515;
// A key is 516 plus the position of its label: 2400 is first and gives 516, 2401 second and gives
// 517, 2403 fifth and gives 520.
constexpr uint32_t kBank = 516, kWeb = 517, kPin = 520;

// The texts that an export looks up by number. Tests put them in place with a TestStringTable
// before they export or compose.
const std::map<uint32_t, std::u16string> kStrings = {
    {354, u"Wallet: %s"}, {353, u"Category %s, %d cards"}, {351, u"(no data)"},
    {998, u"Card"},       {999, u"Notes"},                 {10014, u"Bank card"},
    {2400, u"Bank"},      {2402, u"Account"},              {2403, u"PIN"},
    // 2401 is missing: its lines begin with the colon.
};

class Export : public ::testing::Test {
 protected:
  // The clock and the loaded custom forms are shared by the whole process. The clock is fixed
  // because the export text contains the date. Forms are unloaded first, so that type 1001 comes
  // from the file written here and not from an earlier test.
  void SetUp() override {
    sb::SetClockForTesting(&clock);
    clock.Set(Date(2026, 12, 18));
    sb::UnloadCustomForms();
    std::u16string forms = JoinLines({u"<HalcyonForgeSafebinderCustomForms.1>", u"<MyForm>",
                                      u"Loyalty card", u"1001", u"1", u"2001 SBF_UPPERALL Shop",
                                      u"2002 SBF_PIN Card number", u"2003 SBF_URL Web site",
                                      u"<EndForm>"});
    Put(u"forms.ccd", Narrow(forms));
    ASSERT_EQ(sb::LoadCustomForms(fs, u"forms.ccd"), 1);
  }
  // Undoes the shared state. The clock must be detached because it is a member of the fixture and
  // is destroyed with it.
  void TearDown() override {
    sb::UnloadCustomForms();
    sb::SetClockForTesting(nullptr);
  }
  void Put(const std::u16string& path, const std::vector<uint8_t>& bytes) {
    // Opening with kCreateAlways drops the old content, so a shorter file leaves no tail of a
    // longer one.
    fs.Open(path, sb::OpenMode::kCreateAlways)->WriteAt(0, bytes.data(), bytes.size());
  }
  // Returns void because the ASSERT macros of GoogleTest leave the function with a plain return. A
  // failure ends this helper, not the calling test.
  static void AddCard(sb::WalletDocument& doc, uint32_t category, uint32_t type,
                      const std::u16string& name, const std::vector<uint8_t>& data) {
    sb::CardRecord r = sb::NewCardRecord(sb::CardDefaults());
    r.categoryId = category;
    r.cardTypeKey = type;
    sb::SetFixedText(r.name, name);
    r.dataLength = static_cast<uint32_t>(data.size());
    ASSERT_NE(doc.SaveCard(r, data.empty() ? nullptr : data.data()), 0u);
  }
  // Categories and cards in an order that sorting has to fix; one category
  // protected, one empty, one card of each kind of type.
  void MakeWallet(sb::WalletDocument& doc) {
    // A newly created wallet has its key at once, so cards can go into the protected category
    // without a CheckPassword.
    ASSERT_EQ(doc.Open(kWallet, u"pw"), sb::OpenResult::Created);
    uint32_t zoo = doc.AddCategory(u"zoo", kType, 0, 1);
    uint32_t bank = doc.AddCategory(u"Bank accounts", kType, 1, 2);
    doc.AddCategory(u"archive", kType, 0, 3);
    uint32_t cafe = doc.AddCategory(u"Caf\u00E9", 1001, 0, 4);
    AddCard(doc, bank, kType, u"Savings",
            CardData({{kBank, u"Main bank"}, {kWeb, u"www.bank.example"}, {kPin, u"1234"},
                      {400, u"line1\r\nline2"}}));
    AddCard(doc, zoo, kType, u"Zebra", CardData({{400, u"striped"}}));
    AddCard(doc, cafe, 1001, u"Lion", CardData({{2003, u"acme.example"}, {2001, u"ACME"}}));
    // No type 7777 exists, neither built in nor in the loaded form, so its data cannot be laid out
    // as fields.
    AddCard(doc, cafe, 7777, u"ghost", CardData({{7778, u"never shown"}}));
    AddCard(doc, bank, kType, u"checking", {});
  }

  sb::FixedClock clock{sb::SystemTime()};
  sbtest::MemFileSystem fs;
  const std::u16string kWallet = u"\\Docs\\My Wallet.wal";
  const std::u16string kOut = u"\\Docs\\export.txt";
};

TEST_F(Export, FixtureWalletMatchesTheHandWrittenText) {
  TestStringTable strings(kStrings);
  sb::WalletDocument doc(fs);
  MakeWallet(doc);
  std::vector<uint8_t> expected = ReadFixture("export_expected.txt");
  // Stops here if the fixture is missing or empty, since comparing with nothing would prove
  // nothing.
  ASSERT_FALSE(expected.empty());

  ASSERT_EQ(sb::ExportWalletText(doc, kOut, fs), ExportStatus::Done);
  std::vector<uint8_t> got = fs.Bytes(kOut);
  // Compared as strings so that a mismatch is printed as readable text rather than as a list of
  // byte values.
  EXPECT_EQ(std::string(got.begin(), got.end()), std::string(expected.begin(), expected.end()));
  // The text is built in a file with ".part" added to the name, which must be gone once the target
  // is in place.
  EXPECT_FALSE(fs.Exists(kOut + u".part"));
}

// The blocks share one file system and build on each other: the "old" file of the first is still
// the target in the second, and the wallet made in the second is reopened in the third.
TEST_F(Export, ReplacesTheTargetOnlyWhenTheTextIsComplete) {
  TestStringTable strings(kStrings);
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  {
    SCOPED_TRACE("no categories: nothing to export, the old file stays");
    sb::WalletDocument doc(fs);
    ASSERT_EQ(doc.Open(u"empty.wal", u"pw"), sb::OpenResult::Created);
    Put(kOut, old);
    EXPECT_EQ(sb::ExportWalletText(doc, kOut, fs), ExportStatus::NoCategories);
    EXPECT_EQ(fs.Bytes(kOut), old);
  }
  {
    SCOPED_TRACE("encrypted cards without the key");
    {
      // The inner scope ends the document that created the wallet before another one opens the
      // file.
      sb::WalletDocument doc(fs);
      MakeWallet(doc);
    }
    sb::WalletDocument doc(fs);
    ASSERT_EQ(doc.Open(kWallet, u""), sb::OpenResult::Opened);  // locked, no key
    EXPECT_EQ(sb::ExportWalletText(doc, kOut, fs), ExportStatus::KeyRequired);
    EXPECT_EQ(fs.Bytes(kOut), old);
    // Supplying the password on the same open document is enough; the export that was just refused
    // now succeeds.
    ASSERT_EQ(doc.CheckPassword(u"pw"), 1);
    EXPECT_EQ(sb::ExportWalletText(doc, kOut, fs), ExportStatus::Done);
    EXPECT_EQ(fs.Bytes(kOut), ReadFixture("export_expected.txt"));
  }
  {
    SCOPED_TRACE("a failed write keeps the old file");
    sb::WalletDocument doc(fs);
    ASSERT_EQ(doc.Open(kWallet, u"pw"), sb::OpenResult::Opened);
    ASSERT_EQ(doc.CheckPassword(u"pw"), 1);
    Put(kOut, old);
    // The file system counts writes, and those of the earlier blocks are included, so the count
    // goes back to 0 before each fault. A limit of 0 makes the very first write fail; -1 switches
    // the fault off again.
    fs.faults.writes = 0;
    fs.faults.failWritesAfter = 0;
    EXPECT_EQ(sb::ExportWalletText(doc, kOut, fs), ExportStatus::CannotCreate);
    fs.faults.failWritesAfter = -1;
    EXPECT_EQ(fs.Bytes(kOut), old);
    EXPECT_FALSE(fs.Exists(kOut + u".part"));
  }
  {
    SCOPED_TRACE("no wallet open");
    sb::WalletDocument doc(fs);
    EXPECT_EQ(sb::ExportWalletText(doc, kOut, fs), ExportStatus::NotOpen);
  }
}

TEST_F(Export, HostFileReplacesAnExistingOne) {
  TestStringTable strings(kStrings);
  sb::WalletDocument doc(fs);
  MakeWallet(doc);
  TempDir dir;
  std::filesystem::path out = dir.Path("export.txt");
  // An older export, longer than the new one: nothing of it may remain.
  { std::ofstream(out, std::ios::binary) << std::string(20000, 'x'); }
  // Without a file system argument the export writes to the host's own files, so this covers
  // replacing a real file on disk.
  ASSERT_EQ(sb::ExportWalletText(doc, out.u16string()), ExportStatus::Done);
  EXPECT_EQ(ReadHostFile(out), ReadFixture("export_expected.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("export.txt.part")));
}

// The store itself refuses to export over the open wallet or its journal,
// by any name that leads to them: the program's export relies on it.
TEST_F(Export, NeverReplacesTheWalletOrItsJournalByAnyName) {
  TestStringTable strings(kStrings);
  TempDir dir;
  sb::WalletDocument doc;
  ASSERT_EQ(doc.Open(dir.File("w.wal"), u"pw"), sb::OpenResult::Created);
  ASSERT_NE(doc.AddCategory(u"Cards", kType, 0, 1), 0u);  // the journal file now stays open beside it
  ASSERT_TRUE(std::filesystem::exists(dir.Path("w.wal-journal")));
  std::filesystem::create_directory(dir.Path("sub"));
  std::vector<std::string> names = {"w.wal", "w.wal-journal", "sub/../w.wal", "./w.wal-journal"};
  // Links where the host makes them (Wine makes neither kind).
  std::error_code ec;
  std::filesystem::create_symlink(dir.Path("w.wal"), dir.Path("link.wal"), ec);
  if (!ec) names.push_back("link.wal");
  std::filesystem::create_hard_link(dir.Path("w.wal"), dir.Path("hard.wal"), ec);
  if (!ec) names.push_back("hard.wal");
  const std::vector<uint8_t> wallet = ReadHostFile(dir.Path("w.wal"));
  for (const std::string& name : names) {
    EXPECT_EQ(sb::ExportWalletText(doc, dir.File(name)), ExportStatus::CannotReplace) << name;
    EXPECT_EQ(ReadHostFile(dir.Path("w.wal")), wallet) << name;
  }
  EXPECT_EQ(sb::ExportWalletText(doc, dir.File("w.txt")), ExportStatus::Done);
}

// A text many times the writer's buffer goes to the file in pieces: the file
// is the composed text byte for byte, and a write that fails after the first
// pieces keeps the old file and leaves no working file behind.
TEST_F(Export, ALongTextIsWrittenInPiecesOrNotAtAll) {
  TestStringTable strings(kStrings);
  sb::WalletDocument doc(fs);
  MakeWallet(doc);
  // The category is protected, so the long export also has to decrypt each of these cards.
  const uint32_t many = doc.AddCategory(u"Many", kType, 1, 5);
  for (int i = 0; i < 1200; ++i) {
    // 37 and 1200 have no common factor, so (i * 37) % 1200 gives each number from 0 to 1199
    // exactly once but out of order: 0, 37, 74, and at i = 33 it wraps to 21. The names are
    // therefore unique, and the export has real sorting to do.
    AddCard(doc, many, kType, u"Card " + U(std::to_string((i * 37) % 1200)),
            CardData({{kBank, std::u16string(200, static_cast<char16_t>(u'a' + i % 26))},
                      {400, u"caf\u00E9 \U0001F600 notes"}}));
  }
  // Composed with the date the fixture's clock shows; another date would make the exported file
  // differ in its date line.
  std::string text;
  ASSERT_EQ(sb::ComposeExportText(doc, Date(2026, 12, 18), &text), ExportStatus::Done);
  // The 200-letter values alone make 1200 * 200 = 240,000 bytes; names, labels and notes lift the
  // text above 262,144. A shorter text might fit in too few writes for the faults below to strike
  // midway.
  ASSERT_GT(text.size(), 4u * 64 * 1024);
  ASSERT_EQ(sb::ExportWalletText(doc, kOut, fs), ExportStatus::Done);
  EXPECT_EQ(fs.Bytes(kOut), std::vector<uint8_t>(text.begin(), text.end()));
  const std::vector<uint8_t> old = fs.Bytes(kOut);
  // The export fails after one or three successful writes, when part of the text already lies in
  // the working file. The old target must survive and the partial file must be removed.
  for (long allowed : {1L, 3L}) {
    fs.faults.writes = 0;
    fs.faults.failWritesAfter = allowed;
    EXPECT_EQ(sb::ExportWalletText(doc, kOut, fs), ExportStatus::CannotCreate) << allowed;
    fs.faults.failWritesAfter = -1;
    EXPECT_EQ(fs.Bytes(kOut), old) << allowed;
    EXPECT_FALSE(fs.Exists(kOut + u".part")) << allowed;
  }
}

// A wallet with what a plain list of cards does not show: a card id stored
// twice (the first record's data is the card's), a card of no category that
// holds the first record of a listed card's id, a category id used twice,
// names alike but for case or past their eighth letter, names that fill the
// field, characters outside the code page, empty and odd-length values, a
// data block cut short by the end of the file. Its text was taken from an
// earlier export; on the host file system the export spreads the cards over
// threads in batches of every size tried, and the text stays the same.
class ExportGolden : public Export {
 protected:
  static constexpr uint32_t kNoCategory = 0x7777;
  // Appends a card record and its data straight to the wallet's bytes, past the store, which
  // allows repeated ids, odd flags and lengths that do not fit. With length left at UINT32_MAX the
  // record gets the true size of the data. It is called after the documents using the wallet have
  // gone out of scope, so that the next Open reads what was added.
  void Raw(uint32_t id, uint32_t category, uint32_t type, const std::u16string& name,
           const std::vector<uint8_t>& data, uint32_t encrypted = 0, uint32_t length = UINT32_MAX) {
    sb::CardRecord r = sb::NewCardRecord(sb::CardDefaults());
    r.id = id;
    r.categoryId = category;
    r.cardTypeKey = type;
    r.dataEncrypted = encrypted;
    sb::SetFixedText(r.name, name);
    r.dataLength = length != UINT32_MAX ? length : static_cast<uint32_t>(data.size());
    uint8_t rec[sb::kRecordSize];
    sb::EncodeCardRecord(r, rec);
    std::vector<uint8_t>& b = fs.Bytes(kWallet);
    b.insert(b.end(), rec, rec + sb::kRecordSize);
    b.insert(b.end(), data.begin(), data.end());
  }
  // Runs in stages: ordinary cards go through the store, raw records follow, then a second record
  // for an existing category. The order of the raw records matters, because the first of two with
  // the same id supplies the data.
  void MakeOddWallet() {
    uint32_t bank = 0, plain = 0, dup = 0, twin = 0;
    {
      sb::WalletDocument doc(fs);
      MakeWallet(doc);
      std::vector<sb::CategoryRecord> cats;
      doc.ListCategories(&cats);
      // MakeWallet hands back no ids, so the two categories needed here are found by name.
      for (const sb::CategoryRecord& c : cats) {
        if (sb::FixedText(c.name) == u"Bank accounts") bank = c.id;
        if (sb::FixedText(c.name) == u"archive") plain = c.id;
      }
      dup = doc.AddCategory(u"Twice", kType, 0, 6);
      const std::u16string full(sb::kCardNameChars - 1, u'\u00C9');
      const std::vector<std::u16string> names = {
          u"abcdefghij", u"ABCDEFGHIJ", u"abcdefgh", u"abcdefghI", u"abcdefg", u"\u00E9t\u00E9", u"\u00C9T\u00C9",
          u"a\u00D7b", u"a\u00F7b", full, full + u"x", u"", u"\U0001F600 smile", u"\xD800lone", u"zz"};
      int i = 0;
      for (const std::u16string& n : names) {
        // The index spreads the cases: odd ones go to the protected category, even ones to the
        // plain one. The PIN has 7 * i digits, from none at i = 0 to 98 at i = 14, which gives
        // both odd and even lengths. Every third card has empty notes.
        AddCard(doc, i % 2 ? bank : plain, kType, n,
                CardData({{kBank, u"\u20AC \u0100 \U0001F600 \xDC00 x" + n},
                          {kWeb, u""},
                          {kPin, std::u16string(i * 7, static_cast<char16_t>(u'0' + i % 10))},
                          {400, i % 3 ? u"notes\r\n" + n : u""}}));
        ++i;
      }
      // Names that share a long beginning, but for case.
      const uint32_t cards = doc.AddCategory(u"Cards", kType, 0, 7);
      const uint32_t members = doc.AddCategory(u"Members", kType, 1, 8);
      for (const char16_t* n : {u"Card 10", u"card 9", u"Card 100", u"CARD 1", u"Card 1", u"Card 10x", u"Card"})
        AddCard(doc, cards, kType, n, CardData({{kBank, n}}));
      for (const char16_t* n : {u"Membership 12", u"membership 3", u"MEMBERSHIP 12", u"Membership 1234567890",
                                      u"Membership 123456789", u"Membership 1234567890a", u"Membership 1234567890A"})
        AddCard(doc, members, kType, n, CardData({{kBank, n}}));
      // The first record of an id under no category, the card that is listed second.
      twin = doc.NextId();
    }
    // The orphan is listed nowhere but comes first in the file, so its data stands for the next
    // card, which has the same id; hence "never shown" there.
    Raw(twin, kNoCategory, kType, u"orphan", CardData({{kBank, u"the orphan's data"}}));
    Raw(twin, plain, kType, u"listed twin", CardData({{kBank, u"never shown"}}));
    Raw(twin + 1, plain, kType, u"first of two", CardData({{kBank, u"first data"}}));
    Raw(twin + 1, plain, kType, u"second of two", CardData({{kBank, u"second data"}}));
    // The encryption flag is 2, neither 0 nor 1, while the data is written unencrypted.
    Raw(twin + 2, plain, kType, u"marked 2", CardData({{kBank, u"stored as it is"}}), 2);
    std::vector<uint8_t> odd = CardData({{kBank, u"odd"}});
    // One extra byte leaves a rest after the last item that is too short to be another one.
    odd.push_back('z');
    Raw(twin + 3, plain, kType, u"odd length", odd);
    // The category id again under another name: its cards are listed under both.
    sb::CategoryRecord again;
    {
      // The existing record is read through the store in a scope of its own, and the document is
      // gone before the file's bytes are changed again.
      sb::WalletDocument doc(fs);
      ASSERT_EQ(doc.Open(kWallet, u"pw"), sb::OpenResult::Opened);
      ASSERT_EQ(doc.GetCategory(dup, &again), 1);
    }
    sb::SetFixedText(again.name, u"again Twice");
    uint8_t rec[sb::kRecordSize];
    sb::EncodeCategoryRecord(again, rec);
    std::vector<uint8_t>& b = fs.Bytes(kWallet);
    // Just the name differs from the first record of this id. The card added next belongs to both.
    b.insert(b.end(), rec, rec + sb::kRecordSize);
    Raw(twin + 4, dup, kType, u"in twice", CardData({{kBank, u"twice"}}));
    // Last, a data block the end of the file cuts short.
    const std::vector<uint8_t> cut = CardData({{kBank, u"cut short here"}, {400, u"gone"}});
    // The record promises cut.size() bytes but only 20 follow. It has to be the last one: anything
    // appended after it would be read as the rest of its data.
    Raw(twin + 5, plain, kType, u"cut", std::vector<uint8_t>(cut.begin(), cut.begin() + 20),
        0, static_cast<uint32_t>(cut.size()));
  }
};

TEST_F(ExportGolden, TheSameTextAsBeforeWhateverTheThreads) {
  TestStringTable strings(kStrings);
  MakeOddWallet();
  const std::vector<uint8_t> golden = ReadFixture("export_golden.txt");
  sb::WalletDocument mem(fs);
  ASSERT_EQ(mem.Open(kWallet, u"pw"), sb::OpenResult::Opened);
  ASSERT_EQ(mem.CheckPassword(u"pw"), 1);
  ASSERT_EQ(sb::ExportWalletText(mem, kOut, fs), ExportStatus::Done);
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(fs.Bytes(kOut), golden);

  TempDir dir;
  // The host copy keeps the file name because the export's first line shows it. Another name would
  // no longer match the golden text.
  const std::filesystem::path wallet = dir.Path("My Wallet.wal");
  {
    const std::vector<uint8_t>& bytes = fs.Bytes(kWallet);
    std::ofstream(wallet, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
  }
  sb::WalletDocument host;
  ASSERT_EQ(host.Open(wallet.u16string(), u"pw"), sb::OpenResult::Opened);
  ASSERT_EQ(host.CheckPassword(u"pw"), 1);
  const std::filesystem::path out = dir.Path("export.txt");
  for (unsigned threads : {1u, 3u, 0u}) {
    // Each combination writes over the result of the one before. The size_t casts give the braced
    // list a single type, which the range loop needs.
    for (size_t batch : {size_t(1), size_t(2), size_t(5), size_t(0)}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, batches of " << batch);
      ASSERT_EQ(sb::ExportWalletText(host, out.u16string(), sb::HostFileSystem(), {threads, batch}),
                ExportStatus::Done);
      EXPECT_EQ(ReadHostFile(out), golden);
    }
  }
  std::string text;
  // Composing in memory has to give the same text as well, with a thread count and batch size not
  // used above.
  ASSERT_EQ(sb::ComposeExportText(host, Date(2026, 12, 18), &text, {4, 3}), ExportStatus::Done);
  EXPECT_EQ(text, std::string(golden.begin(), golden.end()));
}

TEST_F(Export, DateFormatsAndTheirSeam) {
  EXPECT_EQ(sb::FormatShortDate(Date(2026, 12, 18)), u"12/18/2026");
  EXPECT_EQ(sb::FormatShortDate(Date(2026, 7, 3)), u"7/3/2026");
  EXPECT_EQ(sb::FormatLongDate(Date(2026, 12, 18)), u"Friday, December 18, 2026");
  EXPECT_EQ(sb::FormatLongDate(Date(2000, 2, 29)), u"Tuesday, February 29, 2000");
  EXPECT_EQ(sb::FormatLongDate(Date(2027, 1, 1)), u"Friday, January 1, 2027");
  EXPECT_EQ(sb::FormatLongDate(Date(1999, 12, 31)), u"Friday, December 31, 1999");

  sb::ExportTuning tuning;
  tuning.dates.shortDate = [](const sb::SystemTime&) { return std::u16string(u"short"); };
  tuning.dates.longDate = [](const sb::SystemTime& t) { return u"le " + U(std::to_string(t.day)); };
  EXPECT_EQ(sb::FormatShortDate(Date(2026, 12, 18), tuning.dates), u"short");
  std::string text;
  TestStringTable strings(kStrings);
  sb::WalletDocument doc(fs);
  MakeWallet(doc);
  ASSERT_EQ(sb::ComposeExportText(doc, Date(2026, 12, 18), &text, tuning), ExportStatus::Done);
  const std::string head = "Wallet: My Wallet\r\nle 18\r\n\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // The formats went with that export only; a formatter with nothing to
  // say leaves the date to the built-in format.
  EXPECT_EQ(sb::FormatLongDate(Date(2026, 12, 18)), u"Friday, December 18, 2026");
  tuning.dates.longDate = [](const sb::SystemTime&) { return std::u16string(); };
  EXPECT_EQ(sb::FormatLongDate(Date(2026, 12, 18), tuning.dates), u"Friday, December 18, 2026");
}

TEST(ExportHelpers, FormatText) {
  struct Case {
    std::u16string format;
    std::u16string expected;
  };
  for (const Case& c : std::vector<Case>{
           {u"%s: %s (%s)", u"a: b (7)"},
           {u"%ls has %d, %u, %ld, %lu, %i", u"a has 0, 0, 0, 0, 0"},
           {u"100%% %s", u"100% a"},
           {u"%x %s %", u"%x a %"},
           {u"no placeholders", u"no placeholders"},
       }) {
    // The table holds no arguments; they are chosen by what the format contains. "(%s)" gets two
    // texts and the number 7, which %s prints as well, "has" gets zeros of several integer types,
    // and the rest get a single text.
    if (c.format.find(u"(%s)") != std::u16string::npos)
      EXPECT_EQ(sb::FormatText(c.format, {u"a", u"b", 7}), c.expected);
    else if (c.format.find(u"has") != std::u16string::npos)
      EXPECT_EQ(sb::FormatText(c.format, {u"a", 0, 0u, int64_t(0), uint64_t(0), 0}), c.expected);
    else
      EXPECT_EQ(sb::FormatText(c.format, {u"a"}), c.expected);
  }
  // Missing arguments are empty; numbers print signed unless %u.
  EXPECT_EQ(sb::FormatText(u"[%s|%d]", {}), u"[|]");
  // -5 read as an unsigned 32-bit number is 4294967296 - 5 = 4294967291.
  EXPECT_EQ(sb::FormatText(u"%d %u", {-5, -5}), u"-5 4294967291");
}

TEST(ExportHelpers, PathsAndNames) {
  // Doubled backslashes here are C++ escapes: the path starts with two and is cut to one. A name
  // ending in a dot gets "txt" added, and an empty path stays empty.
  EXPECT_EQ(sb::AdjustExportPath(u"\\\\My Documents\\x.txt"), u"\\My Documents\\x.txt");
  EXPECT_EQ(sb::AdjustExportPath(u"\\My Documents\\x."), u"\\My Documents\\x.txt");
  EXPECT_EQ(sb::AdjustExportPath(u"\\My Documents\\x.txt"), u"\\My Documents\\x.txt");
  EXPECT_EQ(sb::AdjustExportPath(u""), u"");

  // By plain character codes "B" (66) would come before "a" (97), so this order holds only when
  // case is ignored.
  EXPECT_LT(sb::CompareNamesIgnoringCase(u"archive", u"Bank"), 0);
  EXPECT_EQ(sb::CompareNamesIgnoringCase(u"CAF\u00C9", u"caf\u00E9"), 0);
  // When one name is the beginning of the other, the shorter one sorts first.
  EXPECT_LT(sb::CompareNamesIgnoringCase(u"ab", u"ABC"), 0);
  EXPECT_GT(sb::CompareNamesIgnoringCase(u"b", u"A"), 0);
}

}  // namespace
