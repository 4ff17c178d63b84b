// The wallet file's fixed layouts: the 844-byte header with its three
// settings blocks, and the two 252-byte record kinds. The structs are plain
// in-memory copies that keep every byte of the file (reserved bytes too), so
// decode followed by encode gives back the same bytes. Offsets are the named
// constants below; Encode*/Decode* convert field by field, little-endian.
//
// Ownership: callers pass the byte buffers. Failure: decoding never fails (a
// damaged record decodes to whatever its bytes say); checks belong to the
// document. Threads: any.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/bytes.h"
#include "store/clock.h"

namespace sb {

// ---- Constants of the format ----------------------------------------------
constexpr uint32_t HEADER_MAGIC_1 = 0xB8161967u;
constexpr uint32_t HEADER_MAGIC_2 = 0xB1281966u;
constexpr uint32_t REKEY_FAILED_MARK = 0x40404040u;
constexpr uint32_t CATEGORY_TAG = 0x404F4F40u;
constexpr uint32_t CARD_TAG = 0x26F4F426u;
constexpr uint32_t FIRST_ID_COUNTER = 0xA000u;  // a new wallet's counter; first id 0xA001

constexpr size_t kHeaderSize = 844;
constexpr size_t kRecordSize = 252;
constexpr size_t kBannerSize = 64;
constexpr size_t kBannerCompared = 40;
extern const uint8_t kBanner[kBannerSize];  // "Halcyon Forge\xAE Safebinder\xAE File\r\n..."

// ---- Header offsets --------------------------------------------------------
namespace hdr {
constexpr size_t kBanner = 0;
constexpr size_t kVersionText = 64;   // 8 bytes
constexpr size_t kEditionText = 72;   // 4 bytes
constexpr size_t kMagic1 = 76;
constexpr size_t kFormatMajor = 80;
constexpr size_t kFormatMinor = 82;
constexpr size_t kFormatBuild = 84;
constexpr size_t kLastChange = 86;
constexpr size_t kReserved1 = 102;    // 2 bytes
constexpr size_t kIdCounter = 104;
constexpr size_t kReserved2 = 108;    // 16 bytes
constexpr size_t kCustomForms = 124;  // 524 bytes
constexpr size_t kSecurity = 648;     // 56 bytes
constexpr size_t kCardDefaults = 704; // 40 bytes
constexpr size_t kPasswordSet = 744;
constexpr size_t kKeySize = 748;
constexpr size_t kSalt = 752;         // 8 bytes
constexpr size_t kReserved3 = 760;    // 56 bytes
constexpr size_t kVerifier = 816;     // 16 bytes
constexpr size_t kRekeyMarker1 = 832;
constexpr size_t kRekeyMarker2 = 836;
constexpr size_t kMagic2 = 840;
}  // namespace hdr

// CustomFormsSettings, 524 bytes at header offset 124.
constexpr size_t kCustomFormsSize = 524;
namespace cfs {
constexpr size_t kUseCustomForms = 0;
constexpr size_t kFormsFileName = 4;  // 520 bytes, 260 UTF-16 units
}  // namespace cfs
struct CustomFormsSettings {
  uint32_t useCustomForms = 0;
  char16_t formsFileName[260] = {};
};

// SecuritySettings, 56 bytes at header offset 648.
constexpr size_t kSecuritySize = 56;
namespace sec {
constexpr size_t kIdleLockOn = 0;
constexpr size_t kIdleMinutes = 4;
constexpr size_t kExitOnIdle = 8;
constexpr size_t kLockoutOn = 12;
constexpr size_t kMaxFailedAttempts = 16;
constexpr size_t kLockoutMinutes = 20;
constexpr size_t kPasswordAtOpen = 24;
constexpr size_t kReserved = 28;  // 8 bytes
constexpr size_t kLockedOut = 36;
constexpr size_t kLockoutStart = 40;  // 16 bytes
}  // namespace sec
struct SecuritySettings {
  uint32_t idleLockOn = 0;
  uint32_t idleMinutes = 0;
  uint32_t exitOnIdle = 0;
  uint32_t lockoutOn = 0;
  uint32_t maxFailedAttempts = 0;
  uint32_t lockoutMinutes = 0;
  uint32_t passwordAtOpen = 0;
  uint8_t reserved[8] = {};
  uint32_t lockedOut = 0;
  SystemTime lockoutStart;
};

// CardDefaults, 40 bytes at header offset 704.
constexpr size_t kCardDefaultsSize = 40;
namespace cdf {
constexpr size_t kTextSizeIndex = 0;
constexpr size_t kCardTextColour = 4;
constexpr size_t kNotesTextColour = 8;
constexpr size_t kCardBackColour = 12;
constexpr size_t kNotesBackColour = 16;
constexpr size_t kLayoutStyle = 20;  // u16
constexpr size_t kReserved = 22;     // 18 bytes
}  // namespace cdf
struct CardDefaults {
  uint32_t textSizeIndex = 0;
  uint32_t cardTextColour = 0;
  uint32_t notesTextColour = 0;
  uint32_t cardBackColour = 0;
  uint32_t notesBackColour = 0;
  uint16_t layoutStyle = 0;
  uint8_t reserved[18] = {};
};

struct WalletHeader {
  uint8_t banner[64] = {};
  uint8_t versionText[8] = {};
  uint8_t editionText[4] = {};
  uint32_t magic1 = 0;
  uint16_t formatMajor = 0;
  uint16_t formatMinor = 0;
  uint16_t formatBuild = 0;
  SystemTime lastChange;
  uint8_t reserved1[2] = {};
  uint32_t idCounter = 0;
  uint8_t reserved2[16] = {};
  CustomFormsSettings customForms;
  SecuritySettings security;
  CardDefaults cardDefaults;
  uint32_t passwordSet = 0;
  uint32_t keySize = 0;
  uint8_t salt[8] = {};
  uint8_t reserved3[56] = {};
  uint8_t verifier[16] = {};
  uint32_t rekeyMarker1 = 0;
  uint32_t rekeyMarker2 = 0;
  uint32_t magic2 = 0;
};

void EncodeCustomFormsSettings(const CustomFormsSettings& s, uint8_t out[kCustomFormsSize]);
CustomFormsSettings DecodeCustomFormsSettings(const uint8_t in[kCustomFormsSize]);
void EncodeSecuritySettings(const SecuritySettings& s, uint8_t out[kSecuritySize]);
SecuritySettings DecodeSecuritySettings(const uint8_t in[kSecuritySize]);
void EncodeCardDefaults(const CardDefaults& s, uint8_t out[kCardDefaultsSize]);
CardDefaults DecodeCardDefaults(const uint8_t in[kCardDefaultsSize]);
void EncodeWalletHeader(const WalletHeader& h, uint8_t out[kHeaderSize]);
WalletHeader DecodeWalletHeader(const uint8_t in[kHeaderSize]);

// The header a new wallet receives (lastChange = now).
WalletHeader InitialWalletHeader();
// Banner (first 40 bytes) and both magics.
bool HeaderLooksValid(const uint8_t in[kHeaderSize]);

// ---- CategoryRecord ----------------------------------------------------------
namespace cat {
constexpr size_t kTag = 0;
constexpr size_t kId = 4;
constexpr size_t kChanged = 8;
constexpr size_t kProtected = 24;
constexpr size_t kDefaultCardType = 28;
constexpr size_t kIcon = 32;
constexpr size_t kName = 36;  // 216 bytes, 108 UTF-16 units
}  // namespace cat
constexpr size_t kCategoryNameChars = 108;
struct CategoryRecord {
  uint32_t tag = CATEGORY_TAG;
  uint32_t id = 0;
  SystemTime changed;
  uint32_t protectedFlag = 0;
  uint32_t defaultCardType = 0;
  uint32_t icon = 0;
  char16_t name[kCategoryNameChars] = {};
};

// ---- CardRecord ----------------------------------------------------------------
namespace crd {
constexpr size_t kTag = 0;
constexpr size_t kId = 4;
constexpr size_t kModified = 8;
constexpr size_t kDataEncrypted = 24;
constexpr size_t kCategoryId = 28;
constexpr size_t kCardTypeKey = 32;
constexpr size_t kIcon = 36;
constexpr size_t kNotesTextColour = 40;
constexpr size_t kNotesBackColour = 44;
constexpr size_t kCardTextColour = 48;
constexpr size_t kCardBackColour = 52;
constexpr size_t kNotesSizeSetting = 56;  // u16
constexpr size_t kNotesSize = 58;         // u16
constexpr size_t kHiddenShown = 60;       // u16
constexpr size_t kHiddenMode = 62;        // u16
constexpr size_t kLayoutStyle = 64;       // u16
constexpr size_t kReserved = 66;          // u16
constexpr size_t kDataLength = 68;
constexpr size_t kPicturePosition = 72;   // u16
constexpr size_t kDisplayFlags = 74;      // u8
constexpr size_t kSoundFlags = 75;        // u8
constexpr size_t kName = 76;              // 176 bytes, 88 UTF-16 units
}  // namespace crd
constexpr size_t kCardNameChars = 88;
struct CardRecord {
  uint32_t tag = CARD_TAG;
  uint32_t id = 0;
  SystemTime modified;
  uint32_t dataEncrypted = 0;
  uint32_t categoryId = 0;
  uint32_t cardTypeKey = 0;
  uint32_t icon = 0;
  uint32_t notesTextColour = 0;
  uint32_t notesBackColour = 0;
  uint32_t cardTextColour = 0;
  uint32_t cardBackColour = 0;
  uint16_t notesSizeSetting = 0;
  uint16_t notesSize = 0;
  uint16_t hiddenShown = 0;
  uint16_t hiddenMode = 0;
  uint16_t layoutStyle = 0;
  uint16_t reserved = 0;
  uint32_t dataLength = 0;
  uint16_t picturePosition = 0;
  uint8_t displayFlags = 0;
  uint8_t soundFlags = 0;
  char16_t name[kCardNameChars] = {};
};

void EncodeCategoryRecord(const CategoryRecord& r, uint8_t out[kRecordSize]);
CategoryRecord DecodeCategoryRecord(const uint8_t in[kRecordSize]);
void EncodeCardRecord(const CardRecord& r, uint8_t out[kRecordSize]);
CardRecord DecodeCardRecord(const uint8_t in[kRecordSize]);
// The same, into an existing record (lists decode in place).
void DecodeCategoryRecord(const uint8_t in[kRecordSize], CategoryRecord* out);
void DecodeCardRecord(const uint8_t in[kRecordSize], CardRecord* out);

// A new card's record: card tag, the display defaults of the wallet and the
// fixed starting values (notesSizeSetting 5, notesSize 1).
CardRecord NewCardRecord(const CardDefaults& defaults);

}  // namespace sb
