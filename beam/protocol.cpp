/*
 * Turns the beam header and the one-card file into bytes and back, field by field. Header decoding
 * judges nothing and leaves that to the receiver, while card parsing checks the magic and both
 * lengths before it hands out a pointer into the caller's buffer.
 */
#include "beam/protocol.h"

#include <cstring>

#include "store/bytes.h"

namespace sb {

void EncodeBeamHeader(const BeamHeader& h, uint8_t out[kBeamHeaderSize]) {
  std::memset(out, 0, kBeamHeaderSize);
  PutU32(out + bhd::kHeaderLength, h.headerLength);
  PutU32(out + bhd::kFileSize, h.fileSize);
  PutU32(out + bhd::kKind, h.kind);
  PutU32(out + bhd::kAttributes, h.attributes);
  PutText(out + bhd::kFileName, h.fileName, kBeamFileNameChars);
  PutU64(out + bhd::kWriteTime, h.writeTime);
  std::memcpy(out + bhd::kDigest, h.digest, 16);
}

// Reads exactly kBeamHeaderSize bytes, so the caller must have gathered that many.
BeamHeader DecodeBeamHeader(const uint8_t in[kBeamHeaderSize]) {
  BeamHeader h;
  h.headerLength = GetU32(in + bhd::kHeaderLength);
  h.fileSize = GetU32(in + bhd::kFileSize);
  h.kind = GetU32(in + bhd::kKind);
  h.attributes = GetU32(in + bhd::kAttributes);
  GetText(in + bhd::kFileName, h.fileName, kBeamFileNameChars);
  h.writeTime = GetU64(in + bhd::kWriteTime);
  std::memcpy(h.digest, in + bhd::kDigest, 16);
  return h;
}

bool BuildBeamCardFile(const CardRecord& record, const uint8_t* data, SecureBytes* out) {
  // Null data means length 0, whatever the record says.
  uint64_t length = data ? record.dataLength : 0;
  uint64_t total = kBeamCardFixed + length;
  // The total is stored in 32 bits.
  if (total > 0xFFFFFFFFu) return false;
  CardRecord copy = record;
  // The stored record must state the length really written, or ParseBeamCardFile would answer
  // WrongLength.
  copy.dataLength = static_cast<uint32_t>(length);
  out->assign(static_cast<size_t>(total), 0);
  uint8_t* p = out->data();
  PutU32(p, BEAM_CARD_MAGIC);
  // The total counts the fixed part too: 10 data bytes give 270.
  PutU32(p + 4, static_cast<uint32_t>(total));
  EncodeCardRecord(copy, p + 8);
  if (length) std::memcpy(p + kBeamCardFixed, data, static_cast<size_t>(length));
  return true;
}

BeamCardFileStatus ParseBeamCardFile(const uint8_t* file, size_t size, CardRecord* record,
                                     const uint8_t** data, uint32_t* dataLength) {
  // Comes first, since the reads below need the 260 fixed bytes.
  if (size < kBeamCardFixed) return BeamCardFileStatus::TooShort;
  if (GetU32(file) != BEAM_CARD_MAGIC) return BeamCardFileStatus::WrongMagic;
  if (GetU32(file + 4) != size) return BeamCardFileStatus::WrongTotal;
  // The record is already filled in when WrongLength is returned; data and dataLength are set only
  // on Ok.
  DecodeCardRecord(file + 8, record);
  // A record whose length disagrees with the bytes after it would make the
  // wallet store a card whose data reads past what arrived (or drops part).
  if (record->dataLength != size - kBeamCardFixed) return BeamCardFileStatus::WrongLength;
  *dataLength = record->dataLength;
  *data = record->dataLength ? file + kBeamCardFixed : nullptr;
  return BeamCardFileStatus::Ok;
}

}  // namespace sb
