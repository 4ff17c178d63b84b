// Recovery copy of an intact 64 MiB wallet: its time against copying the
// file with cp (target: at most 2 times), and its peak memory, measured in a
// child process of its own (target: under 16 MiB).
//
// Usage: recovery_bench [MiB]       (default 64)
//        recovery_bench --make WALLET MiB  (only makes the wallet)
//        recovery_bench --child WALLET     (internal: one recovery, prints KiB)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/field_buffer.h"
#include "store/recovery.h"
#include "store/records.h"
#include "store/wallet_document.h"

namespace fs = std::filesystem;

namespace {

std::u16string U16(const std::string& s) {
  std::u16string out;
  // Going through unsigned char keeps bytes from 0x80 up from being sign-extended. Each byte
  // becomes one character, so the result is the same text for ASCII.
  for (unsigned char c : s) out.push_back(c);
  return out;
}

// A wallet made by the store (header and categories), then grown to `bytes`
// with cards of about 1 KiB of text data each, appended as the store writes
// them.
void MakeWallet(const std::string& path, uint64_t bytes) {
  std::vector<uint32_t> categories;
  {
    // The document lives in a block of its own, so it is gone before the file is opened again for
    // appending.
    sb::WalletDocument doc;
    // Anything but Created ends the program, so --make needs a path where no wallet exists yet.
    if (doc.Open(U16(path), u"bench") != sb::OpenResult::Created) {
      std::fprintf(stderr, "cannot create %s\n", path.c_str());
      std::exit(1);
    }
    for (int i = 0; i < 8; ++i)
      categories.push_back(doc.AddCategory(U16("Category " + std::to_string(i)), 515, 0, 5));
  }
  std::ofstream out(path, std::ios::binary | std::ios::app);
  uint32_t id = 0x100000;
  std::vector<uint8_t> data(2048);
  uint8_t record[sb::kRecordSize];
  // The size is then counted by hand, because the stream buffers its writes and the file on disk
  // lags behind. The loop stops at the first card that reaches `bytes`, so the wallet is too long
  // by less than one card.
  uint64_t size = fs::file_size(path);
  for (uint32_t n = 0; size < bytes; ++n) {
    sb::FieldBuffer items;
    items.AttachForWriting(data.data(), static_cast<uint32_t>(data.size()));
    for (uint32_t f = 0; f < 8; ++f) {
      // Lengths run from 40 to 99 characters: card 0, field 5 gives 65 % 60 = 5, so 45 characters,
      // all of them 'f'. Eight values of 99 characters take 1,584 bytes in UTF-16, within the
      // 2,048 of the buffer.
      std::u16string value(40 + (n * 7 + f * 13) % 60, static_cast<char16_t>(u'a' + (n + f) % 26));
      items.AppendText(516 + f, value);
    }
    sb::CardRecord r = sb::NewCardRecord(sb::CardDefaults());
    r.id = id++;
    r.categoryId = categories[n % categories.size()];
    r.cardTypeKey = 515;
    sb::SetFixedText(r.name, U16("Card " + std::to_string(n)));
    // Must equal the number of data bytes written after the record, since the cards follow one
    // another with nothing between them.
    r.dataLength = items.length();
    sb::EncodeCardRecord(r, record);
    out.write(reinterpret_cast<const char*>(record), sizeof record);
    out.write(reinterpret_cast<const char*>(data.data()), items.length());
    size += sizeof record + items.length();
  }
}

// The host's files with Flush left out: the copying work alone, comparable
// with cp, which does not wait for the storage either.
class NoFlushFile : public sb::File {
 public:
  explicit NoFlushFile(std::unique_ptr<sb::File> f) : f_(std::move(f)) {}
  int64_t ReadAt(uint64_t o, void* b, size_t n) override { return f_->ReadAt(o, b, n); }
  int64_t WriteAt(uint64_t o, const void* b, size_t n) override { return f_->WriteAt(o, b, n); }
  bool Truncate(uint64_t n) override { return f_->Truncate(n); }
  // Reports success without doing anything, so the recovery goes on as it would after a real
  // flush.
  bool Flush() override { return true; }
  int64_t Size() override { return f_->Size(); }

 private:
  std::unique_ptr<sb::File> f_;
};
class NoFlushFileSystem : public sb::FileSystem {
 public:
  std::unique_ptr<sb::File> Open(const std::u16string& p, sb::OpenMode m) override {
    std::unique_ptr<sb::File> f = sb::HostFileSystem().Open(p, m);
    // A failed open stays null, so the caller sees the failure just as with the host's own files.
    return f ? std::unique_ptr<sb::File>(new NoFlushFile(std::move(f))) : nullptr;
  }
  bool Rename(const std::u16string& a, const std::u16string& b) override {
    return sb::HostFileSystem().Rename(a, b);
  }
  bool Remove(const std::u16string& p) override { return sb::HostFileSystem().Remove(p); }
  bool Exists(const std::u16string& p) override { return sb::HostFileSystem().Exists(p); }
};

double Seconds(const std::chrono::steady_clock::time_point& since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// ru_maxrss is the highest memory use of the process so far, in KiB on Linux, and never falls.
// Making the wallet would already have raised it in the parent, so a fresh process reads it before
// and after one recovery.
int Child(const char* wallet) {
  struct rusage before, after;
  getrusage(RUSAGE_SELF, &before);
  sb::RecoveryResult r = sb::RunRecovery(U16(wallet));
  getrusage(RUSAGE_SELF, &after);
  if (r.status != sb::RecoveryStatus::Done) return 1;
  std::error_code ec;
  // The overload with an error code does not throw, so a copy that cannot be removed does not
  // spoil the measurement.
  fs::remove(fs::path(std::string(r.destination.begin(), r.destination.end())), ec);
  std::printf("%ld %ld\n", before.ru_maxrss, after.ru_maxrss);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return Child(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--make") {
    // Shifting by 20 turns MiB into bytes: 64 becomes 67,108,864.
    MakeWallet(argv[2], std::strtoull(argv[3], nullptr, 10) << 20);
    return 0;
  }
  uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 64;

  // The process id in the name keeps two benches running at once out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("sb_recovery_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string wallet = (dir / "Bench.wal").string();
  MakeWallet(wallet, mib << 20);
  std::string copy = (dir / "copy.wal").string();
  std::string cp = "cp '" + wallet + "' '" + copy + "'";

  // Warm the page cache once, then take the best of five of each.
  if (std::system(cp.c_str()) != 0) return 1;
  // Waits for the copy to reach the storage, which makes it the counterpart of a recovery on the
  // host's files with their real Flush.
  const std::string cpSync = cp + " && sync '" + copy + "'";
  double cpBest = 1e9, cpSyncBest = 1e9, scanBest = 1e9, recBest = 1e9;
  sb::RecoveryResult result;
  NoFlushFileSystem noFlush;
  // Times one recovery and keeps the smaller time in best. The copy is removed after the clock is
  // read, so the removal is not counted. result holds the last recovery, whose counts are printed
  // at the end.
  auto timeRecovery = [&](sb::FileSystem& files, double* best) {
    auto t = std::chrono::steady_clock::now();
    result = sb::RunRecovery(U16(wallet), files);
    *best = std::min(*best, Seconds(t));
    if (result.status != sb::RecoveryStatus::Done) {
      std::fprintf(stderr, "recovery failed\n");
      std::exit(1);
    }
    fs::remove(fs::path(std::string(result.destination.begin(), result.destination.end())));
  };
  auto timeCommand = [&](const std::string& command, double* best) {
    // Removed before the clock starts, so cp creates a new file every time instead of overwriting
    // one. The time does include starting the shell and cp.
    fs::remove(copy);
    auto t = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) std::exit(1);
    *best = std::min(*best, Seconds(t));
  };
  // The four kinds take turns, so a slow spell of the machine falls on all of them and not on one
  // side of a ratio.
  for (int i = 0; i < 5; ++i) {
    timeCommand(cp, &cpBest);
    timeRecovery(noFlush, &scanBest);
    timeCommand(cpSync, &cpSyncBest);
    timeRecovery(sb::HostFileSystem(), &recBest);
  }

  // Peak memory in a process of its own.
  long beforeKiB = 0, afterKiB = 0;
  // The link names the running program whatever the current folder is, so the child is this same
  // bench.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string cmd = "'" + self + "' --child '" + wallet + "'";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    // A child that fails prints nothing; the -1 values then mark that there was no measurement.
    if (std::fscanf(p, "%ld %ld", &beforeKiB, &afterKiB) != 2) beforeKiB = afterKiB = -1;
    pclose(p);
  }

  uint64_t size = fs::file_size(wallet);
  std::printf("wallet: %.1f MiB, %u categories, %u cards, %u damaged\n", size / 1048576.0,
              result.categories, result.cards, result.damaged);
  std::printf("cp: %.1f ms, recovery without the final flush: %.1f ms, ratio %.2f (target <= 2.00)\n",
              cpBest * 1e3, scanBest * 1e3, scanBest / cpBest);
  std::printf("cp and sync: %.1f ms, recovery flushed to the storage: %.1f ms, ratio %.2f\n",
              cpSyncBest * 1e3, recBest * 1e3, recBest / cpSyncBest);
  // The figures come in KiB, so dividing by 1024 gives MiB. The difference leaves out what the
  // process needed before the recovery began.
  std::printf("peak memory of the recovery: %.1f MiB above the start (%.1f MiB peak; target < 16)\n",
              (afterKiB - beforeKiB) / 1024.0, afterKiB / 1024.0);
  fs::remove_all(dir);
  return 0;
}
