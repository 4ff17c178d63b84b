#include "store/records.h"

#include <cstring>

#include "store/bytes.h"

namespace sb {

// Exactly 64 bytes with no terminating zero, so it must be handled with its length and never as a
// C string. 0xAE is the registered sign as one Latin-1 byte.
const uint8_t kBanner[kBannerSize] = {
    'H', 'a', 'l', 'c', 'y', 'o', 'n', ' ', 'F', 'o', 'r', 'g', 'e', 0xAE, ' ', 'S',
    'a', 'f', 'e', 'b', 'i', 'n', 'd', 'e', 'r', 0xAE, ' ', 'F', 'i', 'l', 'e', '\r',
    '\n', 'P', 'e', 'r', 's', 'o', 'n', 'a', 'l', ' ', 's', 'e', 'c', 'u', 'r', 'e',
    ' ', 'c', 'a', 'r', 'd', ' ', 'w', 'a', 'l', 'l', 'e', 't', '\r', '\n', '\r', '\n',
};

void EncodeCustomFormsSettings(const CustomFormsSettings& s, uint8_t out[kCustomFormsSize]) {
  PutU32(out + cfs::kUseCustomForms, s.useCustomForms);
  // The length is in UTF-16 units, not bytes: 260 units take 520 bytes, which from offset 4 reach
  // the block's end at 524.
  PutText(out + cfs::kFormsFileName, s.formsFileName, 260);
}

CustomFormsSettings DecodeCustomFormsSettings(const uint8_t in[kCustomFormsSize]) {
  CustomFormsSettings s;
  s.useCustomForms = GetU32(in + cfs::kUseCustomForms);
  GetText(in + cfs::kFormsFileName, s.formsFileName, 260);
  return s;
}

// The switches are stored as full 32-bit values and not reduced to 0 or 1, so an unusual nonzero
// value in a file survives a load and save.
void EncodeSecuritySettings(const SecuritySettings& s, uint8_t out[kSecuritySize]) {
  PutU32(out + sec::kIdleLockOn, s.idleLockOn);
  PutU32(out + sec::kIdleMinutes, s.idleMinutes);
  PutU32(out + sec::kExitOnIdle, s.exitOnIdle);
  PutU32(out + sec::kLockoutOn, s.lockoutOn);
  PutU32(out + sec::kMaxFailedAttempts, s.maxFailedAttempts);
  PutU32(out + sec::kLockoutMinutes, s.lockoutMinutes);
  PutU32(out + sec::kPasswordAtOpen, s.passwordAtOpen);
  // These bytes sit between passwordAtOpen and lockedOut (28 to 35). They are carried along so
  // that rewriting the settings does not alter them.
  std::memcpy(out + sec::kReserved, s.reserved, 8);
  PutU32(out + sec::kLockedOut, s.lockedOut);
  EncodeSystemTime(s.lockoutStart, out + sec::kLockoutStart);
}

SecuritySettings DecodeSecuritySettings(const uint8_t in[kSecuritySize]) {
  SecuritySettings s;
  s.idleLockOn = GetU32(in + sec::kIdleLockOn);
  s.idleMinutes = GetU32(in + sec::kIdleMinutes);
  s.exitOnIdle = GetU32(in + sec::kExitOnIdle);
  s.lockoutOn = GetU32(in + sec::kLockoutOn);
  s.maxFailedAttempts = GetU32(in + sec::kMaxFailedAttempts);
  s.lockoutMinutes = GetU32(in + sec::kLockoutMinutes);
  s.passwordAtOpen = GetU32(in + sec::kPasswordAtOpen);
  std::memcpy(s.reserved, in + sec::kReserved, 8);
  s.lockedOut = GetU32(in + sec::kLockedOut);
  s.lockoutStart = DecodeSystemTime(in + sec::kLockoutStart);
  return s;
}

void EncodeCardDefaults(const CardDefaults& s, uint8_t out[kCardDefaultsSize]) {
  PutU32(out + cdf::kTextSizeIndex, s.textSizeIndex);
  PutU32(out + cdf::kCardTextColour, s.cardTextColour);
  PutU32(out + cdf::kNotesTextColour, s.notesTextColour);
  PutU32(out + cdf::kCardBackColour, s.cardBackColour);
  PutU32(out + cdf::kNotesBackColour, s.notesBackColour);
  // The one 16-bit field here: it ends at 22, where the reserved bytes start and run to 40.
  PutU16(out + cdf::kLayoutStyle, s.layoutStyle);
  std::memcpy(out + cdf::kReserved, s.reserved, 18);
}

CardDefaults DecodeCardDefaults(const uint8_t in[kCardDefaultsSize]) {
  CardDefaults s;
  s.textSizeIndex = GetU32(in + cdf::kTextSizeIndex);
  s.cardTextColour = GetU32(in + cdf::kCardTextColour);
  s.notesTextColour = GetU32(in + cdf::kNotesTextColour);
  s.cardBackColour = GetU32(in + cdf::kCardBackColour);
  s.notesBackColour = GetU32(in + cdf::kNotesBackColour);
  s.layoutStyle = GetU16(in + cdf::kLayoutStyle);
  std::memcpy(s.reserved, in + cdf::kReserved, 18);
  return s;
}

// Writes what the struct holds, magics and banner included. A default-constructed WalletHeader has
// zeros there and would encode to a header that HeaderLooksValid rejects; start from
// InitialWalletHeader or from a decoded header.
void EncodeWalletHeader(const WalletHeader& h, uint8_t out[kHeaderSize]) {
  std::memcpy(out + hdr::kBanner, h.banner, 64);
  std::memcpy(out + hdr::kVersionText, h.versionText, 8);
  std::memcpy(out + hdr::kEditionText, h.editionText, 4);
  PutU32(out + hdr::kMagic1, h.magic1);
  PutU16(out + hdr::kFormatMajor, h.formatMajor);
  PutU16(out + hdr::kFormatMinor, h.formatMinor);
  PutU16(out + hdr::kFormatBuild, h.formatBuild);
  EncodeSystemTime(h.lastChange, out + hdr::kLastChange);
  std::memcpy(out + hdr::kReserved1, h.reserved1, 2);
  PutU32(out + hdr::kIdCounter, h.idCounter);
  std::memcpy(out + hdr::kReserved2, h.reserved2, 16);
  // The three blocks lie back to back from 124 to 744, each encoder filling only its own part:
  // 524, 56 and 40 bytes.
  EncodeCustomFormsSettings(h.customForms, out + hdr::kCustomForms);
  EncodeSecuritySettings(h.security, out + hdr::kSecurity);
  EncodeCardDefaults(h.cardDefaults, out + hdr::kCardDefaults);
  PutU32(out + hdr::kPasswordSet, h.passwordSet);
  PutU32(out + hdr::kKeySize, h.keySize);
  std::memcpy(out + hdr::kSalt, h.salt, 8);
  std::memcpy(out + hdr::kReserved3, h.reserved3, 56);
  std::memcpy(out + hdr::kVerifier, h.verifier, 16);
  PutU32(out + hdr::kRekeyMarker1, h.rekeyMarker1);
  PutU32(out + hdr::kRekeyMarker2, h.rekeyMarker2);
  PutU32(out + hdr::kMagic2, h.magic2);
}

// Accepts any 844 bytes, so a result says nothing about whether they came from a wallet. The
// magics and the banner are kept as read, which lets a later encode reproduce them.
WalletHeader DecodeWalletHeader(const uint8_t in[kHeaderSize]) {
  WalletHeader h;
  std::memcpy(h.banner, in + hdr::kBanner, 64);
  std::memcpy(h.versionText, in + hdr::kVersionText, 8);
  std::memcpy(h.editionText, in + hdr::kEditionText, 4);
  h.magic1 = GetU32(in + hdr::kMagic1);
  h.formatMajor = GetU16(in + hdr::kFormatMajor);
  h.formatMinor = GetU16(in + hdr::kFormatMinor);
  h.formatBuild = GetU16(in + hdr::kFormatBuild);
  h.lastChange = DecodeSystemTime(in + hdr::kLastChange);
  std::memcpy(h.reserved1, in + hdr::kReserved1, 2);
  h.idCounter = GetU32(in + hdr::kIdCounter);
  std::memcpy(h.reserved2, in + hdr::kReserved2, 16);
  h.customForms = DecodeCustomFormsSettings(in + hdr::kCustomForms);
  h.security = DecodeSecuritySettings(in + hdr::kSecurity);
  h.cardDefaults = DecodeCardDefaults(in + hdr::kCardDefaults);
  h.passwordSet = GetU32(in + hdr::kPasswordSet);
  h.keySize = GetU32(in + hdr::kKeySize);
  std::memcpy(h.salt, in + hdr::kSalt, 8);
  std::memcpy(h.reserved3, in + hdr::kReserved3, 56);
  std::memcpy(h.verifier, in + hdr::kVerifier, 16);
  h.rekeyMarker1 = GetU32(in + hdr::kRekeyMarker1);
  h.rekeyMarker2 = GetU32(in + hdr::kRekeyMarker2);
  h.magic2 = GetU32(in + hdr::kMagic2);
  return h;
}

WalletHeader InitialWalletHeader() {
  WalletHeader h;
  std::memcpy(h.banner, kBanner, kBannerSize);
  std::memcpy(h.versionText, "(3.00b)", 7);
  std::memcpy(h.editionText, "(P)", 3);
  h.magic1 = HEADER_MAGIC_1;
  h.magic2 = HEADER_MAGIC_2;
  h.formatMajor = 3;
  h.formatMinor = 0;
  h.formatBuild = 0;
  h.lastChange = NowUtc();
  h.idCounter = FIRST_ID_COUNTER;
  h.security.idleLockOn = 1;  // a password wallet locks itself when left idle
  h.security.idleMinutes = 20;
  h.security.maxFailedAttempts = 5;
  h.security.lockoutMinutes = 10;
  h.cardDefaults.textSizeIndex = 1;
  h.cardDefaults.cardBackColour = 0xFFFFFF;
  h.cardDefaults.notesBackColour = 0xFFFFFF;
  h.cardDefaults.layoutStyle = 1;
  return h;
}

// Needs all 844 bytes readable, since the second magic is the header's last field, at 840. The
// banner is compared only over its first 40 bytes, so different wording in bytes 40 to 63 is
// accepted, and the format numbers are not looked at.
bool HeaderLooksValid(const uint8_t in[kHeaderSize]) {
  return std::memcmp(in, kBanner, kBannerCompared) == 0 && GetU32(in + hdr::kMagic1) == HEADER_MAGIC_1 &&
         GetU32(in + hdr::kMagic2) == HEADER_MAGIC_2;
}

void EncodeCategoryRecord(const CategoryRecord& r, uint8_t out[kRecordSize]) {
  PutU32(out + cat::kTag, r.tag);
  // The id must stay at offset 4 in both record kinds: RecordWalk::id() reads it there without
  // looking at the tag.
  PutU32(out + cat::kId, r.id);
  EncodeSystemTime(r.changed, out + cat::kChanged);
  PutU32(out + cat::kProtected, r.protectedFlag);
  PutU32(out + cat::kDefaultCardType, r.defaultCardType);
  PutU32(out + cat::kIcon, r.icon);
  PutText(out + cat::kName, r.name, kCategoryNameChars);
}

CategoryRecord DecodeCategoryRecord(const uint8_t in[kRecordSize]) {
  CategoryRecord r;
  DecodeCategoryRecord(in, &r);
  return r;
}

// Assigns each field of the struct, so a record being reused needs no clearing first. The tag is
// copied, not tested; the caller must know from it, for example through RecordWalk::isCard(), that
// this is a category.
void DecodeCategoryRecord(const uint8_t in[kRecordSize], CategoryRecord* out) {
  CategoryRecord& r = *out;
  r.tag = GetU32(in + cat::kTag);
  r.id = GetU32(in + cat::kId);
  r.changed = DecodeSystemTime(in + cat::kChanged);
  r.protectedFlag = GetU32(in + cat::kProtected);
  r.defaultCardType = GetU32(in + cat::kDefaultCardType);
  r.icon = GetU32(in + cat::kIcon);
  GetText(in + cat::kName, r.name, kCategoryNameChars);
}

// Writes the 252-byte record only; the data block is the caller's to write right after it.
void EncodeCardRecord(const CardRecord& r, uint8_t out[kRecordSize]) {
  PutU32(out + crd::kTag, r.tag);
  PutU32(out + crd::kId, r.id);
  EncodeSystemTime(r.modified, out + crd::kModified);
  PutU32(out + crd::kDataEncrypted, r.dataEncrypted);
  PutU32(out + crd::kCategoryId, r.categoryId);
  PutU32(out + crd::kCardTypeKey, r.cardTypeKey);
  PutU32(out + crd::kIcon, r.icon);
  PutU32(out + crd::kNotesTextColour, r.notesTextColour);
  PutU32(out + crd::kNotesBackColour, r.notesBackColour);
  PutU32(out + crd::kCardTextColour, r.cardTextColour);
  PutU32(out + crd::kCardBackColour, r.cardBackColour);
  PutU16(out + crd::kNotesSizeSetting, r.notesSizeSetting);
  PutU16(out + crd::kNotesSize, r.notesSize);
  PutU16(out + crd::kHiddenShown, r.hiddenShown);
  PutU16(out + crd::kHiddenMode, r.hiddenMode);
  PutU16(out + crd::kLayoutStyle, r.layoutStyle);
  PutU16(out + crd::kReserved, r.reserved);
  // Must equal the size of the data block that follows, because RecordWalk::Next finds the next
  // record by it. For a card at 844 with dataLength 100, the next tag is looked for at 844 + 252 +
  // 100 = 1196.
  PutU32(out + crd::kDataLength, r.dataLength);
  PutU16(out + crd::kPicturePosition, r.picturePosition);
  // Single bytes, so they are stored directly with no byte order to convert.
  out[crd::kDisplayFlags] = r.displayFlags;
  out[crd::kSoundFlags] = r.soundFlags;
  PutText(out + crd::kName, r.name, kCardNameChars);
}

CardRecord DecodeCardRecord(const uint8_t in[kRecordSize]) {
  CardRecord r;
  DecodeCardRecord(in, &r);
  return r;
}

// Like the category version, it fills an existing struct completely and tests nothing. dataLength
// is whatever the record says and may reach past the end of the file, so compare it with the file
// size before using it to size a read.
void DecodeCardRecord(const uint8_t in[kRecordSize], CardRecord* out) {
  CardRecord& r = *out;
  r.tag = GetU32(in + crd::kTag);
  r.id = GetU32(in + crd::kId);
  r.modified = DecodeSystemTime(in + crd::kModified);
  r.dataEncrypted = GetU32(in + crd::kDataEncrypted);
  r.categoryId = GetU32(in + crd::kCategoryId);
  r.cardTypeKey = GetU32(in + crd::kCardTypeKey);
  r.icon = GetU32(in + crd::kIcon);
  r.notesTextColour = GetU32(in + crd::kNotesTextColour);
  r.notesBackColour = GetU32(in + crd::kNotesBackColour);
  r.cardTextColour = GetU32(in + crd::kCardTextColour);
  r.cardBackColour = GetU32(in + crd::kCardBackColour);
  r.notesSizeSetting = GetU16(in + crd::kNotesSizeSetting);
  r.notesSize = GetU16(in + crd::kNotesSize);
  r.hiddenShown = GetU16(in + crd::kHiddenShown);
  r.hiddenMode = GetU16(in + crd::kHiddenMode);
  r.layoutStyle = GetU16(in + crd::kLayoutStyle);
  r.reserved = GetU16(in + crd::kReserved);
  r.dataLength = GetU32(in + crd::kDataLength);
  r.picturePosition = GetU16(in + crd::kPicturePosition);
  r.displayFlags = in[crd::kDisplayFlags];
  r.soundFlags = in[crd::kSoundFlags];
  GetText(in + crd::kName, r.name, kCardNameChars);
}

// Leaves id, categoryId, modified, dataLength and the name at their zero defaults for the caller
// to fill in. The wallet's textSizeIndex is not carried over; the notes size fields get fixed
// values instead.
CardRecord NewCardRecord(const CardDefaults& d) {
  CardRecord r;
  r.tag = CARD_TAG;
  r.notesTextColour = d.notesTextColour;
  r.notesBackColour = d.notesBackColour;
  r.cardTextColour = d.cardTextColour;
  r.cardBackColour = d.cardBackColour;
  r.layoutStyle = d.layoutStyle;
  r.notesSizeSetting = 5;
  r.notesSize = 1;
  return r;
}

// The name is the last field and must end exactly at the record's end: 36 + 2 * 108 = 252, and for
// cards 76 + 2 * 88 = 252.
static_assert(cat::kName + 2 * kCategoryNameChars == kRecordSize, "category record is 252 bytes");
static_assert(crd::kName + 2 * kCardNameChars == kRecordSize, "card record is 252 bytes");
static_assert(hdr::kMagic2 + 4 == kHeaderSize, "header is 844 bytes");
// Each block's size must equal the distance to whatever follows it: 648 - 124 = 524, 704 - 648 =
// 56 and 744 - 704 = 40. Otherwise one block's encoder would write into the next.
static_assert(hdr::kSecurity - hdr::kCustomForms == kCustomFormsSize, "forms block");
static_assert(hdr::kCardDefaults - hdr::kSecurity == kSecuritySize, "security block");
static_assert(hdr::kPasswordSet - hdr::kCardDefaults == kCardDefaultsSize, "defaults block");
// Checks that the last field ends with its block, here 40 + 16 = 56. Two offsets swapped or
// overlapping further inside a block would still compile, so check those by hand when changing a
// layout.
static_assert(sec::kLockoutStart + 16 == kSecuritySize, "security block layout");
static_assert(cdf::kReserved + 18 == kCardDefaultsSize, "defaults block layout");
static_assert(cfs::kFormsFileName + 520 == kCustomFormsSize, "forms block layout");

}  // namespace sb
