// Measures the store against two yardsticks and prints ratios from one run:
// MD5 and RC4 throughput on 16 KiB blocks against OpenSSL's, and the wallet
// operations on generated wallets of 100, 1,000 and 10,000 cards (about 1 KiB
// of data each) against reading the file once and copying it once.
//
// Usage: store_bench [folder]   (default: the system's temporary folder)
#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/rc4.h>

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

#include "store/field_buffer.h"
#include "store/md5.h"
#include "store/rc4.h"
#include "store/wallet_document.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Best of `runs` timings of fn (each run may prepare with `setup`, untimed).
double Best(int runs, const std::function<void()>& fn, const std::function<void()>& setup = nullptr) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    if (setup) setup();
    const auto a = Clock::now();
    fn();
    best = std::min(best, Seconds(a, Clock::now()));
  }
  return best;
}

// Bytes per second of fn over one 16 KiB block, run for about 0.3 s.
double Throughput(const std::function<void(uint8_t*, size_t)>& fn) {
  std::vector<uint8_t> block(16 * 1024);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 13);
  double best = 0;
  for (int round = 0; round < 5; ++round) {
    size_t n = 0;
    const auto a = Clock::now();
    double t = 0;
    do {
      for (int k = 0; k < 64; ++k) fn(block.data(), block.size());
      n += 64;
      t = Seconds(a, Clock::now());
    } while (t < 0.06);
    best = std::max(best, n * block.size() / t);
  }
  return best;
}

void CryptoRatios() {
  uint8_t digest[16];
  const double ourMd5 = Throughput([&](uint8_t* p, size_t n) { sb::Md5Digest(p, n, digest); });
  const double sslMd5 = Throughput([&](uint8_t* p, size_t n) {
    unsigned int len = 0;
    EVP_Digest(p, n, digest, &len, EVP_md5(), nullptr);
  });
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  sb::Rc4 ours(key, 16);
  const double ourRc4 = Throughput([&](uint8_t* p, size_t n) { ours.Crypt(p, n); });
  RC4_KEY sslKey;
  RC4_set_key(&sslKey, 16, key);
  const double sslRc4 = Throughput([&](uint8_t* p, size_t n) { RC4(&sslKey, n, p, p); });
  std::printf("MD5  ours %7.1f MB/s  OpenSSL %7.1f MB/s  ratio %.2f (target >= 0.90)\n", ourMd5 / 1e6,
              sslMd5 / 1e6, ourMd5 / sslMd5);
  std::printf("RC4  ours %7.1f MB/s  OpenSSL %7.1f MB/s  ratio %.2f (target >= 0.90)\n", ourRc4 / 1e6,
              sslRc4 / 1e6, ourRc4 / sslRc4);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reading the file once, as a program would: one pass of large reads.
void ReadOnce(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> buf(64 * 1024);
  while (::read(fd, buf.data(), buf.size()) > 0) {
  }
  ::close(fd);
}

// Copying it once: read, write beside it, put on the storage.
void CopyOnce(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char> buf(64 * 1024);
  ssize_t n;
  while ((n = ::read(in, buf.data(), buf.size())) > 0) {
    if (::write(out, buf.data(), static_cast<size_t>(n)) != n) break;
  }
  ::fsync(out);
  ::close(in);
  ::close(out);
}

std::vector<uint8_t> CardData(uint32_t typeKey, int seed, char16_t notes = u'n') {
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

// A wallet of n cards in two categories, the second protected; the records are
// written straight after the header, as the store would have written them.
void MakeWallet(const std::string& path, int n, std::vector<uint32_t>* ids, uint32_t* openCat) {
  std::filesystem::remove(path);
  const std::u16string upath = std::filesystem::path(path).u16string();
  uint32_t safeCat = 0;
  {
    sb::WalletDocument d;
    if (d.Open(upath, u"bench") != sb::OpenResult::Created) {
      std::fprintf(stderr, "cannot create %s\n", path.c_str());
      std::exit(1);
    }
    *openCat = d.AddCategory(u"Open", 502, 0, 1);
    safeCat = d.AddCategory(u"Safe", 502, 1, 1);
    for (int i = 0; i < n; ++i) ids->push_back(d.NextId());
  }
  std::vector<uint8_t> file = ReadAll(path);
  if (file.size() < sb::kHeaderSize) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  uint8_t salt[8];
  std::memcpy(salt, file.data() + sb::hdr::kSalt, 8);
  sb::SecureArray<16> digest, key;
  sb::DeriveKey(u"bench", salt, &digest, &key);
  sb::CardDefaults defaults;
  for (int i = 0; i < n; ++i) {
    std::vector<uint8_t> data = CardData(502, i);
    sb::CardRecord r = sb::NewCardRecord(defaults);
    r.id = (*ids)[i];
    r.categoryId = i % 2 ? safeCat : *openCat;
    r.cardTypeKey = 502;
    r.dataLength = static_cast<uint32_t>(data.size());
    r.dataEncrypted = i % 2;
    sb::SetFixedText(r.name, u"Card " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
    if (r.dataEncrypted) sb::Rc4Crypt(key.data(), 16, data.data(), data.size());
    uint8_t rec[sb::kRecordSize];
    sb::EncodeCardRecord(r, rec);
    file.insert(file.end(), rec, rec + sb::kRecordSize);
    file.insert(file.end(), data.begin(), data.end());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

void WalletRatios(const std::string& folder, int n) {
  const std::string path = folder + "/bench_" + std::to_string(n) + ".wal";
  const std::string copy = path + ".copy";
  const std::u16string upath = std::filesystem::path(path).u16string();
  std::vector<uint32_t> ids;
  uint32_t openCat = 0;
  MakeWallet(path, n, &ids, &openCat);
  const double size = static_cast<double>(std::filesystem::file_size(path));
  const int runs = n >= 10000 ? 5 : 15;

  const double tCopy = Best(runs, [&] { CopyOnce(path, copy); });
  std::filesystem::remove(copy);

  // The read and the list take turns, so both see the same state of the caches.
  std::vector<sb::StreamRecord> all;
  double tRead = 1e30, tList = 1e30;
  for (int r = 0; r < 3 * runs; ++r) {
    tRead = std::min(tRead, Best(1, [&] { ReadOnce(path); }));
    tList = std::min(tList, Best(1, [&] {
      sb::WalletDocument d;
      d.Open(upath, u"");
      d.ListRecords(&all);
    }));
  }

  sb::WalletDocument d;
  d.Open(upath, u"");
  d.CheckPassword(u"bench");
  const uint32_t middle = ids[ids.size() / 2 + 1];  // a protected card in the middle
  sb::SecureBytes data;
  uint32_t len = 0;
  const double tReadCard = Best(runs, [&] { d.ReadCard(middle, nullptr, &data, &len); });

  // Each save changes the card a little; it then moves to the end, so the next
  // run picks another card from the middle.
  size_t next = ids.size() / 2;
  int seed = 1000;
  sb::CardRecord rec;
  std::vector<uint8_t> changed;
  const double tSave = Best(runs, [&] {
    if (!d.SaveCard(rec, changed.data())) std::printf("save failed\n");
  }, [&] {
    d.ReadCard(ids[next], &rec, &data, &len);
    changed = CardData(502, seed++, u'm');  // never equal to what is stored
    rec.dataLength = static_cast<uint32_t>(changed.size());
    next += 2;
  });
  size_t victim = ids.size() / 4 | 1;  // odd positions: never among the saved ones
  const double tDelete = Best(runs, [&] {
    if (!d.DeleteRecord(ids[victim], sb::CARD_TAG)) std::printf("delete failed\n");
  }, [&] { victim += 2; });
  int pw = 0;
  std::u16string current = u"bench";
  const double tPassword = Best(n >= 10000 ? 3 : 5, [&] {
    std::u16string fresh = u"pw" + std::u16string(1, static_cast<char16_t>(u'a' + pw++));
    d.SetPassword(fresh, current);
    current = fresh;
  });
  d.Close();
  std::filesystem::remove(path);

  std::printf("%6d cards, %6.2f MB: read %7.2f ms, copy %7.2f ms\n", n, size / 1e6, tRead * 1e3, tCopy * 1e3);
  std::printf("    open and list    %8.2f ms  %6.2f x read  (target <= 2)\n", tList * 1e3, tList / tRead);
  std::printf("    read one card    %8.2f ms  %6.2f x read\n", tReadCard * 1e3, tReadCard / tRead);
  std::printf("    save changed     %8.2f ms  %6.2f x read  %6.2f x copy  (target <= 3 x copy)\n", tSave * 1e3,
              tSave / tRead, tSave / tCopy);
  std::printf("    delete one card  %8.2f ms  %6.2f x read  %6.2f x copy  (target <= 3 x copy)\n", tDelete * 1e3,
              tDelete / tRead, tDelete / tCopy);
  std::printf("    change password  %8.2f ms  %6.2f x read  %6.2f x copy\n", tPassword * 1e3, tPassword / tRead,
              tPassword / tCopy);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
  CryptoRatios();
  for (int n : {100, 1000, 10000}) WalletRatios(folder, n);
  return 0;
}
