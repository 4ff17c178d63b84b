// The card search over a wallet of 10,000 cards (about 1 KiB of data each;
// once with no protected category, once with a quarter of the cards in
// protected ones) against reading the file once
// through the same file layer. Portable: built natively and for Windows
// (run under Wine by bench/search).
//
// Usage: search_bench [folder]   (default: the system's temporary folder)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "store/card_search.h"
#include "store/field_buffer.h"
#include "store/file_io.h"
#include "store/rc4.h"
#include "store/wallet_document.h"

namespace {

using Clock = std::chrono::steady_clock;

double Best(int runs, const std::function<void()>& fn) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto a = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - a).count());
  }
  return best;
}

// Words of mixed case, so the data looks like what people store.
std::u16string Words(uint32_t* seed, size_t chars) {
  static const char* const kWords[] = {"Account", "number", "branch", "Main Street", "pin", "code", "travel",
                                       "insurance", "policy", "expires", "renewal", "phone", "office", "home",
                                       "door", "alarm", "locker", "gym", "library", "bank"};
  std::u16string s;
  while (s.size() < chars) {
    *seed = *seed * 1103515245u + 12345u;
    const char* w = kWords[(*seed >> 16) % 20];
    s.append(w, w + std::strlen(w));
    s.push_back(u' ');
    s.push_back(static_cast<char16_t>(u'0' + (*seed >> 8) % 10));
    s.push_back(u' ');
  }
  s.resize(chars);
  return s;
}

std::vector<uint8_t> CardData(uint32_t seed) {
  std::vector<uint8_t> area(4096);
  sb::FieldBuffer fb;
  fb.AttachForWriting(area.data(), static_cast<uint32_t>(area.size()));
  for (uint32_t f = 0; f < 8; ++f) fb.AppendText(503 + f, Words(&seed, 40));
  fb.AppendText(sb::ITEM_NOTES, Words(&seed, 170));
  area.resize(fb.length());
  return area;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 20 categories, every fourth protected if asked; the cards go round the categories,
// written straight after the header as the store would have written them.
void MakeWallet(const std::filesystem::path& path, int n, bool protectQuarter) {
  std::filesystem::remove(path);
  std::vector<uint32_t> cats, ids;
  {
    sb::WalletDocument d;
    if (d.Open(path.u16string(), u"bench") != sb::OpenResult::Created) {
      std::fprintf(stderr, "cannot create %s\n", path.string().c_str());
      std::exit(1);
    }
    for (int c = 0; c < 20; ++c) {
      cats.push_back(d.AddCategory(u"Category " + std::u16string(1, static_cast<char16_t>(u'A' + c)), 502,
                                   protectQuarter && c % 4 == 3, 1));
    }
    for (int i = 0; i < n; ++i) ids.push_back(d.NextId());
  }
  std::vector<uint8_t> file = ReadAll(path);
  if (file.size() < sb::kHeaderSize) {
    std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
    std::exit(1);
  }
  uint8_t salt[8];
  std::memcpy(salt, file.data() + sb::hdr::kSalt, 8);
  sb::SecureArray<16> digest, key;
  sb::DeriveKey(u"bench", salt, &digest, &key);
  for (int i = 0; i < n; ++i) {
    std::vector<uint8_t> data = CardData(static_cast<uint32_t>(i));
    sb::CardRecord r = sb::NewCardRecord(sb::CardDefaults());
    r.id = ids[i];
    r.categoryId = cats[i % 20];
    r.cardTypeKey = 502;
    r.dataLength = static_cast<uint32_t>(data.size());
    r.dataEncrypted = protectQuarter && i % 20 % 4 == 3;
    uint32_t seed = static_cast<uint32_t>(i) * 7u;
    sb::SetFixedText(r.name, Words(&seed, 24));
    if (r.dataEncrypted) sb::Rc4Crypt(key.data(), 16, data.data(), data.size());
    uint8_t rec[sb::kRecordSize];
    sb::EncodeCardRecord(r, rec);
    file.insert(file.end(), rec, rec + sb::kRecordSize);
    file.insert(file.end(), data.begin(), data.end());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

// One pass of large reads through the store's file layer.
void ReadOnce(const std::u16string& path) {
  std::unique_ptr<sb::File> f = sb::HostFileSystem().Open(path, sb::OpenMode::kReadShared);
  std::vector<uint8_t> buf(256 * 1024);
  uint64_t at = 0;
  int64_t got;
  if (!f) {
    std::fprintf(stderr, "cannot read the wallet\n");
    std::exit(1);
  }
  while ((got = f->ReadAt(at, buf.data(), buf.size())) > 0) at += static_cast<uint64_t>(got);
}

}  // namespace

int Measure(const std::filesystem::path& folder, bool protectQuarter) {
  const std::filesystem::path path = folder / "search_bench.wal";
  const int n = 10000;
  MakeWallet(path, n, protectQuarter);
  const std::u16string upath = path.u16string();
  const double size = static_cast<double>(std::filesystem::file_size(path));

  sb::CardSearch search;
  uint32_t none = 0, some = 0, all = 0;
  // The read and the searches take turns, so all see the same state of the
  // caches. The document holds the file without sharing: it is opened (and
  // given its key) between the reads, untimed.
  double tWalk = 1e30, tRead = 1e30, tNone = 1e30, tSome = 1e30, tAll = 1e30;
  for (int r = 0; r < 15; ++r) {
    tRead = std::min(tRead, Best(1, [&] { ReadOnce(upath); }));
    sb::WalletDocument d;
    if (d.Open(upath, u"") != sb::OpenResult::Opened || d.CheckPassword(u"bench") != 1) {
      std::fprintf(stderr, "cannot open %s\n", path.string().c_str());
      return 1;
    }
    tNone = std::min(tNone, Best(1, [&] { none = search.SearchCards(u"nowhere to be found", d); }));
    tSome = std::min(tSome, Best(1, [&] { some = search.SearchCards(u"ALARM 7", d); }));
    tAll = std::min(tAll, Best(1, [&] { all = search.SearchCards(u" ", d); }));
    tWalk = std::min(tWalk, Best(1, [&] { d.ForEachCard([](const sb::CardRecord&, const sb::SecureBytes*) { return true; }); }));
  }
  std::filesystem::remove(path);

  std::printf("%d cards, %.2f MB, %s: read %.2f ms\n", n, size / 1e6,
              protectQuarter ? "a quarter in protected categories" : "no protected category", tRead * 1e3);
  std::printf("  search, no match      %8.2f ms  %5.2f x read  (target <= 3)  %u results\n", tNone * 1e3,
              tNone / tRead, none);
  std::printf("  search, some matches  %8.2f ms  %5.2f x read  (target <= 3)  %u results\n", tSome * 1e3,
              tSome / tRead, some);
  std::printf("  search, every card    %8.2f ms  %5.2f x read  (target <= 3)  %u results\n", tAll * 1e3,
              tAll / tRead, all);
  std::printf("  the store's walk alone %6.2f ms  %5.2f x read  (copies and decrypts the data)\n", tWalk * 1e3,
              tWalk / tRead);
  return 0;
}

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  return Measure(folder, false) || Measure(folder, true);
}
