// The card window's model: a stored card into the slots of its type and back
// to the same record and item list, new cards, the hidden-values modes,
// labels, the data size rule and the empty card that is not stored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../store/mem_fs.h"
#include "card_model/card_buffer.h"
#include "res/res_text.h"
#include "store/custom_forms.h"
#include "store/field_buffer.h"
#include "store/wallet_document.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Items by hand: key, stored length, value, padding.
void Item(Bytes& b, uint32_t key, const Bytes& value) {
  // The stored length includes the padding: a value of 5 bytes gets 3 zeros and is stored with
  // length 8, while one of 4 bytes gets none, thanks to the outer % 4.
  const size_t pad = (4 - value.size() % 4) % 4;
  const uint32_t len = static_cast<uint32_t>(value.size() + pad);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(key >> (8 * i)));
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(len >> (8 * i)));
  b.insert(b.end(), value.begin(), value.end());
  b.insert(b.end(), pad, 0);
}
// UTF-16, low byte first, with a terminating zero that counts as part of the value: "Gold" takes
// 10 bytes, which Item then pads to 12.
Bytes Text(const std::u16string& s) {
  Bytes b;
  for (char16_t c : s) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}
void TextItem(Bytes& b, uint32_t key, const std::u16string& s) { Item(b, key, Text(s)); }

// Stops at the first zero character, so whatever a slot still holds behind its text does not enter
// the comparison.
std::u16string Str(const char16_t* s) { return std::u16string(s); }

// A credit-card record (type 500: 16 fields, 2 header fields, 1002 hidden).
sb::CardRecord CreditCard() {
  // The colours, icon and sizes differ from one another, so a field that is loaded or stored in
  // the wrong place shows up.
  sb::CardRecord r;
  r.id = 0xA010;
  r.categoryId = 0xA001;
  r.cardTypeKey = 500;
  r.icon = 77;
  r.notesTextColour = 0x112233;
  r.notesBackColour = 0x445566;
  r.cardTextColour = 0x778899;
  r.cardBackColour = 0xAABBCC;
  r.notesSizeSetting = 3;
  r.notesSize = 2;
  r.hiddenShown = 1;
  r.hiddenMode = 2;
  r.layoutStyle = 3;
  r.displayFlags = 2;  // bold labels only
  const char16_t* name = u"Visa";
  for (int i = 0; name[i]; ++i) r.name[i] = name[i];
  return r;
}

class CardModel : public ::testing::Test {
 protected:
  void SetUp() override {
    sb::ResetCardBuffer(model_);
    sb::EmptyPicture(model_);
    sb::EmptySound(model_);
  }
  // The loaded forms belong to no model, so they would outlive this fixture and add their types to
  // the next test.
  void TearDown() override { sb::UnloadCustomForms(); }
  sb::CardBuffer& B() { return model_.buffer; }
  sb::CardModelState model_;
};

TEST_F(CardModel, BuiltinCardLoadsIntoItsSlotsAndStoresBackTheSameBytes) {
  sb::CardRecord rec = CreditCard();
  Bytes data;  // in the order the writer uses: fields in type order, notes, picture, sound
  TextItem(data, 501, u"Gold");
  TextItem(data, 503, u"1234");
  TextItem(data, 510, u"+44 20 7946 0000");
  TextItem(data, sb::ITEM_NOTES, u"call before travel");
  TextItem(data, sb::ITEM_PICTURE_NAME, u"card.png");
  Item(data, sb::ITEM_PICTURE_FORMAT, {4, 0, 0, 0});
  Item(data, sb::ITEM_PICTURE, {0x89, 'P', 'N', 'G', 1});
  TextItem(data, sb::ITEM_SOUND_NAME, u"beep.wav");
  Item(data, sb::ITEM_SOUND, {'R', 'I', 'F', 'F'});
  rec.picturePosition = 5;
  rec.soundFlags = 3;
  // Has to come after the last item, since the record must give the final byte count of the list.
  rec.dataLength = static_cast<uint32_t>(data.size());

  ASSERT_EQ(sb::LoadCardFrom(model_, rec, data.data(), rec.dataLength), sb::CardLoadResult::Loaded);
  sb::CardBuffer& b = B();
  EXPECT_EQ(b.cardId, 0xA010u);
  EXPECT_EQ(b.categoryId, 0xA001u);
  EXPECT_EQ(b.icon, 77u);
  // Slots follow the type's field keys: slot i has key 500 + 1 + i. So 503 lands in fields[2] and
  // 510 in fields[9], and slots without an item, such as fields[1], stay in place with hasValue 0.
  EXPECT_EQ(b.fieldCount, 16u);
  EXPECT_EQ(b.headerFieldCount, 2u);
  EXPECT_EQ(b.layoutStyle, 3u);
  // displayFlags is a set of bits: 2 gives bold labels here, and 1 gives bold values in the custom
  // form test below.
  EXPECT_EQ(b.boldValues, 0u);
  EXPECT_EQ(b.boldLabels, 1u);
  EXPECT_EQ(Str(b.name), u"Visa");
  EXPECT_EQ(b.fields[0].fieldKey, 501u);
  EXPECT_EQ(b.fields[0].labelString, 1000u);
  EXPECT_EQ(b.fields[0].kind, 1u);  // UpperAll
  EXPECT_EQ(Str(b.fields[0].value), u"Gold");
  EXPECT_EQ(b.fields[0].hasValue, 1u);
  EXPECT_EQ(b.fields[1].hasValue, 0u);
  EXPECT_EQ(b.fields[2].hidden, 1u);
  EXPECT_EQ(Str(b.fields[2].value), u"1234");
  EXPECT_EQ(b.fields[9].kind, 11u);  // Telephone
  EXPECT_EQ(model_.notes, u"call before travel");
  EXPECT_EQ(model_.picture.position, 5u);
  EXPECT_EQ(model_.picture.imageType, 4u);
  EXPECT_EQ(model_.picture.name, u"card.png");
  EXPECT_EQ(model_.sound.name, u"beep.wav");
  EXPECT_TRUE(model_.sound.autoPlay);
  // Mode 2 with hidden values last shown: the card opens with them shown.
  EXPECT_EQ(model_.view.hasHiddenFields, 1);
  EXPECT_EQ(model_.view.hiddenShownNow, 1);

  sb::CardRecord out;
  sb::SecureBytes outData;
  uint32_t length = 0;
  ASSERT_EQ(sb::BuildStoredCard(model_, &out, &outData, &length), sb::StoreBuild::Store);
  // The picture's bytes come back padded to 8: the writer stores them as it got them.
  Bytes want = data;
  ASSERT_EQ(length, want.size());
  EXPECT_EQ(Bytes(outData.begin(), outData.end()), want);
  // Comparing the encoded records covers everything the encoder writes in one step, without naming
  // each field and without being misled by padding inside the struct.
  uint8_t a[sb::kRecordSize], c[sb::kRecordSize];
  rec.dataLength = length;
  sb::EncodeCardRecord(rec, a);
  sb::EncodeCardRecord(out, c);
  EXPECT_EQ(0, std::memcmp(a, c, sb::kRecordSize));
  // The attachments went with the stored card.
  EXPECT_FALSE(model_.picture.Present());
  EXPECT_FALSE(model_.sound.Present());
}

TEST_F(CardModel, CustomFormCardLoadsLabelTextsAndStoresBack) {
  sbtest::MemFileSystem fs;
  const char forms[] =
      "<HalcyonForgeSafebinderCustomForms.1>\r\n<MyForm>\r\nLoyalty card\r\n1001\r\n1\r\n"
      "2001 SBF_UPPERALL Shop\r\n2002 SBF_PIN Card number\r\n2003 SBF_URL Web site\r\n<EndForm>\r\n\r\n";
  fs.Open(u"/f.ccd", sb::OpenMode::kCreateNew);
  // The -1 leaves out the literal's terminating zero, so the file ends with its last line break.
  fs.Bytes(u"/f.ccd").assign(forms, forms + sizeof(forms) - 1);
  ASSERT_EQ(sb::LoadCustomForms(fs, u"/f.ccd"), 1);

  sb::CardRecord rec = CreditCard();
  rec.cardTypeKey = 1001;
  rec.displayFlags = 1;
  // hiddenShown stays 1 from CreditCard, so the masked result further down can only come from the
  // mode.
  rec.hiddenMode = 0;
  Bytes data;
  TextItem(data, 2002, u"99-88");
  TextItem(data, 2003, u"shop.example");
  rec.dataLength = static_cast<uint32_t>(data.size());
  ASSERT_EQ(sb::LoadCardFrom(model_, rec, data.data(), rec.dataLength), sb::CardLoadResult::Loaded);
  sb::CardBuffer& b = B();
  ASSERT_EQ(b.fieldCount, 3u);
  EXPECT_EQ(b.headerFieldCount, 1u);
  EXPECT_EQ(b.boldValues, 1u);
  // A built-in field names its label by a string number, 1000 in the test above. A custom form's
  // field has 0 there and carries the label as text, and CardLabel handles both.
  EXPECT_EQ(b.fields[1].labelString, 0u);
  EXPECT_EQ(Str(b.fields[1].labelText), u"Card number");
  EXPECT_EQ(b.fields[1].hidden, 1u);
  EXPECT_EQ(b.fields[2].kind, 3u);
  char16_t label[sb::kCardTextChars];
  EXPECT_EQ(Str(sb::CardLabel(b.fields[2], label)), u"Web site");
  // Mode 0 masks whatever the card last showed.
  EXPECT_EQ(model_.view.hiddenShownNow, 0);

  sb::CardRecord out;
  sb::SecureBytes outData;
  uint32_t length = 0;
  ASSERT_EQ(sb::BuildStoredCard(model_, &out, &outData, &length), sb::StoreBuild::Store);
  // Field 2001 had no value when the card was loaded, so storing must not add an empty item for
  // it.
  EXPECT_EQ(Bytes(outData.begin(), outData.end()), data);
  EXPECT_EQ(out.displayFlags, 1u);
  EXPECT_EQ(out.cardTypeKey, 1001u);

  // Once the forms are gone the card's type is unknown.
  sb::UnloadCustomForms();
  EXPECT_EQ(sb::LoadCardFrom(model_, rec, data.data(), rec.dataLength), sb::CardLoadResult::UnknownType);
  // A failed load leaves no fields behind: the three slots of the card loaded before are gone, so
  // they cannot be taken for this card's.
  EXPECT_EQ(B().fieldCount, 0u);
}

TEST_F(CardModel, HiddenValuesModes) {
  // Mode 0 opens with the values masked and mode 1 with them shown, whatever lastShown says; mode
  // 2 repeats lastShown. A card without data, null with length 0, loads normally.
  struct Case {
    uint16_t mode, lastShown;
    int want;
  } cases[] = {{0, 1, 0}, {0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {2, 0, 0}, {2, 1, 1}};
  for (const Case& c : cases) {
    sb::CardRecord rec = CreditCard();
    rec.hiddenMode = c.mode;
    rec.hiddenShown = c.lastShown;
    ASSERT_EQ(sb::LoadCardFrom(model_, rec, nullptr, 0), sb::CardLoadResult::Loaded);
    EXPECT_EQ(model_.view.hiddenShownNow, c.want) << "mode " << c.mode << " last " << c.lastShown;
  }
  // A type without hidden fields (502 has one at 1204; 504 none) always opens masked.
  sb::CardRecord rec = CreditCard();
  rec.cardTypeKey = 504;
  // Mode 1 would show the values, so the 0 expected below comes from the type having no hidden
  // fields.
  rec.hiddenMode = 1;
  ASSERT_EQ(sb::LoadCardFrom(model_, rec, nullptr, 0), sb::CardLoadResult::Loaded);
  EXPECT_EQ(model_.view.hasHiddenFields, 0);
  EXPECT_EQ(model_.view.hiddenShownNow, 0);
}

TEST_F(CardModel, NewCardStartsFromTheDefaultsAndTheType) {
  sb::NewCardDefaults d;
  d.cardTextColour = 1;
  d.notesTextColour = 2;
  d.cardBackColour = 3;
  d.notesBackColour = 4;
  d.layoutStyle = 2;
  // Left over from an earlier card on purpose: preparing a new card has to clear pending actions,
  // or the new window would act on them.
  model_.pending.nextCardId = 7;
  model_.pending.deleteRequested = 1;
  ASSERT_EQ(sb::PrepareNewCard(model_, 502, 0xA005, d), sb::CardLoadResult::Loaded);
  sb::CardBuffer& b = B();
  EXPECT_EQ(b.notesSizeChoice, 5u);
  EXPECT_EQ(b.notesSizeInUse, 1u);
  // A new card has no id until the wallet gives it one on saving.
  EXPECT_EQ(b.cardId, 0u);
  EXPECT_EQ(b.categoryId, 0xA005u);
  // The icon and the field counts come from the type, while the colours and layout come from the
  // defaults.
  EXPECT_EQ(b.icon, 61u);
  EXPECT_EQ(b.fieldCount, 13u);
  EXPECT_EQ(b.headerFieldCount, 1u);
  EXPECT_EQ(b.cardTextColour, 1u);
  EXPECT_EQ(b.notesBackColour, 4u);
  EXPECT_EQ(b.layoutStyle, 2u);
  // The last of 13 slots: 502 + 1 + 12 = 515.
  EXPECT_EQ(b.fields[12].fieldKey, 515u);
  EXPECT_EQ(model_.pending.nextCardId, 0u);
  EXPECT_EQ(model_.pending.deleteRequested, 0);

  // An empty new card is not stored.
  sb::CardRecord out;
  sb::SecureBytes data;
  // Starts at 99 to prove that the call sets the length to 0 even when there is nothing to store.
  uint32_t length = 99;
  EXPECT_EQ(sb::BuildStoredCard(model_, &out, &data, &length), sb::StoreBuild::Nothing);
  EXPECT_EQ(length, 0u);
  // A name alone is enough.
  b.name[0] = u'X';
  EXPECT_EQ(sb::BuildStoredCard(model_, &out, &data, &length), sb::StoreBuild::Store);
  // The name is part of the record, not of the item list, so this card is stored with no data at
  // all.
  EXPECT_EQ(out.dataLength, 0u);
  EXPECT_EQ(out.notesSizeSetting, 5u);

  EXPECT_EQ(sb::PrepareNewCard(model_, 77777, 1, d), sb::CardLoadResult::UnknownType);
  EXPECT_EQ(B().fieldCount, 0u);
}

TEST_F(CardModel, LabelOver63CharactersIsCut) {
  sb::FieldSlot slot = {};
  // Static, so the lambda can use it without a capture and the pointer it returns stays valid
  // after the call.
  static const std::u16string kLong(80, u'L');
  sb::SetResTextProvider([](uint32_t id) -> const char16_t* { return id == 4242 ? kLong.c_str() : u""; });
  slot.labelString = 4242;
  char16_t out[sb::kCardTextChars];
  EXPECT_EQ(Str(sb::CardLabel(slot, out)), std::u16string(63, u'L'));
  // The provider is shared by the whole program, so it has to be taken out again before later
  // tests ask for texts.
  sb::SetResTextProvider(nullptr);
  slot.labelString = 0;
  // Exactly 63 characters must come through uncut. The slot was zeroed above, which ends the text.
  for (int i = 0; i < 63; ++i) slot.labelText[i] = u'T';
  EXPECT_EQ(Str(sb::CardLabel(slot, out)).size(), 63u);
}

TEST_F(CardModel, DataSizeRuleFitsEveryItemWhole) {
  ASSERT_EQ(sb::PrepareNewCard(model_, 542, 1, sb::NewCardDefaults()), sb::CardLoadResult::Loaded);  // 40 fields
  sb::CardModelState& m = model_;
  // Counts each field of the type, filled or not: 532 * 40 + 8 = 21288 for a card that is still
  // empty.
  EXPECT_EQ(sb::StoredDataCapacity(m), 532u * 40 + 8);
  for (uint32_t i = 0; i < m.buffer.fieldCount; ++i) {
    // Fills 255 characters and leaves the zero behind them, so this is a full-length value that
    // still has an end.
    for (int c = 0; c < 255; ++c) m.buffer.fields[i].value[c] = u'v';
    m.buffer.fields[i].hasValue = 1;
  }
  m.notes = std::u16string(10001, u'n');
  m.hasNotes = true;
  m.picture.data.assign(13, 1);
  m.picture.position = 10;
  m.picture.name = std::u16string(131, u'p');
  m.sound.data.assign(7, 2);
  m.sound.name = std::u16string(131, u's');
  // Notes count two bytes for each character and for their end: 2 * 10002. Picture and sound each
  // add their raw size plus a fixed allowance. The sum is 41892.
  EXPECT_EQ(sb::StoredDataCapacity(m), 2u * 10002 + 532 * 40 + 8 + 13 + 296 + 7 + 284);
  // Longer file names than the allowance holds still fit whole.
  m.picture.name = std::u16string(259, u'p');
  m.sound.name = std::u16string(259, u's');
  // Has to be asked again after the names grow. The items now need 20800 bytes for the fields,
  // 20012 for the notes, 528 for each file name, 24 for the picture and 16 for the sound. That is
  // 41908 even without a picture format item, more than the 41892 above.
  const uint32_t capacity = sb::StoredDataCapacity(m);
  sb::CardRecord out;
  sb::SecureBytes data;
  uint32_t length = 0;
  ASSERT_EQ(sb::BuildStoredCard(m, &out, &data, &length), sb::StoreBuild::Store);
  EXPECT_LE(length, capacity);
  EXPECT_EQ(out.picturePosition, 10u);
  EXPECT_EQ(out.soundFlags, 1u);
  sb::FieldBuffer items;
  items.AttachForReading(data.data(), length);
  // 582 is the key of the last of the 40 fields. Its full length shows that the end of the field
  // list was not cut.
  EXPECT_EQ(items.TextOf(542 + 40).size(), 255u);
  EXPECT_EQ(items.TextOf(sb::ITEM_NOTES).size(), 10001u);
  EXPECT_EQ(items.TextOf(sb::ITEM_SOUND_NAME).size(), 259u);
}

TEST_F(CardModel, LoadCardReadsTheWalletAndReportsAnUnreadableCard) {
  sbtest::MemFileSystem fs;
  sb::WalletDocument wallet(fs);
  ASSERT_EQ(wallet.Open(u"/w.wal", u"pw"), sb::OpenResult::Created);
  const uint32_t cat = wallet.AddCategory(u"Bank", 500, 0, 3);
  ASSERT_NE(cat, 0u);
  ASSERT_EQ(sb::PrepareNewCard(model_, 500, cat, sb::NewCardDefaults()), sb::CardLoadResult::Loaded);
  const char16_t name[] = u"Debit";
  std::memcpy(B().name, name, sizeof(name));
  // Ten bytes are four digits and the terminating zero, two bytes each. hasValue is set by hand
  // because the text is copied straight into the slot.
  std::memcpy(B().fields[2].value, u"4321", 10);
  B().fields[2].hasValue = 1;
  sb::CardRecord rec;
  sb::SecureBytes data;
  uint32_t length = 0;
  ASSERT_EQ(sb::BuildStoredCard(model_, &rec, &data, &length), sb::StoreBuild::Store);
  // No length is passed, so rec.dataLength has to match data; BuildStoredCard has set both. The id
  // returned is the one the card is loaded by below.
  const uint32_t id = wallet.SaveCard(rec, data.data());
  ASSERT_NE(id, 0u);

  ASSERT_EQ(sb::LoadCard(model_, wallet, id), sb::CardLoadResult::Loaded);
  EXPECT_EQ(Str(B().name), u"Debit");
  EXPECT_EQ(Str(B().fields[2].value), u"4321");
  EXPECT_EQ(B().cardId, id);
  // The wallet holds a single card, so this id was not given out. The result differs from
  // UnknownType, and again no fields of the earlier card remain.
  EXPECT_EQ(sb::LoadCard(model_, wallet, id + 100), sb::CardLoadResult::Unreadable);
  EXPECT_EQ(B().fieldCount, 0u);
}

// What counts as a change since the window opened: anything stored, not a
// value typed and taken back, the show/hide toggle or a picker's working date.
TEST_F(CardModel, ChangesSinceTheWindowOpened) {
  // Each change is a plain function pointer, so the lambdas below cannot capture anything and have
  // to work on the model they are given.
  struct Case {
    const char* what;
    void (*change)(sb::CardModelState&);
    bool changed;
  } cases[] = {
      {"nothing", [](sb::CardModelState&) {}, false},
      {"name", [](sb::CardModelState& m) { m.buffer.name[0] = u'X'; }, true},
      {"value typed", [](sb::CardModelState& m) {
         m.buffer.fields[1].value[0] = u'7';
         m.buffer.fields[1].hasValue = 1;
       }, true},
      {"value typed and cleared", [](sb::CardModelState& m) {
         // hasValue stays set while the text is empty, so the comparison must go by what would be
         // stored and not by the flag.
         m.buffer.fields[1].hasValue = 1;
         m.buffer.fields[1].value[0] = 0;
       }, false},
      {"a stored value's tail behind its end",
       [](sb::CardModelState& m) { m.buffer.fields[0].value[200] = u'z'; }, false},
      {"show/hide toggle", [](sb::CardModelState& m) { m.buffer.hiddenShown ^= 1; }, false},
      {"picker's date", [](sb::CardModelState& m) { m.buffer.fields[2].dateTime.year = 2030; }, false},
      {"colour", [](sb::CardModelState& m) { m.buffer.cardBackColour = 0x123456; }, true},
      {"notes", [](sb::CardModelState& m) {
         m.notes = u"n";
         m.hasNotes = true;
       }, true},
      {"sound", [](sb::CardModelState& m) { m.sound.data.assign(4, 1); }, true},
  };
  for (const Case& c : cases) {
    sb::ResetCardBuffer(model_);
    ASSERT_EQ(sb::PrepareNewCard(model_, 500, 1, sb::NewCardDefaults()), sb::CardLoadResult::Loaded);
    // The baseline has to hold a value before the opening is recorded: the tail case then alters
    // characters behind the end of "A", which must not count as a change.
    B().fields[0].value[0] = u'A';
    B().fields[0].hasValue = 1;
    sb::BeginCardWindowOpening(model_, false);
    c.change(model_);
    EXPECT_EQ(sb::CardChangedSinceOpening(model_), c.changed) << c.what;
    // Removes the sound a case may have added, so it cannot become part of the next round's
    // baseline.
    sb::EmptySound(model_);
  }
}

TEST_F(CardModel, PendingActionsAreTakenOnce) {
  model_.pending.nextCardId = 5;
  model_.pending.deleteRequested = 1;
  model_.pending.beamRequested = 1;
  // Taking a request also clears it, so a second call finds nothing: 0 for the next card, false
  // for the others. Without that a request would be carried out again.
  EXPECT_EQ(sb::TakeNextCard(model_), 5u);
  EXPECT_EQ(sb::TakeNextCard(model_), 0u);
  EXPECT_TRUE(sb::TakeDeleteRequest(model_));
  EXPECT_FALSE(sb::TakeDeleteRequest(model_));
  EXPECT_TRUE(sb::TakeBeamRequest(model_));
  EXPECT_FALSE(sb::TakeBeamRequest(model_));
}

}  // namespace
