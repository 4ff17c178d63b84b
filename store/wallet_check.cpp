// The wallet check. See wallet_check.h.
#include "store/wallet_check.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "store/bytes.h"
#include "store/field_buffer.h"
#include "store/record_walk.h"
#include "store/records.h"
#include "store/secure.h"

namespace sb {
namespace {

// The items of a plain data block tile it exactly, each value a whole number
// of 4-byte units (texts end in a 0 character within them).
bool ItemsSound(const uint8_t* data, size_t size) {
  size_t off = 0;
  uint32_t key = 0, length = 0;
  const uint8_t* value = nullptr;
  while (NextItem(data, size, &off, &key, &value, &length)) {
    if (length % 4 != 0) return false;
  }
  return off == size;
}

}  // namespace

int CheckWallet(File& file, WalletCheckReport* report) {
  *report = WalletCheckReport();
  const int64_t signedSize = file.Size();
  if (signedSize < 0) return 0;
  const uint64_t size = static_cast<uint64_t>(signedSize);
  report->fileSize = size;
  if (size < kHeaderSize) return 1;
  report->hasHeader = true;
  std::vector<WalletProblem>& problems = report->problems;
  auto add = [&](WalletProblemKind kind, bool isCard, uint32_t id, uint64_t value = 0, uint64_t offset = 0,
                 uint64_t length = 0) {
    WalletProblem p;
    p.kind = kind;
    p.isCard = isCard;
    p.id = id;
    p.value = value;
    p.offset = offset;
    p.size = length;
    problems.push_back(p);
  };

  uint8_t header[kHeaderSize];
  if (!ReadExactly(file, 0, header, kHeaderSize)) return 0;
  if (!HeaderLooksValid(header)) add(WalletProblemKind::HeaderDamaged, false, 0);
  const WalletHeader h = DecodeWalletHeader(header);
  report->idCounter = h.idCounter;
  if (h.passwordSet != 1) add(WalletProblemKind::NoPassword, false, 0);

  // Room for as many records as the file could hold, up to a bound, so the
  // sets seldom grow while the walk runs.
  const size_t most = static_cast<size_t>(std::min<uint64_t>((size - kHeaderSize) / kRecordSize, 1u << 20));
  std::unordered_set<uint32_t> ids(std::min<size_t>(most, 1u << 17));
  std::unordered_set<uint32_t> categories;
  std::vector<std::pair<uint32_t, uint32_t>> cardCategories;  // card id, category id
  auto seeId = [&](uint32_t id, bool isCard) {
    if (id == 0) {
      add(WalletProblemKind::IdZero, isCard, id);
    } else if (!ids.insert(id).second) {
      add(WalletProblemKind::IdUsedTwice, isCard, id);
    }
    if (id > h.idCounter) add(WalletProblemKind::IdAboveCounter, isCard, id, h.idCounter);
  };

  SecureBytes data;  // one buffer for every plain data block
  RecordWalk w(file, size);
  while (w.Next()) {
    if (!w.isCard()) {
      const CategoryRecord c = DecodeCategoryRecord(w.bytes());
      seeId(c.id, false);
      categories.insert(c.id);
      if (c.protectedFlag > 1) add(WalletProblemKind::BadProtectionFlag, false, c.id, c.protectedFlag);
      ++report->categories;
      continue;
    }
    const CardRecord k = DecodeCardRecord(w.bytes());
    seeId(k.id, true);
    ++report->cards;
    cardCategories.emplace_back(k.id, k.categoryId);
    if (k.cardTypeKey == 0) add(WalletProblemKind::NoCardType, true, k.id);
    if (k.dataEncrypted > 1) add(WalletProblemKind::BadEncryptionFlag, true, k.id, k.dataEncrypted);
    if (w.recordEnd() > size) {
      add(WalletProblemKind::DataPastEnd, true, k.id, k.dataLength);
      break;
    }
    if (k.dataLength == 0) continue;
    if (k.dataEncrypted != 0) {
      ++report->lengthOnly;
      continue;
    }
    if (data.size() < k.dataLength) data.resize(k.dataLength);
    // Mostly inside the walk's read-ahead.
    const uint64_t at = w.offset() + kRecordSize;
    if (w.ReadAt(at, data.data(), k.dataLength) != static_cast<int64_t>(k.dataLength) &&
        !ReadExactly(file, at, data.data(), k.dataLength)) {
      return 0;
    }
    if (!ItemsSound(data.data(), k.dataLength)) add(WalletProblemKind::DamagedItems, true, k.id);
  }
  switch (w.end()) {
    case WalkEnd::ReadError:
      return 0;
    case WalkEnd::StrayBytes:
      add(WalletProblemKind::StrayBytes, false, 0, 0, w.position(), size - w.position());
      break;
    case WalkEnd::UnknownTag: {
      uint8_t tag[4];
      if (!ReadExactly(file, w.position(), tag, 4)) return 0;
      add(WalletProblemKind::UnknownTag, false, 0, GetU32(tag), w.position(), size - w.position());
      break;
    }
    default:
      break;
  }
  for (const auto& kc : cardCategories) {
    if (categories.count(kc.second) == 0) add(WalletProblemKind::MissingCategory, true, kc.first, kc.second);
  }
  return 1;
}

}  // namespace sb
