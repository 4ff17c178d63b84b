/*
 * Builds test wallets in memory through the store's own calls and turns a wallet file back into
 * comparable bytes. MakeFixture creates a document, fills it according to the fixture's name,
 * closes it and keeps the file's bytes with the ids that operations work on. Snapshot goes the
 * other way: it opens a file, tries the passwords and gathers settings and decrypted records into
 * one blob. Comparing blobs works because DataBytes gives repeatable card data and ClockScope a
 * fixed time.
 */
#include "tests/native/reliability/wallet_fixtures.h"

#include <set>

#include "store/bytes.h"
#include "store/records.h"

namespace sbtest {

const std::u16string kWalletPath = u"/w/test.wal";
const std::u16string kOldPassword = u"Old-secret 1";
const std::u16string kNewPassword = u"new Secret 2";

sb::SystemTime FixedNow() {
  sb::SystemTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 18;
  // Friday, counted from Sunday as 0, which fits 18 December 2026; change it together with the
  // date.
  t.dayOfWeek = 5;
  t.hour = 9;
  t.minute = 30;
  return t;
}

ClockScope::ClockScope() : clock_(FixedNow()) { sb::SetClockForTesting(&clock_); }
// Leaves no test clock instead of restoring an earlier one, so scopes must not be nested: when an
// inner one ends, the outer one's clock is gone too.
ClockScope::~ClockScope() { sb::SetClockForTesting(nullptr); }

std::vector<uint8_t> DataBytes(uint32_t length, uint32_t seed) {
  std::vector<uint8_t> d(length);
  uint32_t x = seed * 2654435761u + 12345u;
  for (uint32_t i = 0; i < length; ++i) {
    x = x * 1103515245u + 12345u;
    // The low bits of such a generator repeat in short cycles, so a byte is taken from bits 16 to
    // 23. With seed 0 the first byte is 220.
    d[i] = static_cast<uint8_t>(x >> 16);
  }
  return d;
}

namespace {

uint32_t AddCard(sb::WalletDocument& doc, uint32_t category, const std::u16string& name, uint32_t length,
                 uint32_t seed) {
  sb::CardRecord r = sb::NewCardRecord(doc.Header().cardDefaults);
  r.categoryId = category;
  r.cardTypeKey = 1;
  r.icon = seed % 100;
  sb::SetFixedText(r.name, name);
  r.dataLength = length;
  const std::vector<uint8_t> data = DataBytes(length, seed);
  // data() of an empty vector need not be null, so a card without data passes null explicitly.
  return doc.SaveCard(r, length ? data.data() : nullptr);
}

}  // namespace

Fixture MakeFixture(const std::string& name) {
  ClockScope clock;
  SimFileSystem fs;
  Fixture f;
  f.name = name;
  {
    sb::WalletDocument doc(fs);
    if (doc.Open(kWalletPath, kOldPassword) != sb::OpenResult::Created) return f;
    // A name that matches no branch, such as "empty", gives a wallet without records.
    if (name == "one-record") {
      f.plainCategory = doc.AddCategory(u"Only", 1, 0, 3);
    } else if (name == "chunk-edges") {
      f.plainCategory = doc.AddCategory(u"Plain", 1, 0, 3);
      f.protectedCategory = doc.AddCategory(u"Locked", 2, 1, 4);
      // The first card ends 126 bytes before 4096, so the target's record
      // straddles 4096; the target's data runs past 8192.
      const uint64_t firstStart = sb::kHeaderSize + 2 * sb::kRecordSize;
      // Header, two category records and this card's own record come off the length, so its data
      // ends at 3970. Another record added before it would shift that edge.
      const uint32_t firstLen = static_cast<uint32_t>(4096 - 126 - firstStart - sb::kRecordSize);
      f.protectedCard = AddCard(doc, f.protectedCategory, u"Before", firstLen, 1);
      // The data starts one record after 3970 and ends at 8492, which is 300 bytes past 8192.
      const uint32_t targetLen = 8192 + 300 - (4096 - 126 + sb::kRecordSize);
      f.target = AddCard(doc, f.plainCategory, u"Target", targetLen, 2);
      AddCard(doc, f.protectedCategory, u"After one", 0, 3);
      AddCard(doc, f.plainCategory, u"After two", 700, 4);
      AddCard(doc, f.protectedCategory, u"After three", 4000, 5);
    } else if (name == "small") {
      f.plainCategory = doc.AddCategory(u"Plain", 1, 0, 3);
      f.protectedCategory = doc.AddCategory(u"Locked", 2, 1, 4);
      f.target = AddCard(doc, f.plainCategory, u"Target", 300, 30);
      f.protectedCard = AddCard(doc, f.protectedCategory, u"Secret", 200, 31);
      AddCard(doc, f.plainCategory, u"Empty", 0, 32);
      AddCard(doc, f.plainCategory, u"Last", 64, 33);
    } else if (name == "long-tail") {
      f.plainCategory = doc.AddCategory(u"Plain", 1, 0, 3);
      f.target = AddCard(doc, f.plainCategory, u"Target", 3000, 10);
      f.protectedCategory = doc.AddCategory(u"Locked", 2, 1, 4);
      // Every third card, from i = 0, is plain and the others are protected. Lengths grow from
      // 8000 to 10231, which puts 218772 bytes of card data behind the target.
      for (uint32_t i = 0; i < 24; ++i) {
        const uint32_t id = AddCard(doc, i % 3 ? f.protectedCategory : f.plainCategory, u"Tail card",
                                    8000 + 97 * i, 20 + i);
        if (i == 1) f.protectedCard = id;
      }
    }
    doc.Close();
  }
  fs.SyncAll();
  f.bytes = *fs.Bytes(kWalletPath);
  return f;
}

std::vector<Fixture> AllFixtures() {
  return {MakeFixture("empty"), MakeFixture("one-record"), MakeFixture("chunk-edges"), MakeFixture("long-tail")};
}

// Opening can settle a leftover journal, so this may change the files it looks at; inspect them
// first if their state matters.
WalletState Snapshot(sb::FileSystem& fs, const std::u16string& path,
                     const std::vector<std::u16string>& passwords) {
  WalletState s;
  sb::WalletDocument doc(fs);
  const sb::OpenResult r = doc.Open(path, std::u16string());
  if (r != sb::OpenResult::Opened && r != sb::OpenResult::PasswordRequired) {
    s.problem = "Open gave " + std::to_string(static_cast<int>(r));
    return s;
  }
  s.opened = true;
  for (size_t i = 0; i < passwords.size(); ++i) {
    if (doc.CheckPassword(passwords[i])) {
      s.password = static_cast<int>(i);
      break;
    }
  }
  if (s.password < 0) {
    s.problem = "no password opens it";
    return s;
  }
  const sb::WalletHeader& h = doc.Header();
  std::vector<uint8_t>& b = s.blob;
  auto put32 = [&](uint32_t v) {
    uint8_t x[4];
    sb::PutU32(x, v);
    b.insert(b.end(), x, x + 4);
  };
  put32(h.idCounter);
  uint8_t sec[sb::kSecuritySize], def[sb::kCardDefaultsSize], forms[sb::kCustomFormsSize];
  sb::EncodeSecuritySettings(h.security, sec);
  sb::EncodeCardDefaults(h.cardDefaults, def);
  sb::EncodeCustomFormsSettings(h.customForms, forms);
  b.insert(b.end(), sec, sec + sizeof sec);
  b.insert(b.end(), def, def + sizeof def);
  b.insert(b.end(), forms, forms + sizeof forms);

  // Whole records, every byte of them.
  std::vector<sb::StreamRecord> records;
  doc.VisitRecords([&](const sb::StreamRecord& r) {
    records.push_back(r);
    return true;
  });
  s.records = static_cast<uint32_t>(records.size());
  std::set<uint32_t> ids;
  uint8_t bytes[sb::kRecordSize];
  uint64_t walked = sb::kHeaderSize;
  for (const sb::StreamRecord& rec : records) {
    const uint32_t id = rec.isCard ? rec.card.id : rec.category.id;
    // Cards and categories draw on one set of ids, so a card that shares an id with a category is
    // reported too.
    if (!ids.insert(id).second) s.problem = "id " + std::to_string(id) + " used twice";
    if (id > h.idCounter) s.problem = "id " + std::to_string(id) + " above the counter";
    if (rec.isCard) {
      sb::EncodeCardRecord(rec.card, bytes);
      b.insert(b.end(), bytes, bytes + sizeof bytes);
      sb::SecureBytes data;
      uint32_t length = 0;
      if (!doc.ReadCard(rec.card.id, nullptr, &data, &length) || length != rec.card.dataLength) {
        s.problem = "card " + std::to_string(id) + " unreadable";
      }
      put32(length);
      b.insert(b.end(), data.begin(), data.end());
      walked += sb::kRecordSize + rec.card.dataLength;
    } else {
      sb::EncodeCategoryRecord(rec.category, bytes);
      b.insert(b.end(), bytes, bytes + sizeof bytes);
      walked += sb::kRecordSize;
    }
  }
  doc.Close();
  // Bytes after the last walkable record would hide every later append.
  std::unique_ptr<sb::File> f = fs.Open(path, sb::OpenMode::kReadShared);
  // walked is the header plus one record per item plus each card's data, so a sound file has
  // exactly that size.
  if (!f || f->Size() != static_cast<int64_t>(walked)) s.problem = "bytes after the last record";
  return s;
}

}  // namespace sbtest
