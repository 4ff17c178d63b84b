// check: walks the wallet file on its own, without the document, so that a
// damaged header or stream is described instead of refused. The file is only
// read (shared), and the key is not needed: the data of encrypted cards is
// checked for its length only.
#include <cstdio>
#include <ostream>
#include <set>

#include "store/field_buffer.h"
#include "cli/commands.h"
#include "cli/text.h"
#include "store/bytes.h"
#include "store/file_io.h"
#include "store/records.h"

namespace sb {
namespace cli {
namespace {

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

// Text items of a plain data block: each value ends in a 0 character.
bool ItemsSound(const SecureBytes& data) {
  bool complete = false;
  std::vector<CardItem> items = SplitItems(data.data(), data.size(), &complete);
  if (!complete) return false;
  for (const CardItem& item : items) {
    if (item.value.size() % 4 != 0) return false;
  }
  return true;
}

}  // namespace

int CmdCheck(Context& ctx) {
  const std::string& path = ctx.args.positional[0];
  std::u16string wpath;
  if (!ArgText(ctx, path, "the wallet path", &wpath)) return 1;
  std::unique_ptr<File> file = HostFileSystem().Open(wpath, OpenMode::kReadShared);
  if (!file) return Fail(ctx, "cannot open " + path + " (is it open in another program?)");
  int64_t signedSize = file->Size();
  if (signedSize < 0) return Fail(ctx, "cannot read " + path);
  uint64_t size = static_cast<uint64_t>(signedSize);
  std::vector<std::string> problems;
  if (size < kHeaderSize) {
    ctx.out << "the file is " << size << " bytes long, shorter than a wallet header\n";
    return Fail(ctx, path + " is not a wallet");
  }
  uint8_t header[kHeaderSize];
  if (file->ReadAt(0, header, kHeaderSize) != static_cast<int64_t>(kHeaderSize))
    return Fail(ctx, "cannot read " + path);
  if (!HeaderLooksValid(header)) problems.push_back("the header's banner or signatures are damaged");
  WalletHeader h = DecodeWalletHeader(header);
  if (h.passwordSet != 1) problems.push_back("the header says no password was set");

  std::set<uint32_t> ids;
  std::set<uint32_t> categories;
  std::vector<std::pair<uint32_t, uint32_t>> cardCategories;  // card id, category id
  uint32_t categoryCount = 0, cardCount = 0, unchecked = 0;
  auto seeId = [&](uint32_t id, const char* what) {
    if (id == 0) problems.push_back(std::string(what) + " with id 0");
    else if (!ids.insert(id).second) problems.push_back("id " + std::to_string(id) + " is used twice");
    if (id > h.idCounter)
      problems.push_back(std::string(what) + " " + std::to_string(id) + " has an id above the id counter " +
                         std::to_string(h.idCounter) + " (new records would reuse it)");
  };

  uint64_t off = kHeaderSize;
  uint8_t rec[kRecordSize];
  while (off < size) {
    if (size - off < kRecordSize) {
      problems.push_back(std::to_string(size - off) + " stray bytes at the end of the file (offset " +
                         std::to_string(off) + ")");
      break;
    }
    if (file->ReadAt(off, rec, kRecordSize) != static_cast<int64_t>(kRecordSize))
      return Fail(ctx, "cannot read " + path);
    uint32_t tag = GetU32(rec);
    if (tag == CATEGORY_TAG) {
      CategoryRecord c = DecodeCategoryRecord(rec);
      seeId(c.id, "category");
      categories.insert(c.id);
      if (c.protectedFlag > 1)
        problems.push_back("category " + std::to_string(c.id) + " has a protection flag of " +
                           std::to_string(c.protectedFlag));
      ++categoryCount;
      off += kRecordSize;
      continue;
    }
    if (tag != CARD_TAG) {
      problems.push_back("unknown record tag " + Hex(tag) + " at offset " + std::to_string(off) + "; the " +
                         std::to_string(size - off) + " bytes from there are unreadable");
      break;
    }
    CardRecord k = DecodeCardRecord(rec);
    seeId(k.id, "card");
    ++cardCount;
    std::string name = "card " + std::to_string(k.id);
    cardCategories.emplace_back(k.id, k.categoryId);
    if (k.cardTypeKey == 0) problems.push_back(name + " has no card type");
    if (k.dataEncrypted > 1)
      problems.push_back(name + " has an encryption flag of " + std::to_string(k.dataEncrypted));
    uint64_t dataStart = off + kRecordSize;
    if (k.dataLength > size - dataStart) {
      problems.push_back(name + ": its data (" + std::to_string(k.dataLength) + " bytes) runs past the end of the file");
      break;
    }
    if (k.dataLength > 0) {
      if (k.dataEncrypted != 0) {
        ++unchecked;
      } else {
        SecureBytes data(k.dataLength);
        if (file->ReadAt(dataStart, data.data(), data.size()) != static_cast<int64_t>(data.size()))
          return Fail(ctx, "cannot read " + path);
        if (!ItemsSound(data)) problems.push_back(name + ": its data items are damaged");
      }
    }
    off = dataStart + k.dataLength;
  }
  for (const auto& kc : cardCategories) {
    if (categories.count(kc.second) == 0)
      problems.push_back("card " + std::to_string(kc.first) + " belongs to category " + std::to_string(kc.second) +
                         ", which does not exist");
  }

  for (const std::string& p : problems) ctx.out << p << "\n";
  if (!problems.empty())
    return Fail(ctx, path + " is damaged: " + std::to_string(problems.size()) +
                         (problems.size() == 1 ? " problem" : " problems"));
  ctx.out << "sound: " << categoryCount << " categories, " << cardCount << " cards";
  if (unchecked > 0) ctx.out << " (" << unchecked << " encrypted data blocks checked for length only)";
  ctx.out << "\n";
  return 0;
}

}  // namespace cli
}  // namespace sb
