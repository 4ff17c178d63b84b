// The wallet check. See wallet_check.h.
#include "store/wallet_check.h"

#include <algorithm>
#include <utility>

#include "store/bytes.h"
#include "store/record_walk.h"
#include "store/records.h"
#include "store/secure.h"

namespace sb {

// NextItem's steps, without a call per item.
bool ItemsSound(const uint8_t* data, size_t size) {
  size_t off = 0;
  // Every pass leaves off at or below size, so the unsigned subtraction cannot wrap. An empty
  // block skips the loop and counts as sound.
  while (size - off >= 8) {
    const uint32_t length = GetU32(data + off + 4);
    // Compared by subtraction because off + 8 + length could overflow where size_t is 32 bits
    // wide. With size 20 and off 0, a length of 12 fits exactly and 16 is refused.
    if (length > size - off - 8) return false;
    if (length % 4 != 0) return false;
    off += 8 + static_cast<size_t>(length);
  }
  // One to seven bytes left over are too few for another item head, so the block fails: 22 bytes
  // holding one item of length 12 end at off 20.
  return off == size;
}

namespace {

// A set of non-zero ids in one open-addressed table (0 marks a free slot): a
// large wallet's ids go in without an allocation each.
class IdSet {
 public:
  explicit IdSet(size_t expected) {
    size_t n = 16;
    while (n < expected * 2) n *= 2;
    slots_.assign(n, 0);
  }
  // False when the id was there already.
  bool Insert(uint32_t id) {
    // At most half the slots are ever filled, so every probe meets a free slot and ends. With 16
    // slots, the ninth id doubles the table first.
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    if (!Place(&slots_, id)) return false;
    ++count_;
    return true;
  }
  // The id must not be 0: it would match a free slot and be reported as present.
  bool Contains(uint32_t id) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(id) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == id) return true;
      if (slots_[i] == 0) return false;
    }
  }

 private:
  // The product wraps at 32 bits. As the multiplier is odd, consecutive ids start at different
  // slots until the table's size is reached.
  static size_t Hash(uint32_t id) { return static_cast<size_t>(id * 0x9E3779B1u); }
  static bool Place(std::vector<uint32_t>* slots, uint32_t id) {
    const size_t mask = slots->size() - 1;
    for (size_t i = Hash(id) & mask;; i = (i + 1) & mask) {
      uint32_t& s = (*slots)[i];
      if (s == id) return false;
      if (s == 0) {
        s = id;
        return true;
      }
    }
  }
  void Grow() {
    std::vector<uint32_t> bigger(slots_.size() * 2, 0);
    // A slot depends on the mask, so each id is placed anew; count_ stays as it was.
    for (uint32_t id : slots_)
      if (id != 0) Place(&bigger, id);
    slots_.swap(bigger);
  }
  std::vector<uint32_t> slots_;
  size_t count_ = 0;
};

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
  // A damaged header does not end the check: its fields are still decoded, and its counter is the
  // bound for the record ids below.
  if (!HeaderLooksValid(header)) add(WalletProblemKind::HeaderDamaged, false, 0);
  const WalletHeader h = DecodeWalletHeader(header);
  report->idCounter = h.idCounter;
  if (h.passwordSet != 1) add(WalletProblemKind::NoPassword, false, 0);

  // Room for as many records as the file could hold, up to 16,384: a large
  // wallet's table grows a few times as the walk meets its records.
  const size_t most = static_cast<size_t>(std::min<uint64_t>((size - kHeaderSize) / kRecordSize, 1u << 14));
  IdSet ids(most);
  IdSet categories(16);
  bool categoryZero = false;  // the set cannot hold id 0
  std::vector<std::pair<uint32_t, uint32_t>> cardCategories;  // card id, category id
  // Categories and cards share one id space, so a card with a category's id is reported as used
  // twice. One record can also be reported as above the counter.
  auto seeId = [&](uint32_t id, bool isCard) {
    if (id == 0) {
      add(WalletProblemKind::IdZero, isCard, id);
    } else if (!ids.Insert(id)) {
      add(WalletProblemKind::IdUsedTwice, isCard, id);
    }
    if (id > h.idCounter) add(WalletProblemKind::IdAboveCounter, isCard, id, h.idCounter);
  };

  SecureBytes data;  // one buffer for every plain data block
  RecordWalk w(file, size);
  // Only the fields checked are taken from each record.
  struct {
    uint32_t id, categoryId, cardTypeKey, dataEncrypted, dataLength;
  } k;
  while (w.Next()) {
    const uint8_t* b = w.bytes();
    if (!w.isCard()) {
      const uint32_t id = w.id();
      const uint32_t protectedFlag = GetU32(b + cat::kProtected);
      seeId(id, false);
      if (id != 0) categories.Insert(id);
      categoryZero = categoryZero || id == 0;
      if (protectedFlag > 1) add(WalletProblemKind::BadProtectionFlag, false, id, protectedFlag);
      ++report->categories;
      continue;
    }
    k.id = w.id();
    k.categoryId = GetU32(b + crd::kCategoryId);
    k.cardTypeKey = GetU32(b + crd::kCardTypeKey);
    k.dataEncrypted = GetU32(b + crd::kDataEncrypted);
    k.dataLength = w.dataLength();
    seeId(k.id, true);
    ++report->cards;
    // Kept for after the walk, since a card may come before its category in the file.
    cardCategories.emplace_back(k.id, k.categoryId);
    if (k.cardTypeKey == 0) add(WalletProblemKind::NoCardType, true, k.id);
    if (k.dataEncrypted > 1) add(WalletProblemKind::BadEncryptionFlag, true, k.id, k.dataEncrypted);
    // Tested before the data is touched, so a length running past the file's end never sizes the
    // buffer or a read.
    if (w.recordEnd() > size) {
      add(WalletProblemKind::DataPastEnd, true, k.id, k.dataLength);
      break;
    }
    if (k.dataLength == 0) continue;
    // Any value but 0 counts as encrypted, including one just reported as a bad flag.
    if (k.dataEncrypted != 0) {
      ++report->lengthOnly;
      continue;
    }
    // Mostly where it lies in the walk's read-ahead; else read whole.
    const uint64_t at = w.offset() + kRecordSize;
    const uint8_t* block = w.BytesAt(at, k.dataLength);
    if (!block) {
      // The buffer only grows and may hold an earlier card's bytes at its end, so the read and the
      // check both go by dataLength.
      if (data.size() < k.dataLength) data.resize(k.dataLength);
      if (!ReadExactly(file, at, data.data(), k.dataLength)) return 0;
      block = data.data();
    }
    if (!ItemsSound(block, k.dataLength)) add(WalletProblemKind::DamagedItems, true, k.id);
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
    // Id 0 goes by its own flag, as the set cannot hold it. Only categories the walk reached are
    // known here.
    if (kc.second == 0 ? !categoryZero : !categories.Contains(kc.second)) add(WalletProblemKind::MissingCategory, true, kc.first, kc.second);
  }
  return 1;
}

}  // namespace sb
