// The clipboard block (record as stored plus plain data), pasting it through
// the store, the refusals of broken blocks, and the Unicode text form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms_util.h"
#include "store/bytes.h"
#include "store/card_clipboard.h"
#include "store/custom_forms.h"
#include "store/records.h"
#include "store/wallet_document.h"
#include "tests/native/store/mem_fs.h"

using namespace formstest;
using sb::BlockStatus;
using sb::PasteStatus;

namespace {

constexpr uint32_t kType = 515;  // fields 516.. with labels 2400, 2401, 2407, 2402, 2403, ...

class Clipboard : public ::testing::Test {
 protected:
  // The third argument of AddCategory decides protection: cards saved in plainCat stay readable in
  // the file, those in safeCat are encrypted. The shared card goes into safeCat, so most tests
  // start from an encrypted source.
  void SetUp() override {
    ASSERT_EQ(doc.Open(kWallet, u"pw"), sb::OpenResult::Created);
    plainCat = doc.AddCategory(u"Plain", kType, 0, 1);
    safeCat = doc.AddCategory(u"Safe", kType, 1, 2);
    data = CardData({{516, u"Main bank"}, {517, u"www.bank.example"}, {520, u"1234"}, {400, u"n1\r\nn2"}});
    secretId = AddCard(safeCat, kType, u"Savings", data);
  }
  // Returns the id of the saved card, or 0 if the store refuses it. dataLength has to match the
  // bytes handed over, because SaveCard receives just a pointer; a card without data passes null
  // and length 0. Icon 33 is there to be recognised after a paste.
  uint32_t AddCard(uint32_t category, uint32_t type, const std::u16string& name,
                   const std::vector<uint8_t>& bytes) {
    sb::CardRecord r = sb::NewCardRecord(sb::CardDefaults());
    r.categoryId = category;
    r.cardTypeKey = type;
    r.icon = 33;
    sb::SetFixedText(r.name, name);
    r.dataLength = static_cast<uint32_t>(bytes.size());
    return doc.SaveCard(r, bytes.empty() ? nullptr : bytes.data());
  }
  // Copies the block out of the SecureBytes into a plain vector, so that tests can patch, cut or
  // lengthen it.
  std::vector<uint8_t> Block(uint32_t id) {
    sb::SecureBytes b;
    EXPECT_EQ(sb::EncodeClipboardBlock(doc, id, &b), 1);
    return std::vector<uint8_t>(b.begin(), b.end());
  }
  // The stored bytes of a card: its record and data as they lie in the file.
  std::vector<uint8_t> StoredBytes(uint32_t id) {
    const std::vector<uint8_t>& f = fs.Bytes(kWallet);
    // Walks the file record by record. A card is followed by dataLength bytes of data, any other
    // record by nothing, so the step is kRecordSize + len with len 0 for non-cards. The condition
    // makes sure a whole record is left before its fields are read.
    for (size_t pos = sb::kHeaderSize; pos + sb::kRecordSize <= f.size();) {
      bool card = sb::GetU32(&f[pos]) == sb::CARD_TAG;
      uint32_t len = card ? sb::GetU32(&f[pos + sb::crd::kDataLength]) : 0;
      if (card && sb::GetU32(&f[pos + sb::crd::kId]) == id)
        return std::vector<uint8_t>(f.begin() + pos, f.begin() + pos + sb::kRecordSize + len);
      pos += sb::kRecordSize + len;
    }
    return {};
  }

  sbtest::MemFileSystem fs;
  sb::WalletDocument doc{fs};
  const std::u16string kWallet = u"w.wal";
  uint32_t plainCat = 0, safeCat = 0, secretId = 0;
  std::vector<uint8_t> data;
};

TEST_F(Clipboard, BlockHoldsTheStoredRecordAndPlainData) {
  std::vector<uint8_t> block = Block(secretId);
  std::vector<uint8_t> stored = StoredBytes(secretId);
  ASSERT_EQ(block.size(), sb::kRecordSize + data.size());
  // The sizes must agree before the comparisons below, since std::equal with three iterators reads
  // as many elements from the second range as the first one has.
  ASSERT_EQ(stored.size(), block.size());
  // The record as stored, dataEncrypted 1 included; the data decrypted.
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + sb::kRecordSize, stored.begin()));
  // The flag keeps describing the card in the file, so it is 1 even though the data in the block
  // is already decrypted.
  EXPECT_EQ(sb::GetU32(&block[sb::crd::kDataEncrypted]), 1u);
  EXPECT_TRUE(std::equal(block.begin() + sb::kRecordSize, block.end(), data.begin()));
  // Shows that the card really lay encrypted in the file; otherwise the plain data in the block
  // would prove nothing.
  EXPECT_FALSE(std::equal(stored.begin() + sb::kRecordSize, stored.end(), data.begin()));

  sb::CardRecord r;
  sb::SecureBytes d;
  ASSERT_EQ(sb::DecodeClipboardBlock(block.data(), block.size(), &r, &d), BlockStatus::Ok);
  EXPECT_EQ(r.id, secretId);
  EXPECT_EQ(sb::FixedText(r.name), u"Savings");
  EXPECT_TRUE(std::equal(d.begin(), d.end(), data.begin()));
  sb::SecureBytes none;
  // An id that no card has yields 0 instead of a block.
  EXPECT_EQ(sb::EncodeClipboardBlock(doc, 12345, &none), 0);
}

TEST_F(Clipboard, PasteMakesNewCardsEncryptedWhereProtected) {
  std::vector<uint8_t> block = Block(secretId);
  sb::PastedCard first, second, third;
  // The same block is pasted three times, twice into one category. Each paste must get an id of
  // its own, and the category comes from the argument, not from the record in the block.
  uint32_t a = sb::PasteClipboardBlock(doc, plainCat, block.data(), block.size(), &first);
  uint32_t b = sb::PasteClipboardBlock(doc, plainCat, block.data(), block.size(), &second);
  uint32_t c = sb::PasteClipboardBlock(doc, safeCat, block.data(), block.size(), &third);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  ASSERT_NE(c, 0u);
  EXPECT_NE(a, secretId);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_EQ(first.status, PasteStatus::Pasted);
  EXPECT_EQ(first.id, a);
  EXPECT_EQ(first.icon, 33u);
  EXPECT_EQ(first.name, u"Savings");

  // Looks at one paste per kind of category. ReadCard must give the same plain data for both,
  // while the raw bytes in the file match it just for the unprotected one.
  for (uint32_t id : {a, c}) {
    sb::CardRecord r;
    sb::SecureBytes d;
    uint32_t length = 0;
    ASSERT_EQ(doc.ReadCard(id, &r, &d, &length), 1);
    EXPECT_EQ(r.categoryId, id == a ? plainCat : safeCat);
    ASSERT_EQ(length, data.size());
    EXPECT_TRUE(std::equal(d.begin(), d.end(), data.begin()));
    std::vector<uint8_t> stored = StoredBytes(id);
    bool plainOnFile = std::equal(stored.begin() + sb::kRecordSize, stored.end(), data.begin());
    EXPECT_EQ(sb::GetU32(&stored[sb::crd::kDataEncrypted]), id == a ? 0u : 1u);
    EXPECT_EQ(plainOnFile, id == a);
  }
  // Bytes after the data are ignored (the clipboard may round its memory up).
  block.insert(block.end(), 5, 0xEE);
  sb::PastedCard padded;
  ASSERT_NE(sb::PasteClipboardBlock(doc, plainCat, block.data(), block.size(), &padded), 0u);
  sb::CardRecord r;
  sb::SecureBytes d;
  uint32_t length = 0;
  ASSERT_EQ(doc.ReadCard(padded.id, &r, &d, &length), 1);
  // The five 0xEE bytes must not count: the length comes from the record's dataLength, not from
  // the size of the block.
  EXPECT_EQ(length, data.size());
}

TEST_F(Clipboard, CardOfAnUnloadedCustomTypeIsStillPasted) {
  // The type is not checked: the card is stored and cannot be opened until
  // its form is loaded.
  sb::UnloadCustomForms();
  uint32_t id = AddCard(plainCat, 1001, u"Loyal", CardData({{2001, u"ACME"}}));
  std::vector<uint8_t> block = Block(id);
  // The source card was stored unencrypted; pasting it into the protected category has to encrypt
  // it, hence dataEncrypted 1 below.
  uint32_t pasted = sb::PasteClipboardBlock(doc, safeCat, block.data(), block.size());
  ASSERT_NE(pasted, 0u);
  sb::CardRecord r;
  ASSERT_EQ(doc.GetCardRecord(pasted, &r), 1);
  EXPECT_EQ(r.cardTypeKey, 1001u);
  EXPECT_EQ(r.dataEncrypted, 1u);
  sb::CardTypeView v;
  EXPECT_FALSE(sb::ResolveCardType(1001, &v));
}

TEST_F(Clipboard, BrokenBlocksAreRefusedAndNothingIsWritten) {
  const std::vector<uint8_t> good = Block(secretId);
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    BlockStatus status;
  };
  // Makes a copy of the good block with one 32-bit field replaced, so that each case differs from
  // a valid block in a single point.
  auto with = [&](size_t offset, uint32_t v) {
    std::vector<uint8_t> b = good;
    sb::PutU32(&b[offset], v);
    return b;
  };
  // The checks meet both sides of the limits: 251 bytes is one short of a record, a block without
  // its last byte and a dataLength one too high both overrun by one. 0xFFFFFFFF would wrap around
  // if it were added to the record size in 32 bits.
  std::vector<Case> cases = {
      {"empty", {}, BlockStatus::TooShort},
      {"251 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 251), BlockStatus::TooShort},
      {"data cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), BlockStatus::DataPastEnd},
      {"dataLength past the end", with(sb::crd::kDataLength, static_cast<uint32_t>(data.size() + 1)),
       BlockStatus::DataPastEnd},
      {"huge dataLength", with(sb::crd::kDataLength, 0xFFFFFFFFu), BlockStatus::DataPastEnd},
      {"category tag", with(sb::crd::kTag, sb::CATEGORY_TAG), BlockStatus::NotACard},
      {"no tag", with(sb::crd::kTag, 0), BlockStatus::NotACard},
  };
  // Snapshot of the whole file. It is compared once after all refusals, so a stray write by any of
  // them shows up.
  const std::vector<uint8_t> before = fs.Bytes(kWallet);
  for (const Case& c : cases) {
    sb::CardRecord r;
    sb::SecureBytes d;
    EXPECT_EQ(sb::DecodeClipboardBlock(c.block.data(), c.block.size(), &r, &d), c.status) << c.what;
    sb::PastedCard p;
    EXPECT_EQ(sb::PasteClipboardBlock(doc, plainCat, c.block.data(), c.block.size(), &p), 0u) << c.what;
    // Whatever the exact BlockStatus was, a paste reports it as BadBlock.
    EXPECT_EQ(p.status, PasteStatus::BadBlock) << c.what;
  }
  // A null block counts as too short whatever length is claimed, and the output pointers may be
  // null as well in this case.
  EXPECT_EQ(sb::DecodeClipboardBlock(nullptr, 300, nullptr, nullptr), BlockStatus::TooShort);

  sb::PastedCard p;
  // The block is valid here, so the refusal comes from the category id alone.
  EXPECT_EQ(sb::PasteClipboardBlock(doc, 999999, good.data(), good.size(), &p), 0u);
  EXPECT_EQ(p.status, PasteStatus::NoCategory);
  EXPECT_EQ(fs.Bytes(kWallet), before);

  // A card without data: a 252-byte block is a whole card.
  std::vector<uint8_t> bare = with(sb::crd::kDataLength, 0);
  bare.resize(sb::kRecordSize);
  sb::CardRecord r;
  sb::SecureBytes d;
  ASSERT_EQ(sb::DecodeClipboardBlock(bare.data(), bare.size(), &r, &d), BlockStatus::Ok);
  EXPECT_TRUE(d.empty());
  uint32_t id = sb::PasteClipboardBlock(doc, plainCat, bare.data(), bare.size(), &p);
  ASSERT_NE(id, 0u);
  sb::CardRecord stored;
  ASSERT_EQ(doc.GetCardRecord(id, &stored), 1);
  EXPECT_EQ(stored.dataLength, 0u);
}

TEST_F(Clipboard, PasteIntoProtectedCategoryNeedsTheKey) {
  std::vector<uint8_t> block = Block(secretId);
  // The wallet is closed before a second document opens the same file.
  doc.Close();
  sb::WalletDocument locked(fs);
  // An empty password still opens the wallet, but without the key. Records can then be read and
  // unprotected cards written, while encrypting is impossible.
  ASSERT_EQ(locked.Open(kWallet, u""), sb::OpenResult::Opened);
  const std::vector<uint8_t> before = fs.Bytes(kWallet);
  sb::PastedCard p;
  EXPECT_EQ(sb::PasteClipboardBlock(locked, safeCat, block.data(), block.size(), &p), 0u);
  // The refusal must come before anything is written; the file is compared with its snapshot next.
  EXPECT_EQ(p.status, PasteStatus::KeyRequired);
  EXPECT_EQ(fs.Bytes(kWallet), before);
  // An unprotected category takes it without the key.
  EXPECT_NE(sb::PasteClipboardBlock(locked, plainCat, block.data(), block.size(), &p), 0u);
}

TEST_F(Clipboard, TextFormOfBuiltInTypesOnly) {
  TestStringTable strings({{998, u"Card"}, {999, u"Notes"}, {10014, u"Bank card"},
                           {2400, u"Bank"}, {2403, u"PIN"}});
  std::u16string text;
  // The title is made of string 998, the card's name and the type's name 10014. Then each stored
  // field gives one "label: value" line, and the notes, key 400, follow under their own heading.
  // Field 520 is the fifth of the type, so its label is 2403, "PIN".
  ASSERT_TRUE(sb::CardClipboardText(doc, secretId, &text));
  // Label 2401 is missing from the table: its line begins with the colon.
  EXPECT_EQ(text,
            u"Card: Savings (Bank card)\r\n"
            u"Bank: Main bank\r\n"
            u": www.bank.example\r\n"
            u"PIN: 1234\r\n"
            u"Notes:\r\n"
            u"n1\r\nn2");

  // Field 518 has label 2407, which the table lacks too. Without notes there is no "Notes:"
  // heading, and the text ends with the line break of the last field.
  uint32_t bare = AddCard(plainCat, kType, u"Bare", CardData({{518, u"x"}}));
  ASSERT_TRUE(sb::CardClipboardText(doc, bare, &text));
  EXPECT_EQ(text, u"Card: Bare (Bank card)\r\n: x\r\n");

  // Custom types (loaded or not) get no text form; their block still encodes.
  uint32_t custom = AddCard(plainCat, 1001, u"Loyal", CardData({{2001, u"ACME"}}));
  EXPECT_FALSE(sb::CardClipboardText(doc, custom, &text));
  // text still held the previous card's result, so a refusal has to clear it.
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(Block(custom).size(), sb::kRecordSize + CardData({{2001, u"ACME"}}).size());
  EXPECT_FALSE(sb::CardClipboardText(doc, 4242, &text));
}

}  // namespace
