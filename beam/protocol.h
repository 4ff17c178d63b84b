// The beam wire format: the 552-byte BeamHeader the sender opens with, the
// receiver's 4-byte reply codes and 1-byte flow-control answers, and the
// BeamCardFile that carries one card (record and plain data).
//
// Everything is little-endian and encoded field by field. Decoding never
// reads outside the bytes it is given; the checks a receiver makes live in
// ParseBeamCardFile and in the receiving state machine (beam/receive.h).
//
// Ownership: callers pass every buffer. Threads: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/records.h"
#include "store/secure.h"

namespace sb {

// ---- Exchange constants ---------------------------------------------------------
constexpr uint32_t BEAM_ACCEPTED = 0x01234567u;
constexpr uint32_t BEAM_NO_SPACE = 0x01010101u;
constexpr uint32_t BEAM_CANNOT_CREATE = 0x02020202u;
constexpr uint8_t BEAM_CHUNK_OK = 0x55;      // 'U'
constexpr uint8_t BEAM_CHUNK_FAILED = 0x22;  // '"'

constexpr uint32_t kBeamHeaderSize = 552;
constexpr uint32_t kBeamHeaderBuffer = 1024;  // the most header bytes a receiver keeps
constexpr uint32_t kBeamKindFile = 1;
constexpr size_t kBeamPiece = 2048;           // bytes in flight before an answer
constexpr uint64_t kBeamSpareStorage = 10000;  // free storage kept beyond the file
// The largest card file a receiver takes: an attachment at attach's 64 MiB
// cap, with room for the card's record and its other items. Larger
// announcements are refused from the header, before any byte is buffered.
constexpr uint32_t kBeamMaxFileSize = (64u << 20) + (1u << 20);

// The service both roles meet at, NUL-padded to 25 bytes in an IrDA address.
constexpr char kBeamServiceName[] = "HalForIRServ1";
constexpr size_t kIrdaServiceNameSize = 25;

namespace bhd {
constexpr size_t kHeaderLength = 0;
constexpr size_t kFileSize = 4;
constexpr size_t kKind = 8;
constexpr size_t kAttributes = 12;
constexpr size_t kFileName = 16;  // 512 bytes, 256 UTF-16 units
constexpr size_t kWriteTime = 528;
constexpr size_t kDigest = 536;
}  // namespace bhd
constexpr size_t kBeamFileNameChars = 256;

struct BeamHeader {
  uint32_t headerLength = kBeamHeaderSize;
  uint32_t fileSize = 0;
  uint32_t kind = kBeamKindFile;
  uint32_t attributes = 0;
  char16_t fileName[kBeamFileNameChars] = {};
  uint64_t writeTime = 0;
  uint8_t digest[16] = {};
};

void EncodeBeamHeader(const BeamHeader& h, uint8_t out[kBeamHeaderSize]);
BeamHeader DecodeBeamHeader(const uint8_t in[kBeamHeaderSize]);

// ---- BeamCardFile -------------------------------------------------------------------
constexpr uint32_t BEAM_CARD_MAGIC = 3020;  // bytes CC 0B 00 00
constexpr size_t kBeamCardFixed = 8 + kRecordSize;  // 260: magic, total, record

// The file for a card as ReadCard gives it: `data` holds record.dataLength
// bytes (null when the length is 0). False when the sizes do not fit 32 bits.
bool BuildBeamCardFile(const CardRecord& record, const uint8_t* data, SecureBytes* out);

enum class BeamCardFileStatus {
  Ok,
  TooShort,      // fewer than 260 bytes
  WrongMagic,
  WrongTotal,    // the total field is not the file's size
  WrongLength,   // the record's dataLength is not what follows the record
  DamagedItems,  // the data's items do not parse as the wallet check parses them
};

// Checks and decodes a received card file. On Ok, `record` holds the card
// record and `data`/`dataLength` point into `file` at what follows it.
BeamCardFileStatus ParseBeamCardFile(const uint8_t* file, size_t size, CardRecord* record,
                                     const uint8_t** data, uint32_t* dataLength);

}  // namespace sb
