// The recovery copy: the destination name, an intact wallet copied byte for
// byte, the damaged fixtures of the scan, the early failures and failures of
// the storage during the scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "forms_util.h"
#include "store/bytes.h"
#include "store/clock.h"
#include "store/recovery.h"
#include "store/records.h"
#include "store/wallet_document.h"
#include "tests/native/store/mem_fs.h"

using namespace formstest;
using sb::RecoveryResult;
using sb::RecoveryStatus;

namespace {

// The year can be fixed because the copy's name takes only month, day and time: 7, 3, 14, 5, 9
// becomes 0703-140509.
sb::SystemTime LocalTime(int month, int day, int hour, int minute, int second) {
  sb::SystemTime t;
  t.year = 2026;
  t.month = static_cast<uint16_t>(month);
  t.day = static_cast<uint16_t>(day);
  t.hour = static_cast<uint16_t>(hour);
  t.minute = static_cast<uint16_t>(minute);
  t.second = static_cast<uint16_t>(second);
  return t;
}

TEST(RecoveryName, FolderNameAndLocalTime) {
  sb::SystemTime t = LocalTime(7, 3, 14, 5, 9);
  struct Case {
    std::u16string source, expected;
  };
  // Only a dot after the last separator starts an extension: `C:\a.b\plain` keeps its folder's dot
  // and gains `.wal`, while `my.old.wal` loses just its last part. Both kinds of slash separate,
  // and a bare file name stays without a folder.
  for (const Case& c : std::vector<Case>{
           {u"\\My Documents\\Home.wal", u"\\My Documents\\Home0703-140509.wal"},
           {u"/tmp/w/Home.wal", u"/tmp/w/Home0703-140509.wal"},
           {u"Home.wal", u"Home0703-140509.wal"},
           {u"Home", u"Home0703-140509.wal"},
           {u"C:\\a.b\\my.old.wal", u"C:\\a.b\\my.old0703-140509.wal"},
           {u"C:\\a.b\\plain", u"C:\\a.b\\plain0703-140509.wal"},
       })
    EXPECT_EQ(sb::RecoveryDestinationName(c.source, t), c.expected) << std::string(c.source.begin(), c.source.end());
  // Two-digit values near the top of each field, beside the zero-padded ones above.
  EXPECT_EQ(sb::RecoveryDestinationName(u"x.wal", LocalTime(12, 31, 23, 59, 58)), u"x1231-235958.wal");
}

// Where each record of a well-formed stream lies.
struct Rec {
  size_t offset;
  bool card;
  size_t size;  // record plus data
};
// Walks from the end of the header, one record at a time. A card is followed by as many data bytes
// as its length field says, while any other tag is taken for a category, which has no data. The
// walk trusts those lengths, so it is meant for an undamaged wallet; damage is applied afterwards
// at the offsets found here.
std::vector<Rec> Records(const std::vector<uint8_t>& b) {
  std::vector<Rec> out;
  size_t pos = sb::kHeaderSize;
  while (pos + sb::kRecordSize <= b.size()) {
    uint32_t tag = sb::GetU32(&b[pos]);
    bool card = tag == sb::CARD_TAG;
    size_t size = sb::kRecordSize + (card ? sb::GetU32(&b[pos + sb::crd::kDataLength]) : 0);
    out.push_back({pos, card, size});
    pos += size;
  }
  return out;
}

// Changes the length field alone and moves no data. `record` is the offset where the card's record
// starts. The tests use it both to damage a source and to state the length a mended copy should
// carry.
void SetLength(std::vector<uint8_t>* b, size_t record, uint32_t length) {
  sb::PutU32(&(*b)[record + sb::crd::kDataLength], length);
}

std::u16string Number(int n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

class Recovery : public ::testing::Test {
 protected:
  // The frozen clock is what makes the destination predictable: this time yields the stamp in
  // `kDest`, so the two must be changed together.
  void SetUp() override {
    sb::SetClockForTesting(&clock);
    clock.Set(LocalTime(7, 3, 14, 5, 9));
  }
  // The clock is a member of the fixture, so the global pointer to it is withdrawn before the
  // fixture is destroyed.
  void TearDown() override { sb::SetClockForTesting(nullptr); }

  // Two categories, then three cards: with data, without data, and a last one
  // with `lastData` (text items) so the stream ends in card data.
  std::vector<uint8_t> MakeWallet(const std::u16string& lastText = u"last card text") {
    sb::WalletDocument doc(fs);
    // Expects a new file, so a test calls `MakeWallet` once, before anything else lies at
    // `kSource`; later changes reopen the wallet instead.
    EXPECT_EQ(doc.Open(kSource, u"pw"), sb::OpenResult::Created);
    uint32_t a = doc.AddCategory(u"Alpha", 515, 0, 5);
    uint32_t b = doc.AddCategory(u"Beta", 502, 0, 61);
    // The tests below rely on this order: in `Records`, 0 and 1 are the categories, 2 is "one", 3
    // is "two" without data, and 4 is "three", which ends the file.
    AddCard(doc, a, u"one", CardData({{2401, u"example.org"}, {400, u"notes"}}));
    AddCard(doc, a, u"two", {});
    AddCard(doc, b, u"three", CardData({{2401, lastText}}));
    doc.Close();
    return fs.Bytes(kSource);
  }
  static void AddCard(sb::WalletDocument& doc, uint32_t category, const std::u16string& name,
                      const std::vector<uint8_t>& data) {
    sb::CardRecord r = sb::NewCardRecord(sb::CardDefaults());
    r.categoryId = category;
    r.cardTypeKey = 515;
    sb::SetFixedText(r.name, name);
    // `SaveCard` gets a bare pointer, so the record has to carry the matching length. A card
    // without data passes null together with length 0.
    r.dataLength = static_cast<uint32_t>(data.size());
    EXPECT_NE(doc.SaveCard(r, data.empty() ? nullptr : data.data()), 0u);
  }

  RecoveryResult Recover(const std::vector<uint8_t>& source) {
    // The previous copy has to go first. With `kDest` still taken, the recovery would pick the
    // next free name, ending in `-2`, and the checks on `kDest` would look at the old file.
    fs.files.erase(kDest);
    fs.Bytes(kSource) = source;
    return sb::RunRecovery(kSource, fs);
  }

  void ExpectCopy(const RecoveryResult& r, const std::vector<uint8_t>& expected, uint32_t categories,
                  uint32_t cards, uint32_t damaged) {
    // A failed ASSERT leaves only this helper; the calling test goes on with its next step.
    ASSERT_EQ(r.status, RecoveryStatus::Done);
    EXPECT_EQ(r.destination, kDest);
    EXPECT_EQ(r.categories, categories);
    EXPECT_EQ(r.cards, cards);
    EXPECT_EQ(r.damaged, damaged);
    ASSERT_TRUE(fs.Exists(kDest));
    // Compared as a plain truth value, so a mismatch reports the two sizes instead of the contents
    // of the buffers.
    EXPECT_TRUE(fs.Bytes(kDest) == expected) << "copy of " << fs.Bytes(kDest).size()
                                             << " bytes, expected " << expected.size();
  }

  sb::FixedClock clock{sb::SystemTime()};
  sbtest::MemFileSystem fs;
  const std::u16string kSource = u"\\Docs\\Home.wal";
  const std::u16string kDest = u"\\Docs\\Home0703-140509.wal";
};

TEST_F(Recovery, IntactWalletGivesAnEqualCopy) {
  std::vector<uint8_t> w = MakeWallet();
  // Two categories and three cards; the record indexes used by the other tests rest on this count.
  ASSERT_EQ(Records(w).size(), 5u);
  ExpectCopy(Recover(w), w, 2, 3, 0);
  EXPECT_EQ(fs.Bytes(kSource), w);  // the source is only read

  // The copy opens with the same password.
  sb::WalletDocument doc(fs);
  EXPECT_EQ(doc.Open(kDest, u"pw"), sb::OpenResult::Opened);
  EXPECT_EQ(doc.CheckPassword(u"pw"), 1);

  // An empty wallet (header only) copies too.
  std::vector<uint8_t> header(w.begin(), w.begin() + sb::kHeaderSize);
  ExpectCopy(Recover(header), header, 0, 0, 0);
}

TEST_F(Recovery, ADamagedHeaderIsMendedWhereItCanBeAndSaidWhereNot) {
  const std::vector<uint8_t> w = MakeWallet();
  // Makes a damage step that clears `n` bytes from `at`. Both are captured by value, since the
  // step runs after this call has returned.
  auto zero = [](size_t at, size_t n) {
    return [at, n](std::vector<uint8_t>* b) { std::fill(b->begin() + at, b->begin() + at + n, 0); };
  };
  // `repairs` is compared as a whole mask, so a repair reported without need fails as well as a
  // missing one. `lost` marks damage that cannot be undone: a cleared salt and check can't be
  // worked out again from the rest of the file.
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> damage;
    uint32_t repairs;
    bool lost;
  } cases[] = {
      {"the banner", zero(0, 20), sb::kRepairedBanner, false},
      {"the signatures and the password flag", [](std::vector<uint8_t>* b) {
         sb::PutU32(&(*b)[sb::hdr::kMagic1], 0);
         sb::PutU32(&(*b)[sb::hdr::kMagic2], 0);
         sb::PutU32(&(*b)[sb::hdr::kPasswordSet], 0);
       }, sb::kRepairedSignatures | sb::kRepairedPasswordFlag, false},
      {"a counter below the ids", [](std::vector<uint8_t>* b) { sb::PutU32(&(*b)[sb::hdr::kIdCounter], 5); },
       sb::kRepairedIdCounter, false},
      {"the last sector: salt, check and signature", zero(512, sb::kHeaderSize - 512), sb::kRepairedSignatures,
       true},
  };
  for (const auto& c : cases) {
    // Each case starts from the intact wallet, so damage does not add up.
    std::vector<uint8_t> damaged = w;
    c.damage(&damaged);
    const RecoveryResult r = Recover(damaged);
    ASSERT_EQ(r.status, RecoveryStatus::Done) << c.what;
    EXPECT_EQ(r.headerRepairs, c.repairs) << c.what;
    EXPECT_EQ(r.passwordCheckLost, c.lost) << c.what;
    // Mended, the copy opens with the wallet's own password.
    sb::WalletDocument copy(fs);
    // Opening and checking the password are separate steps here, so the copy whose check is lost
    // can be shown to open and still not confirm "pw".
    ASSERT_EQ(copy.OpenReadOnly(kDest, u""), sb::OpenResult::Opened) << c.what;
    EXPECT_EQ(copy.CheckPassword(u"pw"), c.lost ? 0 : 1) << c.what;
    // The mended counter may end up above the original one but not below it.
    if (!c.lost) EXPECT_GE(copy.Header().idCounter, sb::GetU32(&w[sb::hdr::kIdCounter])) << c.what;
  }
}

TEST_F(Recovery, DamagedFixtures) {
  const std::vector<uint8_t> w = MakeWallet();
  const std::vector<Rec> rec = Records(w);
  const Rec &catA = rec[0], &catB = rec[1], &one = rec[2], &three = rec[4];
  const uint32_t oneLength = static_cast<uint32_t>(one.size - sb::kRecordSize);
  // The wallet with one whole record and its data taken out: what the copy should be when that
  // record is dropped.
  auto without = [&](const Rec& r) {
    std::vector<uint8_t> b = w;
    b.erase(b.begin() + r.offset, b.begin() + r.offset + r.size);
    return b;
  };

  {
    SCOPED_TRACE("a wrong dataLength is measured again and counted once");
    // Too short, seven bytes past the real end, and the largest value the field holds. In each
    // case the copy equals the undamaged wallet, because the length is taken from where the next
    // tag lies.
    for (uint32_t wrong : {0u, oneLength + 7, 0xFFFFFFFFu}) {
      std::vector<uint8_t> d = w;
      SetLength(&d, one.offset, wrong);
      ExpectCopy(Recover(d), w, 2, 3, 1);
    }
  }
  {
    SCOPED_TRACE("stray bytes after a card become part of its data");
    std::vector<uint8_t> d = w;
    // The five bytes stand between the data of "one" and the tag of "two". The copy keeps them and
    // "one" grows to `oneLength + 5`, which counts as one damaged record.
    d.insert(d.begin() + one.offset + one.size, {'x', 'y', 'z', 0, 1});
    std::vector<uint8_t> expected = d;
    SetLength(&expected, one.offset, oneLength + 5);
    ExpectCopy(Recover(d), expected, 2, 3, 1);
  }
  {
    SCOPED_TRACE("stray bytes after a category drop it");
    std::vector<uint8_t> d = w;
    // A category has no length field to stretch, so three extra bytes before the next tag make it
    // invalid. It goes together with the stray bytes, while the cards filed under it are still
    // copied.
    d.insert(d.begin() + catA.offset + catA.size, {'x', 'y', 'z'});
    ExpectCopy(Recover(d), without(catA), 1, 3, 1);
  }
  {
    SCOPED_TRACE("a category cut short is dropped");
    std::vector<uint8_t> d = w;
    // Ten bytes vanish from inside the record, so the next tag comes too early. What is left of
    // the category is not copied, and the records after it stay whole.
    d.erase(d.begin() + catB.offset + 200, d.begin() + catB.offset + 210);
    ExpectCopy(Recover(d), without(catB), 1, 3, 1);
  }
  {
    SCOPED_TRACE("garbage before the first tag is skipped");
    std::vector<uint8_t> d = w;
    // No record has begun yet, so these 17 bytes belong to nothing: they are left out and the
    // damage count stays 0.
    d.insert(d.begin() + sb::kHeaderSize, 17, 0x5A);
    ExpectCopy(Recover(d), w, 2, 3, 0);
  }
  {
    SCOPED_TRACE("a tag in the last 4 bytes is not examined");
    std::vector<uint8_t> d = w;
    // The four bytes go to "three" as data, so its length rises by 4 and the count of categories
    // stays at 2.
    for (uint8_t b : {0x40, 0x4F, 0x4F, 0x40}) d.push_back(b);
    std::vector<uint8_t> expected = d;
    SetLength(&expected, three.offset, static_cast<uint32_t>(three.size - sb::kRecordSize + 4));
    ExpectCopy(Recover(d), expected, 2, 3, 1);
  }
  {
    SCOPED_TRACE("a card cut short at the end keeps what is left");
    // Six data bytes are gone but the 252-byte record is whole, so the card stays with its length
    // lowered by 6.
    std::vector<uint8_t> d(w.begin(), w.end() - 6);
    std::vector<uint8_t> expected = d;
    SetLength(&expected, three.offset, static_cast<uint32_t>(three.size - sb::kRecordSize - 6));
    ExpectCopy(Recover(d), expected, 2, 3, 1);
  }
  {
    SCOPED_TRACE("a card record without its 252 bytes is dropped");
    // Only 100 bytes of the last record remain. It is counted as damaged, and the copy ends where
    // that record began.
    std::vector<uint8_t> d(w.begin(), w.begin() + three.offset + 100);
    ExpectCopy(Recover(d), std::vector<uint8_t>(w.begin(), w.begin() + three.offset), 2, 2, 1);
  }
}

TEST_F(Recovery, TagInsideCardDataCutsTheCard) {
  // Field text U+F426 U+26F4 is stored as the bytes 26 F4 F4 26: the card tag.
  std::u16string text = u"ab";
  text += u'\xF426';
  text += u'\x26F4';
  // 200 letters are 400 bytes, enough to fill a false 252-byte record after the tag and leave some
  // data behind it.
  text += std::u16string(200, u'q');
  const std::vector<uint8_t> w = MakeWallet(text);
  const Rec three = Records(w)[4];
  // The search starts behind the record, past the card's real tag, and moves byte by byte because
  // the text need not be aligned.
  size_t tag = three.offset + sb::kRecordSize;
  while (sb::GetU32(&w[tag]) != sb::CARD_TAG) ++tag;
  ASSERT_LT(tag, w.size());
  ASSERT_GE(w.size() - tag, sb::kRecordSize);  // the false record is long enough to be kept

  std::vector<uint8_t> expected = w;
  // No byte is moved or dropped: the real card now ends at the false tag, and the false card owns
  // what follows its own 252 bytes.
  SetLength(&expected, three.offset, static_cast<uint32_t>(tag - three.offset - sb::kRecordSize));
  SetLength(&expected, tag, static_cast<uint32_t>(w.size() - tag - sb::kRecordSize));
  // The false card's "id" is text bytes too: the copy's counter rises to it.
  sb::PutU32(&expected[sb::hdr::kIdCounter], sb::GetU32(&w[tag + 4]));
  // Damaged: the real card (its length changed) and the false one (its
  // "length" is text bytes).
  ExpectCopy(Recover(w), expected, 2, 4, 2);
}

TEST_F(Recovery, LargeCardsAcrossBuffersAndShortReads) {
  const std::vector<uint8_t> w = MakeWallet(std::u16string(400000, u'L'));  // 800 KB of data
  ExpectCopy(Recover(w), w, 2, 3, 0);
  // Reads now return at most 1,000 bytes each, so a short read must not be taken for the end of
  // the file.
  fs.faults.maxReadChunk = 1000;
  ExpectCopy(Recover(w), w, 2, 3, 0);
}

TEST_F(Recovery, ManyRecordsAcrossBuffers) {
  // Records lying across the edges of the read buffer, intact and with every
  // 50th card's length wrong.
  MakeWallet();
  {
    sb::WalletDocument doc(fs);
    ASSERT_EQ(doc.Open(kSource, u"pw"), sb::OpenResult::Opened);
    uint32_t c = doc.AddCategory(u"Many", 515, 0, 5);
    // The texts run from 300 to 799 characters and no two are equally long (card 0 has 300, card
    // 72 has 300 + 504 % 500 = 304), so records meet the buffer edges at varied places.
    for (int i = 0; i < 400; ++i)
      AddCard(doc, c, U("card " + std::to_string(i)),
              CardData({{516, std::u16string(static_cast<size_t>(300 + i * 7 % 500), u'm')}}));
  }
  const std::vector<uint8_t> w = fs.Bytes(kSource);
  ASSERT_GT(w.size(), 2 * 256 * 1024u);  // more than two read buffers
  ExpectCopy(Recover(w), w, 3, 403, 0);
  std::vector<uint8_t> d = w;
  const std::vector<Rec> rec = Records(w);
  uint32_t wrong = 0;
  // Index 5 is the category "Many" and its cards start at 6, so this hits 6, 56 and so on up to
  // 356: eight cards of the 406 records.
  for (size_t i = 6; i < rec.size(); i += 50, ++wrong) {
    ASSERT_TRUE(rec[i].card);
    SetLength(&d, rec[i].offset, 1);
  }
  ExpectCopy(Recover(d), w, 3, 403, wrong);
}

TEST_F(Recovery, EarlyFailures) {
  const std::vector<uint8_t> w = MakeWallet();
  {
    SCOPED_TRACE("no source");
    RecoveryResult r = sb::RunRecovery(u"\\Docs\\None.wal", fs);
    EXPECT_EQ(r.status, RecoveryStatus::SourceFailed);
    EXPECT_FALSE(fs.Exists(u"\\Docs\\None0703-140509.wal"));
  }
  {
    SCOPED_TRACE("a file shorter than 844 bytes leaves no destination");
    // Empty, tiny, and one byte short of a header.
    for (size_t n : {size_t(0), size_t(10), sb::kHeaderSize - 1}) {
      RecoveryResult r = Recover(std::vector<uint8_t>(w.begin(), w.begin() + n));
      EXPECT_EQ(r.status, RecoveryStatus::HeaderFailed);
      EXPECT_FALSE(fs.Exists(kDest));
    }
  }
  {
    SCOPED_TRACE("every name the copy may take is taken");
    fs.Bytes(kSource) = w;
    fs.files.erase(kDest);
    fs.Open(kDest, sb::OpenMode::kCreateNew)->WriteAt(0, "x", 1);
    // With `kDest` itself these are all 100 names, the plain one and `-2` to `-100`, so the
    // recovery must give up. The single byte in `kDest` shows afterwards that it was not
    // overwritten.
    for (int n = 2; n <= 100; ++n) fs.Open(u"\\Docs\\Home0703-140509-" + Number(n) + u".wal", sb::OpenMode::kCreateNew);
    EXPECT_EQ(sb::RunRecovery(kSource, fs).status, RecoveryStatus::DestinationFailed);
    EXPECT_EQ(fs.Bytes(kDest), std::vector<uint8_t>{'x'});
  }
}

TEST_F(Recovery, StorageFailuresAreNeverReportedAsDone) {
  const std::vector<uint8_t> w = MakeWallet();
  struct Case {
    const char* what;
    // -1 switches a fault off. Otherwise it is the number of writes that succeed before writes, or
    // reads, begin to fail: the header is the first write, so 0 stops the header and 1 lets it
    // through and stops what follows.
    long failWritesAfter, failReadsAfterWrites;
    RecoveryStatus status;
  };
  for (const Case& c : std::vector<Case>{
           {"the header write fails", 0, -1, RecoveryStatus::HeaderFailed},
           {"a write of the records fails", 1, -1, RecoveryStatus::WriteFailed},
           {"a read fails during the scan", -1, 1, RecoveryStatus::ReadFailed},
       }) {
    fs.Bytes(kSource) = w;
    fs.files.erase(kDest);
    // The count still holds the writes of earlier cases and of `MakeWallet`, which would set off
    // the fault too soon.
    fs.faults.writes = 0;
    fs.faults.failWritesAfter = c.failWritesAfter;
    fs.faults.failReadsAfterWrites = c.failReadsAfterWrites;
    RecoveryResult r = sb::RunRecovery(kSource, fs);
    EXPECT_EQ(r.status, c.status) << c.what;
    // A copy begun and then abandoned is removed, so no partial file is left that could pass for a
    // finished one.
    EXPECT_FALSE(fs.Exists(kDest)) << c.what;
    EXPECT_EQ(fs.Bytes(kSource), w) << c.what;
  }
}

TEST_F(Recovery, HostFiles) {
  // The real file layer: the copy lands beside the source; a second copy
  // within the same second never replaces the first.
  TempDir dir;
  std::vector<uint8_t> w = MakeWallet();
  std::u16string source = dir.File("Home.wal");
  {
    // The block closes the file before the recovery opens it.
    std::unique_ptr<sb::File> f = sb::HostFileSystem().Open(source, sb::OpenMode::kCreateAlways);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->WriteAt(0, w.data(), w.size()), static_cast<int64_t>(w.size()));
  }
  RecoveryResult r = sb::RunRecovery(source);
  ASSERT_EQ(r.status, RecoveryStatus::Done);
  EXPECT_EQ(r.destination, dir.File("Home0703-140509.wal"));
  EXPECT_EQ(r.cards, 3u);
  EXPECT_EQ(ReadHostFile(dir.Path("Home0703-140509.wal")), w);
  {
    // Replaces the first copy's content with a marker, so that overwriting it with another copy
    // would show.
    std::unique_ptr<sb::File> f = sb::HostFileSystem().Open(dir.File("Home0703-140509.wal"), sb::OpenMode::kCreateAlways);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->WriteAt(0, "mine", 4), 4);
  }
  // The next free name instead, twice over.
  for (const char* next : {"Home0703-140509-2.wal", "Home0703-140509-3.wal"}) {
    // The clock stands still, so each run wants the same name again and has to move on to the next
    // number.
    r = sb::RunRecovery(source);
    ASSERT_EQ(r.status, RecoveryStatus::Done);
    EXPECT_EQ(r.destination, dir.File(next));
    EXPECT_EQ(ReadHostFile(dir.Path(next)), w);
  }
  EXPECT_EQ(ReadHostFile(dir.Path("Home0703-140509.wal")), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
  EXPECT_EQ(sb::RunRecovery(dir.File("none.wal")).status, RecoveryStatus::SourceFailed);
}

TEST_F(Recovery, NeverCrashesOnNoise) {
  // Every truncation and a flipped byte at each record offset: a clean result,
  // and a copy no larger than header plus source.
  const std::vector<uint8_t> w = MakeWallet();
  // Starts at a full header, since anything shorter fails earlier. The odd step makes the cuts
  // fall at every alignment.
  for (size_t n = sb::kHeaderSize; n <= w.size(); n += 7) {
    RecoveryResult r = Recover(std::vector<uint8_t>(w.begin(), w.begin() + n));
    ASSERT_EQ(r.status, RecoveryStatus::Done);
    EXPECT_LE(fs.Bytes(kDest).size(), n);
  }
  // One byte is changed per pass, at every third position after the header, so tags, fields and
  // card data are all reached.
  for (size_t i = sb::kHeaderSize; i < w.size(); i += 3) {
    std::vector<uint8_t> d = w;
    // XOR with a value other than zero always changes the byte.
    d[i] ^= 0x5A;
    RecoveryResult r = Recover(d);
    ASSERT_EQ(r.status, RecoveryStatus::Done);
    EXPECT_LE(fs.Bytes(kDest).size(), d.size());
  }
}

}  // namespace
