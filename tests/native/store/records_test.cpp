// Byte layouts of the header, the records and the item list, checked against
// fixtures written byte by byte here; the FieldBuffer rules; the card types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/card_types.h"
#include "store/field_buffer.h"
#include "store/records.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian by hand, independent of the code under test.
void Le(Bytes& b, size_t off, uint64_t v, int width) {
  // The lowest byte goes first: Le(b, 4, 0xA001, 4) stores 01 A0 00 00 at offsets 4 to 7. Nothing
  // checks the bounds, so off + width must lie within b.
  for (int i = 0; i < width; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Stops at the zero unit without storing it. The text is terminated only because the callers write
// into zero-filled buffers and leave room behind it.
void Utf16(Bytes& b, size_t off, const char16_t* s) {
  for (size_t i = 0; s[i]; ++i) Le(b, off + 2 * i, s[i], 2);
}
// Fills 16 bytes as eight 16-bit values. The day of the week comes before the day of the month, so
// Stamp at 86 with 2025, 3, 2, 4 means day 4 of March, weekday 2, and ends at offset 101.
void Stamp(Bytes& b, size_t off, int y, int mo, int dow, int d, int h, int mi, int s, int ms) {
  const int v[8] = {y, mo, dow, d, h, mi, s, ms};
  for (int i = 0; i < 8; ++i) Le(b, off + 2 * i, static_cast<uint64_t>(v[i]), 2);
}

// Takes its arguments in the same order as Stamp, so one list of numbers can describe both the
// stored bytes and the decoded value expected from them.
sb::SystemTime T(int y, int mo, int dow, int d, int h, int mi, int s, int ms) {
  sb::SystemTime t;
  t.year = static_cast<uint16_t>(y);
  t.month = static_cast<uint16_t>(mo);
  t.dayOfWeek = static_cast<uint16_t>(dow);
  t.day = static_cast<uint16_t>(d);
  t.hour = static_cast<uint16_t>(h);
  t.minute = static_cast<uint16_t>(mi);
  t.second = static_cast<uint16_t>(s);
  t.milliseconds = static_cast<uint16_t>(ms);
  return t;
}

TEST(StoreRecords, InitialHeaderIsByteExact) {
  // The header holds the time of its creation, so the clock is pinned; with a running clock the
  // bytes at 86 could not be written down in advance.
  sb::FixedClock clock(T(2025, 3, 2, 4, 10, 20, 30, 400));
  sb::SetClockForTesting(&clock);
  Bytes want(844, 0);
  const char* banner = "Halcyon Forge\xAE Safebinder\xAE File\r\nPersonal secure card wallet\r\n\r\n";
  // Each \xAE is a single byte, and the space after it ends the hex escape. The length must be
  // exactly 64 because the copy below takes that many bytes, without a terminator.
  ASSERT_EQ(std::strlen(banner), 64u);
  std::memcpy(want.data(), banner, 64);
  // Seven characters from 64 leave byte 71 zero, and the three at 72 leave byte 75 zero; both gaps
  // are part of the expected layout.
  std::memcpy(want.data() + 64, "(3.00b)", 7);
  std::memcpy(want.data() + 72, "(P)", 3);
  want[76] = 0x67; want[77] = 0x19; want[78] = 0x16; want[79] = 0xB8;
  want[80] = 3;
  Stamp(want, 86, 2025, 3, 2, 4, 10, 20, 30, 400);
  want[104] = 0x00; want[105] = 0xA0;                          // id counter 0xA000
  // Offsets are written as block start plus place in the block: the security settings start at 648
  // and the card defaults at 704.
  Le(want, 648 + 0, 1, 4);                                     // idleLockOn
  Le(want, 648 + 4, 20, 4);                                    // idleMinutes
  Le(want, 648 + 16, 5, 4);                                    // maxFailedAttempts
  Le(want, 648 + 20, 10, 4);                                   // lockoutMinutes
  Le(want, 704 + 0, 1, 4);                                     // textSizeIndex
  // Colours take four bytes. Only three are set here, so the value is 0x00FFFFFF and byte 704 + 15
  // stays zero.
  want[704 + 12] = 0xFF; want[704 + 13] = 0xFF; want[704 + 14] = 0xFF;  // cardBackColour
  want[704 + 16] = 0xFF; want[704 + 17] = 0xFF; want[704 + 18] = 0xFF;  // notesBackColour
  Le(want, 704 + 20, 1, 2);                                    // layoutStyle
  want[840] = 0x66; want[841] = 0x19; want[842] = 0x28; want[843] = 0xB1;

  // Filled with 0xCC rather than zero, so a byte the encoder fails to write shows up as a
  // difference instead of passing for an expected zero.
  Bytes got(844, 0xCC);
  sb::EncodeWalletHeader(sb::InitialWalletHeader(), got.data());
  EXPECT_EQ(got, want);
  EXPECT_TRUE(sb::HeaderLooksValid(want.data()));
  // The installed clock is a local of this test, so the pointer has to be withdrawn before the
  // object goes out of scope.
  sb::SetClockForTesting(nullptr);
}

TEST(StoreRecords, HeaderFieldsAndSettingsBlocksDecodeFromTheirOffsets) {
  Bytes h(844, 0);
  // Because 31 is odd, any 256 neighbouring bytes all differ, so a field read from a slightly
  // wrong offset gives a wrong value. The fields checked by number are then overwritten with
  // chosen values; everything else keeps the pattern for the round trip at the end.
  for (size_t i = 0; i < h.size(); ++i) h[i] = static_cast<uint8_t>(i * 31 + 7);  // every byte distinct-ish
  Le(h, 104, 0xA123, 4);
  Le(h, 648 + 0, 1, 4);
  Le(h, 648 + 4, 33, 4);
  Le(h, 648 + 8, 1, 4);
  Le(h, 648 + 12, 1, 4);
  Le(h, 648 + 16, 7, 4);
  Le(h, 648 + 20, 15, 4);
  Le(h, 648 + 24, 1, 4);
  Le(h, 648 + 36, 1, 4);
  // The stamp covers 688 to 703 and so ends right where the card defaults begin.
  Stamp(h, 648 + 40, 2026, 1, 4, 1, 2, 3, 4, 5);
  Le(h, 704 + 4, 0x112233, 4);
  Le(h, 704 + 8, 0x445566, 4);
  Le(h, 704 + 12, 0x778899, 4);
  Le(h, 704 + 16, 0xAABBCC, 4);
  Le(h, 704 + 20, 3, 2);
  Le(h, 124, 1, 4);
  // The name field runs from 128 to 647, up to the security settings. It is built in a zeroed
  // buffer and copied whole, because writing only the text would leave pattern bytes behind it
  // where the terminating zero must be.
  Bytes name(520, 0);
  Utf16(name, 0, u"forms.ccd");
  std::memcpy(h.data() + 128, name.data(), 520);
  Le(h, 744, 1, 4);
  Le(h, 748, 128, 4);

  const sb::WalletHeader w = sb::DecodeWalletHeader(h.data());
  EXPECT_EQ(w.idCounter, 0xA123u);
  EXPECT_EQ(w.security.idleLockOn, 1u);
  EXPECT_EQ(w.security.idleMinutes, 33u);
  EXPECT_EQ(w.security.exitOnIdle, 1u);
  EXPECT_EQ(w.security.lockoutOn, 1u);
  EXPECT_EQ(w.security.maxFailedAttempts, 7u);
  EXPECT_EQ(w.security.lockoutMinutes, 15u);
  EXPECT_EQ(w.security.passwordAtOpen, 1u);
  EXPECT_EQ(w.security.lockedOut, 1u);
  EXPECT_EQ(w.security.lockoutStart, T(2026, 1, 4, 1, 2, 3, 4, 5));
  EXPECT_EQ(w.cardDefaults.cardTextColour, 0x112233u);
  EXPECT_EQ(w.cardDefaults.notesTextColour, 0x445566u);
  EXPECT_EQ(w.cardDefaults.cardBackColour, 0x778899u);
  EXPECT_EQ(w.cardDefaults.notesBackColour, 0xAABBCCu);
  EXPECT_EQ(w.cardDefaults.layoutStyle, 3u);
  EXPECT_EQ(w.customForms.useCustomForms, 1u);
  EXPECT_EQ(sb::FixedText(w.customForms.formsFileName), u"forms.ccd");
  EXPECT_EQ(w.passwordSet, 1u);
  EXPECT_EQ(w.keySize, 128u);
  // Salt and verifier were not overwritten above, so they are compared with the pattern bytes
  // still in h. The first byte of one and the last checked byte of the other pin their places.
  EXPECT_EQ(w.salt[0], h[752]);
  EXPECT_EQ(w.verifier[15], h[831]);
  // Lossless: reserved and ignored bytes come back as they were.
  Bytes again(844, 0);
  sb::EncodeWalletHeader(w, again.data());
  EXPECT_EQ(again, h);
}

TEST(StoreRecords, CategoryRecordLayout) {
  Bytes b(252, 0);
  // These four bytes read the same in both directions, so the tag alone says nothing about byte
  // order; the id that follows does.
  b[0] = 0x40; b[1] = 0x4F; b[2] = 0x4F; b[3] = 0x40;
  Le(b, 4, 0xA001, 4);
  Stamp(b, 8, 2024, 7, 3, 17, 9, 8, 7, 6);
  Le(b, 24, 1, 4);
  Le(b, 28, 526, 4);
  Le(b, 32, 22, 4);
  Utf16(b, 36, u"Banking \u00e9");

  const sb::CategoryRecord r = sb::DecodeCategoryRecord(b.data());
  EXPECT_EQ(r.tag, sb::CATEGORY_TAG);
  EXPECT_EQ(r.id, 0xA001u);
  EXPECT_EQ(r.changed, T(2024, 7, 3, 17, 9, 8, 7, 6));
  EXPECT_EQ(r.protectedFlag, 1u);
  EXPECT_EQ(r.defaultCardType, 526u);
  EXPECT_EQ(r.icon, 22u);
  EXPECT_EQ(sb::FixedText(r.name), u"Banking \u00e9");
  Bytes out(252, 0xEE);
  sb::EncodeCategoryRecord(r, out.data());
  EXPECT_EQ(out, b);
}

TEST(StoreRecords, CardRecordLayout) {
  Bytes b(252, 0);
  b[0] = 0x26; b[1] = 0xF4; b[2] = 0xF4; b[3] = 0x26;
  Le(b, 4, 0xA00F, 4);
  Stamp(b, 8, 2025, 12, 5, 26, 23, 59, 58, 999);
  Le(b, 24, 1, 4);
  Le(b, 28, 0xA001, 4);
  Le(b, 32, 502, 4);
  Le(b, 36, 61, 4);
  Le(b, 40, 0x010203, 4);
  Le(b, 44, 0x040506, 4);
  Le(b, 48, 0x070809, 4);
  Le(b, 52, 0x0A0B0C, 4);
  // From here to offset 67 the fields are two bytes wide. The data length at 68 is four bytes
  // again, the two flag fields at 74 and 75 are one byte each, and the name starts at 76.
  Le(b, 56, 5, 2);
  Le(b, 58, 1, 2);
  Le(b, 60, 1, 2);
  Le(b, 62, 2, 2);
  Le(b, 64, 3, 2);
  Le(b, 66, 0x7777, 2);  // reserved, kept
  Le(b, 68, 1234, 4);
  Le(b, 72, 10, 2);
  b[74] = 3;
  b[75] = 2;
  Utf16(b, 76, u"My bank card");

  const sb::CardRecord r = sb::DecodeCardRecord(b.data());
  EXPECT_EQ(r.tag, sb::CARD_TAG);
  EXPECT_EQ(r.id, 0xA00Fu);
  EXPECT_EQ(r.modified, T(2025, 12, 5, 26, 23, 59, 58, 999));
  EXPECT_EQ(r.dataEncrypted, 1u);
  EXPECT_EQ(r.categoryId, 0xA001u);
  EXPECT_EQ(r.cardTypeKey, 502u);
  EXPECT_EQ(r.icon, 61u);
  EXPECT_EQ(r.notesTextColour, 0x010203u);
  EXPECT_EQ(r.notesBackColour, 0x040506u);
  EXPECT_EQ(r.cardTextColour, 0x070809u);
  EXPECT_EQ(r.cardBackColour, 0x0A0B0Cu);
  EXPECT_EQ(r.notesSizeSetting, 5u);
  EXPECT_EQ(r.notesSize, 1u);
  EXPECT_EQ(r.hiddenShown, 1u);
  EXPECT_EQ(r.hiddenMode, 2u);
  EXPECT_EQ(r.layoutStyle, 3u);
  EXPECT_EQ(r.dataLength, 1234u);
  EXPECT_EQ(r.picturePosition, 10u);
  EXPECT_EQ(r.displayFlags, 3u);
  EXPECT_EQ(r.soundFlags, 2u);
  EXPECT_EQ(sb::FixedText(r.name), u"My bank card");
  // The comparison with the 0xEE-filled output also covers the reserved value 0x7777, which has no
  // check of its own above.
  Bytes out(252, 0xEE);
  sb::EncodeCardRecord(r, out.data());
  EXPECT_EQ(out, b);
}

TEST(StoreRecords, NameWithoutTerminatorStaysInsideTheField) {
  sb::CardRecord r;
  // Every unit is set, so there is no zero to stop at and FixedText has to end at the size of the
  // array. SetFixedText, in contrast, cuts long text one unit earlier to keep room for the zero.
  for (auto& c : r.name) c = u'x';
  EXPECT_EQ(sb::FixedText(r.name).size(), sb::kCardNameChars);
  sb::SetFixedText(r.name, std::u16string(500, u'y'));
  EXPECT_EQ(sb::FixedText(r.name).size(), sb::kCardNameChars - 1);
}

TEST(StoreRecords, NewCardTakesTheWalletDefaults) {
  sb::CardDefaults d;
  // Four different values, so that two colours exchanged on the way into the record would be
  // noticed.
  d.cardTextColour = 1;
  d.notesTextColour = 2;
  d.cardBackColour = 3;
  d.notesBackColour = 4;
  d.layoutStyle = 2;
  const sb::CardRecord r = sb::NewCardRecord(d);
  EXPECT_EQ(r.tag, sb::CARD_TAG);
  EXPECT_EQ(r.cardTextColour, 1u);
  EXPECT_EQ(r.notesTextColour, 2u);
  EXPECT_EQ(r.cardBackColour, 3u);
  EXPECT_EQ(r.notesBackColour, 4u);
  EXPECT_EQ(r.layoutStyle, 2u);
  EXPECT_EQ(r.notesSizeSetting, 5u);
  EXPECT_EQ(r.notesSize, 1u);
  EXPECT_EQ(r.hiddenMode, 0u);
}

// ---- FieldBuffer ------------------------------------------------------------------

TEST(StoreFieldBuffer, ItemLayoutWithPadding) {
  uint8_t area[64];
  std::memset(area, 0xEE, sizeof area);
  sb::FieldBuffer fb;
  fb.AttachForWriting(area, sizeof area);
  ASSERT_TRUE(fb.AppendText(501, u"A"));          // 8 + 4
  ASSERT_TRUE(fb.AppendText(502, u"Bc"));         // 8 + 6 + 2 padding
  ASSERT_TRUE(fb.AppendInteger(451, 4));          // 8 + 4
  ASSERT_TRUE(fb.AppendBytes(450, "\x01\x02\x03\x04\x05", 5));  // 8 + 5 + 3
  // Each item is a four-byte id, a four-byte length and the value. The length includes the
  // terminating zero and the padding: "Bc" needs 6 bytes and is recorded as 8, and the 5 raw bytes
  // are recorded as 8 too, so a reader cannot recover the unpadded size from the list.
  const uint8_t want[] = {
      0xF5, 0x01, 0, 0, 4, 0, 0, 0, 'A', 0, 0, 0,
      0xF6, 0x01, 0, 0, 8, 0, 0, 0, 'B', 0, 'c', 0, 0, 0, 0, 0,
      0xC3, 0x01, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0,
      0xC2, 0x01, 0, 0, 8, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0,
  };
  ASSERT_EQ(fb.length(), sizeof want);
  EXPECT_EQ(Bytes(area, area + sizeof want), Bytes(want, want + sizeof want));
  EXPECT_EQ(area[sizeof want], 0xEE);  // nothing written beyond
  EXPECT_TRUE(fb.borrowed());
  // The argument counts characters without the zero. For 2 characters that is 8 + 6 rounded up to
  // 8, giving 16; for none it is 0, because an empty text is not stored at all.
  EXPECT_EQ(sb::TextItemSize(1), 12u);
  EXPECT_EQ(sb::TextItemSize(2), 16u);
  EXPECT_EQ(sb::TextItemSize(0), 0u);
}

TEST(StoreFieldBuffer, AppendRules) {
  // 28 is 16 for the first text plus 12 for the integer. The refused text in between must leave
  // the length alone, or the integer would no longer fit.
  uint8_t area[28];
  sb::FieldBuffer fb;
  fb.AttachForWriting(area, sizeof area);
  EXPECT_TRUE(fb.AppendText(1, u""));     // empty: nothing, success
  EXPECT_TRUE(fb.AppendBytes(2, area, 0));
  EXPECT_EQ(fb.length(), 0u);
  ASSERT_TRUE(fb.AppendText(3, u"abc"));  // 8 + 8 = 16
  EXPECT_FALSE(fb.AppendText(4, u"de"));  // needs 16, 12 left: unchanged
  EXPECT_EQ(fb.length(), 16u);
  EXPECT_TRUE(fb.AppendInteger(5, 7));    // 12: exactly fills
  EXPECT_EQ(fb.length(), 28u);
  EXPECT_FALSE(fb.AppendBytes(6, "x", 1));
  // A reading buffer cannot be appended to.
  sb::FieldBuffer r;
  // Reads the very bytes the writer above produced, so this also checks that both modes agree on
  // the layout.
  r.AttachForReading(area, 28);
  EXPECT_FALSE(r.AppendInteger(1, 1));
  EXPECT_EQ(r.TextOf(3), u"abc");
  EXPECT_EQ(r.IntegerOf(5), 7u);
  // Owned storage.
  sb::FieldBuffer own;
  ASSERT_TRUE(own.Allocate(32));
  EXPECT_FALSE(own.borrowed());
  EXPECT_TRUE(own.AppendText(9, u"zz"));
  EXPECT_EQ(own.TextOf(9), u"zz");
  own.Release();
  EXPECT_EQ(own.length(), 0u);
  EXPECT_EQ(own.data(), nullptr);
}

TEST(StoreFieldBuffer, FindStaysInsideTheList) {
  // 36 bytes: item headers at 0, 8, 20 and 28, and a single four-byte value at 16.
  Bytes list(8 * 4 + 4, 0);
  // item 10: length 0 (absent); item 11: 4 bytes "hi"; item 12: value of 4 but
  // announced as 200 (runs past the end, ends the walk); item 13 after it.
  Le(list, 0, 10, 4);
  Le(list, 4, 0, 4);
  Le(list, 8, 11, 4);
  Le(list, 12, 4, 4);
  Utf16(list, 16, u"h");
  Le(list, 20, 12, 4);
  // The value would start at 28 and end at 228, far beyond the 36 bytes of the list.
  Le(list, 24, 200, 4);
  Le(list, 28, 13, 4);
  sb::FieldBuffer fb;
  fb.AttachForReading(list.data(), static_cast<uint32_t>(list.size()));
  EXPECT_EQ(fb.TextOf(10), u"");
  // With null for both results the call only answers whether the item is present. An item of
  // length 0 counts as absent, just like one that is not listed.
  EXPECT_FALSE(fb.Find(10, nullptr, nullptr));
  EXPECT_EQ(fb.TextOf(11), u"h");
  EXPECT_FALSE(fb.Find(12, nullptr, nullptr));
  EXPECT_FALSE(fb.Find(13, nullptr, nullptr));
  // A missing integer reads as 0, so callers who must tell it from a stored 0 need Find.
  EXPECT_EQ(fb.IntegerOf(99), 0u);
  // A value shorter than 4 bytes has no integer; a text without terminator
  // is read to the stored length only.
  Bytes small(8 + 4, 0);
  Le(small, 0, 451, 4);
  Le(small, 4, 4, 4);
  small[8] = 'a'; small[9] = 0; small[10] = 'b'; small[11] = 0;
  fb.AttachForReading(small.data(), static_cast<uint32_t>(small.size()));
  EXPECT_EQ(fb.TextOf(451), u"ab");
  // Seven bytes cannot hold the eight-byte header. Reading the length regardless would touch a
  // byte outside the attached range.
  fb.AttachForReading(small.data(), 7);  // header only partly there
  EXPECT_EQ(fb.IntegerOf(451), 0u);
}

// ---- Card types ----------------------------------------------------------------------

// Labels of a type in the compact form of the type table (mark after label).
std::string Compact(const sb::CardType& t) {
  // Each field becomes its label number, a letter for its kind and a star if hidden, joined by
  // commas: an upper-first field 1003 gives "1003F" and a hidden field 1002 without a letter gives
  // "1002*". Kinds not listed in the switch add no letter and look alike here.
  std::string s;
  for (uint32_t i = 0; i < t.fieldCount; ++i) {
    const sb::CardTypeField& f = t.fields[i];
    if (i) s += ",";
    s += std::to_string(f.label);
    switch (static_cast<sb::FieldKind>(f.kind)) {
      case sb::FieldKind::UpperAll: s += "A"; break;
      case sb::FieldKind::UpperFirst: s += "F"; break;
      case sb::FieldKind::Url: s += "U"; break;
      case sb::FieldKind::Date: s += "D"; break;
      case sb::FieldKind::YesNo: s += "Y"; break;
      case sb::FieldKind::Telephone: s += "T"; break;
      case sb::FieldKind::Email: s += "E"; break;
      default: break;
    }
    if (f.hidden) s += "*";
  }
  return s;
}

TEST(StoreCardTypes, TableShapeAndFieldKeys) {
  ASSERT_EQ(sb::BuiltinCardTypeCount(), 43u);
  EXPECT_EQ(sb::BuiltinCardTypeAt(43), nullptr);
  // Keys in table order, which is not numeric order: 529 stands before 525, and 511 comes after
  // 540. An index therefore cannot be worked out from a key.
  const uint32_t kKeys[43] = {500, 501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 512, 513, 514, 515,
                              516, 517, 518, 519, 520, 521, 522, 523, 524, 529, 525, 526, 527, 528, 530,
                              531, 532, 533, 534, 535, 536, 537, 538, 539, 540, 511, 541, 542};
  const uint32_t kFieldCounts[43] = {16, 10, 13, 33, 13, 25, 22, 16, 17, 10, 5,  3,  11, 17, 8,
                                     13, 18, 12, 8,  3,  15, 16, 27, 24, 16, 26, 38, 15, 13, 13,
                                     14, 17, 17, 31, 10, 13, 27, 29, 15, 23, 21, 15, 40};
  for (uint32_t i = 0; i < 43; ++i) {
    const sb::CardType* t = sb::BuiltinCardTypeAt(i);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->key, kKeys[i]) << i;
    EXPECT_EQ(t->fieldCount, kFieldCounts[i]) << i;
    EXPECT_EQ(t->name, t->name2);
    EXPECT_LE(t->headlineCount, t->fieldCount);
    EXPECT_EQ(sb::FindCardType(t->key), t);
    // Field keys count up from the type's key plus one, so type 526 with 38 fields uses 527 to
    // 564. Since 527 is also the key of a type, a field key means something only together with its
    // type.
    for (uint32_t f = 0; f < t->fieldCount; ++f) EXPECT_EQ(t->fields[f].key, t->key + f + 1);
  }
  EXPECT_EQ(sb::FindCardType(0), nullptr);
  EXPECT_EQ(sb::FindCardType(543), nullptr);
  EXPECT_EQ(sb::BuiltinCardTypeAt(40)->key, 511u);
  EXPECT_EQ(sb::BuiltinCardTypeAt(40)->name, 10033u);
  EXPECT_EQ(sb::BuiltinCardTypeAt(22)->name, 10024u);
}

TEST(StoreCardTypes, RowsAsListed) {
  // Fields are compared in table order, which need not follow the label numbers: in type 503 label
  // 1314 stands between 1303 and 1304. Type 541 repeats the same three labels five times, giving
  // 15 fields.
  const struct { uint32_t key, name, icon, headline; const char* fields; } kRows[] = {
      {500, 10000, 110, 2, "1000A,1001,1002*,1003F,1004,1005,1006,1007,1008,1009T,1010,1011,1012,1013,1014,1015"},
      {510, 10010, 98, 1, "2000F,2001*,2002F,2003,2004F"},
      {523, 10024, 41, 4,
       "3200A,3201A,3202A,3203A,3204,3205,3206T,3207,3208,3209,3210,3211,3212T,3213,3214,3215T,3219T,"
       "3220T,3221T,3222,3225,3226F,3216F,3217,3218,3223Y,3224"},
      {503, 10003, 30, 3,
       "1300F,1301F,1302A,1303T,1314E,1304T,1305T,1306T,1307T,1308T,1309T,1310,1311,1313T,1315E,1316E,"
       "1317U,1318A,1319A,1320A,1321F,1328A,1312T,1322A,1323A,1324A,1329D,1331A,1330D,1332A,1325A,1326A,1327A"},
      {541, 10042, 57, 0,
       "4401U,4402,4403*,4401U,4402,4403*,4401U,4402,4403*,4401U,4402,4403*,4401U,4402,4403*"},
      {511, 10033, 81, 0,
       "5008,5001,5018,5005,5017,5003,5016,5010,5009,5007,5004,5020,5012,5014,5002,5015,5019,5000,5013,5006,5011"},
  };
  for (const auto& row : kRows) {
    const sb::CardType* t = sb::FindCardType(row.key);
    ASSERT_NE(t, nullptr) << row.key;
    EXPECT_EQ(t->name, row.name);
    EXPECT_EQ(t->icon, row.icon);
    EXPECT_EQ(t->headlineCount, row.headline);
    EXPECT_EQ(Compact(*t), row.fields) << row.key;
  }
  // Type 526 repeats its labels; each field still has its own key.
  const sb::CardType* t526 = sb::FindCardType(526);
  ASSERT_EQ(t526->fieldCount, 38u);
  EXPECT_EQ(t526->fields[4].label, 3604u);
  EXPECT_EQ(t526->fields[12].label, 3604u);
  // 526 + 12 + 1 = 539. Labels 4 and 12 are equal, so only the key tells these two fields apart.
  EXPECT_EQ(t526->fields[12].key, 539u);
  EXPECT_EQ(t526->fields[37].key, 564u);
}

// Stands in for the source of custom types and knows only key 1234. It does not set the custom
// mark, which the test below expects after ResolveCardType, and it appends its field without
// clearing what out already holds.
bool FakeCustom(uint32_t key, sb::CardTypeView* out) {
  if (key != 1234) return false;
  out->key = key;
  out->nameText = u"Locker";
  out->icon = sb::kCustomCardIcon;
  sb::CardTypeFieldView f;
  f.key = 1;
  f.labelText = u"Code";
  f.hidden = true;
  out->fields.push_back(f);
  return true;
}

TEST(StoreCardTypes, ResolveBuiltInFirstThenCustom) {
  sb::CardTypeView v;
  ASSERT_TRUE(sb::ResolveCardType(502, &v));
  EXPECT_FALSE(v.custom);
  EXPECT_EQ(v.nameId, 10002u);
  ASSERT_EQ(v.fields.size(), 13u);
  EXPECT_TRUE(v.fields[4].hidden);
  EXPECT_EQ(v.fields[10].kind, sb::FieldKind::Telephone);
  // The same key is tried before and after the resolver is installed, which shows that the later
  // success comes from the resolver and not from the built-in table.
  EXPECT_FALSE(sb::ResolveCardType(1234, &v));
  sb::SetCustomCardTypeResolver(&FakeCustom);
  ASSERT_TRUE(sb::ResolveCardType(1234, &v));
  EXPECT_TRUE(v.custom);
  EXPECT_EQ(v.nameText, u"Locker");
  EXPECT_FALSE(sb::ResolveCardType(0, &v));
  EXPECT_FALSE(sb::ResolveCardType(4321, &v));
  // The resolver is set for the whole program, not for v, so it is removed again to keep key 1234
  // unknown to other tests.
  sb::SetCustomCardTypeResolver(nullptr);
}

TEST(StoreCardTypes, DefaultCategories) {
  EXPECT_EQ(sb::kDefaultCategories[0].name, 558u);
  EXPECT_EQ(sb::kDefaultCategories[0].defaultCardType, 502u);
  EXPECT_EQ(sb::kDefaultCategories[1].defaultCardType, 526u);
  EXPECT_EQ(sb::kDefaultCategories[2].icon, 5u);
  EXPECT_EQ(sb::kDefaultCategories[3].icon, 110u);
  // Each default category must name a built-in type, because no custom resolver is installed here
  // to supply a missing one.
  for (const auto& c : sb::kDefaultCategories) EXPECT_NE(sb::FindCardType(c.defaultCardType), nullptr);
}

}  // namespace
