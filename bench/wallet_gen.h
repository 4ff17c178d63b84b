// Large wallets for the benchmarks, written straight to the file the way the
// store would have written them (one card after the other, each followed by
// its data), so 100,000 cards take seconds rather than 100,000 saves. Cards
// take the wallet's display defaults, with one of four dark text colours.
//
// The wallet's password is set by the store itself (salt and verifier); the
// cards of protected categories are encrypted with its key. Each card holds
// eight 40-character fields and 180 characters of notes: about 1.34 KB with
// its record. Portable: builds natively and with mingw-w64.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "store/field_buffer.h"
#include "store/file_io.h"
#include "store/rc4.h"
#include "store/records.h"
#include "store/wallet_document.h"

namespace sbbench {

struct GeneratedWallet {
  std::vector<uint32_t> categoryIds;  // in stream order
  std::vector<uint32_t> cardIds;      // in stream order
  std::vector<uint32_t> cardCategory; // index into categoryIds, per card
};

inline std::vector<uint8_t> BenchCardData(uint32_t typeKey, int seed, char16_t notes = u'n') {
  std::vector<uint8_t> area(2048);
  sb::FieldBuffer fb;
  fb.AttachForWriting(area.data(), static_cast<uint32_t>(area.size()));
  for (int f = 0; f < 8; ++f) {
    std::u16string v(40, static_cast<char16_t>(u'a' + (seed + f) % 26));
    fb.AppendText(typeKey + 1 + f, v);
  }
  fb.AppendText(sb::ITEM_NOTES, std::u16string(180, notes));
  area.resize(fb.length());
  return area;
}

// `categories` categories; category c is protected when protectedEvery > 0
// and c % protectedEvery == 1. Card i goes to category `categoryOf(i)`, a
// plain function of the index (default: i % categories). Card names repeat
// so the name order differs from the stream order. Card i's notes repeat
// `notesOf(i)` (default 'n'), so a bench can mark cards for a search. Returns
// false (with a message) when the wallet cannot be made.
inline bool MakeBenchWallet(const std::u16string& path, int cards, int categories, int protectedEvery,
                            GeneratedWallet* out, uint32_t (*categoryOf)(int, int) = nullptr,
                            const std::u16string& password = u"bench", char16_t (*notesOf)(int) = nullptr) {
  sb::FileSystem& fs = sb::HostFileSystem();
  fs.Remove(path);
  *out = GeneratedWallet();
  {
    sb::WalletDocument d;
    if (d.Open(path, password) != sb::OpenResult::Created) {
      std::fprintf(stderr, "wallet_gen: cannot create the wallet\n");
      return false;
    }
    for (int c = 0; c < categories; ++c) {
      const bool prot = protectedEvery > 0 && c % protectedEvery == 1;
      std::u16string name = u"Category ";
      for (char ch : std::to_string(c + 1)) name.push_back(static_cast<char16_t>(ch));
      out->categoryIds.push_back(d.AddCategory(name, 502, prot ? 1 : 0, static_cast<uint32_t>(1 + c % 117)));
    }
  }
  std::unique_ptr<sb::File> f = fs.Open(path, sb::OpenMode::kReadWriteExisting);
  uint8_t header[sb::kHeaderSize];
  if (!f || !sb::ReadExactly(*f, 0, header, sb::kHeaderSize)) {
    std::fprintf(stderr, "wallet_gen: cannot reopen the wallet\n");
    return false;
  }
  // Card ids follow the categories' in one block, as NextId would give them.
  const uint32_t first = sb::GetU32(header + sb::hdr::kIdCounter) + 1;
  for (int i = 0; i < cards; ++i) out->cardIds.push_back(first + static_cast<uint32_t>(i));
  sb::PutU32(header + sb::hdr::kIdCounter, out->cardIds.empty() ? sb::GetU32(header + sb::hdr::kIdCounter)
                                                               : out->cardIds.back());
  if (f->WriteAt(0, header, sb::kHeaderSize) != static_cast<int64_t>(sb::kHeaderSize)) return false;
  sb::SecureArray<16> digest, key;
  sb::DeriveKey(password, header + sb::hdr::kSalt, &digest, &key);
  const int64_t start = f->Size();
  std::vector<uint8_t> chunk;
  uint64_t at = static_cast<uint64_t>(start);
  // The wallet's own display defaults (dark text on white), as a card made
  // in the program starts with; the text colour then varies among dark ones
  // so a screen of generated cards is readable and not all alike.
  const sb::CardDefaults defaults = sb::DecodeCardDefaults(header + sb::hdr::kCardDefaults);
  static constexpr uint32_t kTextColours[] = {0x000000, 0x800000, 0x006400, 0x000080};  // 0x00BBGGRR
  for (int i = 0; i < cards; ++i) {
    const uint32_t c = categoryOf ? categoryOf(i, categories) : static_cast<uint32_t>(i % categories);
    out->cardCategory.push_back(c);
    const bool prot = protectedEvery > 0 && c % protectedEvery == 1;
    std::vector<uint8_t> data = BenchCardData(502, i, notesOf ? notesOf(i) : u'n');
    sb::CardRecord r = sb::NewCardRecord(defaults);
    r.cardTextColour = kTextColours[static_cast<size_t>(i) % 4];
    r.id = out->cardIds[static_cast<size_t>(i)];
    r.categoryId = out->categoryIds[c];
    r.cardTypeKey = 502;
    r.icon = static_cast<uint32_t>(1 + i % 117);
    r.dataLength = static_cast<uint32_t>(data.size());
    r.dataEncrypted = prot ? 1 : 0;
    std::u16string name = u"Card ";
    for (char ch : std::to_string((static_cast<uint64_t>(i) * 7919u) % static_cast<uint64_t>(cards)))
      name.push_back(static_cast<char16_t>(ch));
    sb::SetFixedText(r.name, name);
    if (prot) sb::Rc4Crypt(key.data(), 16, data.data(), data.size());
    uint8_t rec[sb::kRecordSize];
    sb::EncodeCardRecord(r, rec);
    chunk.insert(chunk.end(), rec, rec + sb::kRecordSize);
    chunk.insert(chunk.end(), data.begin(), data.end());
    if (chunk.size() >= (4u << 20) || i + 1 == cards) {
      if (f->WriteAt(at, chunk.data(), chunk.size()) != static_cast<int64_t>(chunk.size())) return false;
      at += chunk.size();
      chunk.clear();
    }
  }
  return f->Flush();
}

}  // namespace sbbench
