/*
 * Drives the wallet, forms, clipboard, recovery and journal code with arbitrary bytes on a
 * simulated file system, under a fixed clock where time matters. Most results are dropped, since a
 * crash or a sanitizer report is the failure looked for; the journal target also traps on broken
 * rules about the wallet file. Targets that end up with a readable wallet pass it to one shared
 * walk that calls the reading side of the document. The journal target starts from sample wallets
 * that are built once and then reused.
 */
#include "tests/fuzz/fuzz_targets.h"

#include <algorithm>
#include <vector>

#include "store/card_clipboard.h"
#include "store/card_search.h"
#include "store/custom_forms.h"
#include "store/export_text.h"
#include "store/field_buffer.h"
#include "store/journal.h"
#include "store/records.h"
#include "store/recovery.h"
#include "store/wallet_document.h"
#include "tests/native/reliability/sim_fs.h"

namespace sbfuzz {
namespace {

const std::u16string kPath = u"/w/fuzz.wal";
const std::u16string kPassword = u"Old-secret 1";

// The fixed time keeps runs reproducible (the recovery copy's name, stamps).
class FuzzClock : public sb::Clock {
 public:
  sb::SystemTime UtcNow() override { return Now(); }
  sb::SystemTime LocalNow() override { return Now(); }

 private:
  static sb::SystemTime Now() {
    sb::SystemTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 18;
    t.hour = 9;
    return t;
  }
};

// The clock is static because its address is handed over and must stay valid after this function
// returns.
void UseFixedClock() {
  static FuzzClock clock;
  sb::SetClockForTesting(&clock);
}

// Calls the document's reading functions and ignores their answers, so it can run on a damaged or
// still locked wallet. A card that cannot be read is skipped and the walk goes on.
void ReadEverything(sb::WalletDocument& doc) {
  sb::RecordList records;
  doc.ListRecords(&records);
  // The search reads every card's data as 16-bit texts, whatever it holds.
  sb::CardSearch search;
  // The keys are a space, a plain letter, and a text mixing upper and lower case with accented
  // letters. FindNext then carries on from the last of them.
  for (const char16_t* key : {u" ", u"a", u"\u00e9T\u00c9"}) search.SearchCards(key, doc);
  search.FindNext();
  uint32_t cats = 0, cards = 0;
  doc.CountRecords(&cats, &cards);
  sb::SecuritySettings sec;
  sb::CardDefaults def;
  sb::CustomFormsSettings forms;
  doc.GetSettings(&sec, &def, &forms);
  std::vector<sb::CategoryRecord> categories;
  doc.ListCategories(&categories);
  for (const sb::CategoryRecord& c : categories) {
    std::vector<sb::CardRecord> list;
    std::vector<uint32_t> ids;
    doc.ListCards(c.id, &list);
    doc.ListCardIds(c.id, &ids);
    doc.CountCards(c.id);
    doc.IsProtected(c.id);
  }
  for (const sb::ListedRecord& r : records) {
    if (!r.isCard) continue;
    sb::CardRecord rec;
    sb::SecureBytes data;
    uint32_t length = 0;
    if (!doc.ReadCard(r.id, &rec, &data, &length)) continue;
    sb::FieldBuffer fields;
    fields.AttachForReading(data.data(), length);
    const uint8_t* value = nullptr;
    uint32_t n = 0;
    fields.Find(sb::ITEM_PICTURE, &value, &n);
    fields.TextOf(sb::ITEM_NOTES);
    fields.TextOf(sb::ITEM_PICTURE_NAME);
    fields.IntegerOf(sb::ITEM_PICTURE_FORMAT);
    sb::CardTypeView view;
    // A damaged record can name a type that does not exist, so field lines are made only when the
    // type resolves.
    if (sb::ResolveCardType(rec.cardTypeKey, &view)) sb::CardFieldLines(view, data.data(), length);
    std::u16string text;
    sb::CardClipboardText(rec, data.data(), length, &text);
  }
}

// A small wallet, the same removal on it cut by a power cut (the torn
// wallet and its journal), done whole, and another wallet; made once.
struct JournalBase {
  std::vector<uint8_t> before, torn, after, other, journal;
};

// Makes a wallet with three cards of 5000, 5700 and 6400 bytes, filled with the values 1, 2 and 3.
// The middle card goes into the protected category and the other two into the plain one. The bytes
// are copied after Close, before the file system holding them is destroyed.
std::vector<uint8_t> SmallWallet(const std::u16string& name) {
  sbtest::SimFileSystem fs;
  sb::WalletDocument doc(fs);
  doc.Open(kPath, kPassword);
  const uint32_t cat = doc.AddCategory(name, 1, 0, 1);
  const uint32_t safe = doc.AddCategory(u"Safe", 1, 1, 2);
  for (uint32_t i = 0; i < 3; ++i) {
    sb::CardRecord r = sb::NewCardRecord(sb::CardDefaults());
    r.categoryId = i == 1 ? safe : cat;
    r.cardTypeKey = 1;
    std::vector<uint8_t> data(5000 + 700 * i, static_cast<uint8_t>(i + 1));
    r.dataLength = static_cast<uint32_t>(data.size());
    doc.SaveCard(r, data.data());
  }
  doc.Close();
  return *fs.Bytes(kPath);
}

const JournalBase& Base() {
  static const JournalBase base = [] {
    UseFixedClock();
    JournalBase b;
    b.before = SmallWallet(u"Mine");
    b.other = SmallWallet(u"Other");
    sbtest::SimFileSystem fs;
    // Both passes delete the same card from the same starting bytes. Pass 0 completes and gives
    // the wallet after the removal; pass 1 loses power on the way and gives the torn wallet and
    // its journal.
    for (int cut = 0; cut < 2; ++cut) {
      // Clears what the first pass left, so that the second starts with the wallet alone.
      fs.files.clear();
      fs.Put(kPath, b.before);
      {
        sb::WalletDocument doc(fs);
        doc.Open(kPath, std::u16string());
        sb::RecordList records;
        doc.ListRecords(&records);
        uint32_t first = 0;
        for (const sb::ListedRecord& s : records) {
          if (s.isCard && first == 0) first = s.id;
        }
        // Armed after the open and the listing, so their file operations do not use up the count
        // and the cut falls in the removal.
        if (cut) fs.Arm(sbtest::FaultKind::PowerCut, 6, 2);
        doc.DeleteRecord(first, sb::CARD_TAG);
      }
      if (cut) {
        fs.Reboot();
        b.torn = *fs.Bytes(kPath);
        if (const std::vector<uint8_t>* j = fs.Bytes(sb::JournalPath(kPath))) b.journal = *j;
      } else {
        b.after = *fs.Bytes(kPath);
      }
    }
    return b;
  }();
  return base;
}

}  // namespace

void FuzzJournal(const uint8_t* data, size_t size) {
  const JournalBase& base = Base();
  UseFixedClock();
  if (size < 3) return;
  const std::vector<uint8_t>* wallets[] = {&base.before, &base.torn, &base.after, &base.other};
  const std::vector<uint8_t>& wallet = *wallets[data[0] & 3];
  std::vector<uint8_t> journal;
  if (data[0] & 4) {
    journal.assign(data + 3, data + size);
  } else {
    journal = base.journal;
    // The offset runs from 0 to the journal's length inclusive, so the bytes may also be appended.
    // With a 100-byte journal and offset bytes 44 and 1, 300 % 101 gives 98; five bytes written
    // there grow the journal to 103.
    const size_t at = (data[1] | (static_cast<size_t>(data[2]) << 8)) % (journal.size() + 1);
    if (journal.size() < at + size - 3) journal.resize(at + size - 3);
    std::copy(data + 3, data + size, journal.begin() + static_cast<std::ptrdiff_t>(at));
  }
  sbtest::SimFileSystem fs;
  fs.Put(kPath, wallet);
  fs.Put(sb::JournalPath(kPath), journal);
  sb::WalletDocument doc(fs);
  const sb::OpenResult r = doc.Open(kPath, std::u16string());
  const sb::JournalOutcome outcome = doc.LastJournalOutcome();
  if (r == sb::OpenResult::Opened) ReadEverything(doc);
  doc.Close();
  const std::vector<uint8_t>* now = fs.Bytes(kPath);
  // Only a journal that was applied may change the wallet; a refused open
  // leaves it as it was, and nothing is ever lost.
  if (outcome != sb::JournalOutcome::RolledBack && (!now || *now != wallet)) __builtin_trap();
  // These four are the permitted answers. Created, for one, traps: the wallet file exists, so a
  // new one must not take its place.
  if (r != sb::OpenResult::Opened && r != sb::OpenResult::PasswordRequired && r != sb::OpenResult::CannotOpenFile &&
      r != sb::OpenResult::NotAWallet) {
    __builtin_trap();
  }
  if (outcome == sb::JournalOutcome::KeptAside && !fs.Exists(sb::JournalPath(kPath) + u"-kept")) __builtin_trap();
}

void FuzzWallet(const uint8_t* data, size_t size) {
  UseFixedClock();
  sbtest::SimFileSystem fs;
  fs.Put(kPath, std::vector<uint8_t>(data, data + size));
  sb::WalletDocument doc(fs);
  const sb::OpenResult r = doc.Open(kPath, std::u16string());
  if (r != sb::OpenResult::Opened && r != sb::OpenResult::PasswordRequired) return;
  // The answer is ignored: if the password does not fit, the walk and the changes below still run
  // on the wallet as it is.
  doc.CheckPassword(kPassword);
  ReadEverything(doc);
  // A few changes on whatever was found; they must keep to the file's bounds.
  sb::RecordList records;
  doc.ListRecords(&records);
  uint32_t category = 0, card = 0;
  // Takes the first category and the first card in list order. They need not belong together, so
  // the save below may move the card to another category.
  for (const sb::ListedRecord& s : records) {
    if (!s.isCard && category == 0) category = s.id;
    if (s.isCard && card == 0) card = s.id;
  }
  if (card) {
    sb::CardRecord rec;
    sb::SecureBytes bytes;
    uint32_t length = 0;
    if (doc.ReadCard(card, &rec, &bytes, &length) && category) {
      rec.categoryId = category;
      // A type key of 0 is replaced by 1 before saving; other keys, even unknown ones, stay as
      // they were read.
      rec.cardTypeKey = rec.cardTypeKey ? rec.cardTypeKey : 1;
      rec.dataLength = length;
      sb::SetFixedText(rec.name, u"fuzzed");
      doc.SaveCard(rec, length ? bytes.data() : nullptr);
    }
    // Tried even when the card could not be read or saved, so removal also meets damaged cards.
    doc.DeleteRecord(card, sb::CARD_TAG);
  }
  if (category) doc.SetProtection(category, 1);
  doc.AddCategory(u"Added", 1, 0, 1);
  ReadEverything(doc);
}

void FuzzForms(const uint8_t* data, size_t size) {
  std::vector<sb::CustomCardType> forms;
  sb::FormsLoadStatus status;
  sb::ParseCustomForms(data, size, &forms, &status);
  sb::DescribeFormsStatus(status);
  for (const sb::CustomCardType& f : forms) sb::ViewOfCustomCardType(f);

  sbtest::SimFileSystem fs;
  fs.Put(u"/p/forms.ccd", std::vector<uint8_t>(data, data + size));
  // Loading from a file fills the program-wide list of forms, which the index and key lookups
  // below use; the parse above filled just a local list.
  sb::LoadCustomForms(fs, u"/p/forms.ccd", &status);
  for (uint32_t i = 0; i < sb::CustomFormCount(); ++i) {
    const sb::CustomCardType* f = sb::CustomFormByIndex(i);
    if (f) {
      sb::CardTypeView view;
      sb::ResolveCardType(f->key, &view);
      sb::CustomFormByKey(f->key);
    }
  }
  // The list outlives this call, so it is emptied to keep one input's forms from reaching the
  // next.
  sb::UnloadCustomForms();
}

void FuzzClipboard(const uint8_t* data, size_t size) {
  UseFixedClock();
  sb::CardRecord record;
  sb::SecureBytes cardData;
  if (sb::DecodeClipboardBlock(data, size, &record, &cardData) == sb::BlockStatus::Ok) {
    std::u16string text;
    sb::CardClipboardText(record, cardData.data(), static_cast<uint32_t>(cardData.size()), &text);
  }
  sbtest::SimFileSystem fs;
  sb::WalletDocument doc(fs);
  if (doc.Open(kPath, kPassword) != sb::OpenResult::Created) return;
  const uint32_t plain = doc.AddCategory(u"Plain", 1, 0, 1);
  const uint32_t locked = doc.AddCategory(u"Locked", 1, 1, 1);
  sb::PastedCard pasted;
  // The paste gets the raw block even if the decoding above refused it, so its own checks are
  // exercised too. An odd size goes to the plain category and an even one to the protected
  // category: 7 bytes to plain, 8 to locked.
  const uint32_t id = sb::PasteClipboardBlock(doc, size % 2 ? plain : locked, data, size, &pasted);
  if (id) {
    sb::SecureBytes block;
    // A card that was pasted is encoded again, which takes the copy direction through the same
    // document.
    sb::EncodeClipboardBlock(doc, id, &block);
    ReadEverything(doc);
  }
}

void FuzzRecovery(const uint8_t* data, size_t size) {
  UseFixedClock();
  sbtest::SimFileSystem fs;
  fs.Put(kPath, std::vector<uint8_t>(data, data + size));
  // The copy is written to the same simulated file system as the damaged wallet, which is why the
  // document below can open it by its destination path.
  const sb::RecoveryResult r = sb::RunRecovery(kPath, fs);
  if (r.status != sb::RecoveryStatus::Done) return;
  sb::WalletDocument doc(fs);
  const sb::OpenResult o = doc.Open(r.destination, std::u16string());
  if (o != sb::OpenResult::Opened && o != sb::OpenResult::PasswordRequired) return;
  doc.CheckPassword(kPassword);
  ReadEverything(doc);
}

}  // namespace sbfuzz
