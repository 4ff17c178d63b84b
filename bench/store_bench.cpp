// Measures the store against its yardsticks and prints the ratios from one
// run: MD5 and RC4 throughput against OpenSSL's, then every wallet operation
// on generated wallets of 1,000, 10,000 and 100,000 cards (about 1.34 KB each,
// in 20 categories; two of them hold 48% of the cards each, the second is
// protected) against reading the file once, or copying it once and putting
// the copy on the storage. Each figure is the median of a few runs with the
// spread (fastest..slowest). Then one category's cards listed from a wallet
// of ten equal categories. Last, whole processes of the command line as a
// user waits for them (ls, show by id, add-card, against cat of the wallet,
// with what each read of the file), and the peak memory of its ls, ls --json,
// export, check and recover on each wallet.
//
// Usage: store_bench [folder]   (default: the system's temporary folder)
//   SB_BENCH_RUNS  runs per figure (default 5)
//   SB_BENCH_SIZES card counts, comma-separated (default 1000,10000,100000)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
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
#include <functional>
#include <string>
#include <vector>

#include "bench/wallet_gen.h"
#include "store/export_text.h"
#include "store/md5.h"
#include "store/rc4.h"
#include "store/recovery.h"
#include "store/wallet_check.h"
#include "store/wallet_document.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct Figure {
  double median = 0, low = 0, high = 0;
};

// `runs` timings of fn (each run may prepare with `setup`, untimed).
Figure Time(int runs, const std::function<void()>& fn, const std::function<void()>& setup = nullptr) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    if (setup) setup();
    const auto a = Clock::now();
    fn();
    t.push_back(Seconds(a, Clock::now()));
  }
  std::sort(t.begin(), t.end());
  return {t[t.size() / 2], t.front(), t.back()};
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

// Reading the file once, as a program would: one pass of large reads.
void ReadOnce(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> buf(64 * 1024);
  while (::read(fd, buf.data(), buf.size()) > 0) {
  }
  ::close(fd);
}

// Copying it once: read, write beside it, put on the storage (cp && sync).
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

// Writing `size` bytes once as the export puts its text in place: a new
// file beside the target, flushed, renamed over it, the folder flushed. The
// export cannot do less than this and still keep the old text on a power cut.
void WriteAndReplaceOnce(const std::string& target, size_t size) {
  const std::string temp = target + ".yard";
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char> buf(64 * 1024, 'x');
  for (size_t left = size; left > 0;) {
    const size_t n = left < buf.size() ? left : buf.size();
    if (::write(out, buf.data(), n) != static_cast<ssize_t>(n)) break;
    left -= n;
  }
  ::fsync(out);
  ::close(out);
  ::rename(temp.c_str(), target.c_str());
  const std::string dir = std::filesystem::path(target).parent_path().string();
  const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
}

// Two big categories (48% of the cards each, the second protected) and 18
// small ones.
uint32_t BenchCategoryOf(int i, int) {
  const int k = i % 25;
  if (k < 12) return 0;
  if (k < 24) return 1;
  return 2 + static_cast<uint32_t>((i / 25) % 18);
}

int Runs() {
  const char* s = std::getenv("SB_BENCH_RUNS");
  const int n = s ? std::atoi(s) : 5;
  return n > 0 ? n : 5;
}

struct Row {
  const char* what;
  Figure f;
  double yard;
  const char* yardName;
  const char* target;
};

void Print(const Row& r) {
  if (r.yard <= 0) {
    std::printf("    %-22s %9.2f ms (%.2f..%.2f)  %s\n", r.what, r.f.median * 1e3, r.f.low * 1e3, r.f.high * 1e3,
                r.target);
    return;
  }
  std::printf("    %-22s %9.2f ms  %6.2f x %-10s (%.2f..%.2f)  %s\n", r.what, r.f.median * 1e3, r.f.median / r.yard,
              r.yardName, r.f.low / r.yard, r.f.high / r.yard, r.target);
}

// Peak resident memory of one run of the command line, in MiB (-1: failed).
// /usr/bin/time measures it from a child of its own: a child of this process
// would count the pages it shares with the benchmark until exec.
double PeakMemory(const std::vector<std::string>& args) {
  char report[] = "/tmp/sb-peak-XXXXXX";
  const int fd = mkstemp(report);
  if (fd < 0) return -1;
  ::close(fd);
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<std::string> all = {"/usr/bin/time", "-f", "%M", "-o", report};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("SAFEBINDER_PASSWORD", "bench", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  double kib = -1;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) != 127) {
    if (FILE* f = std::fopen(report, "r")) {
      // The last line holds the figure (a failed command adds one before it).
      char line[256];
      while (std::fgets(line, sizeof line, f)) kib = std::atof(line);
      std::fclose(f);
    }
  }
  ::unlink(report);
  return kib < 0 ? -1 : kib / 1024.0;
}

// One whole process of `args` with its output to /dev/null (so cat, the
// yardstick, costs one read of the file and no copying): the wall time from
// start to exit and the bytes it read (rchar, taken from the exited process
// before it is reaped). Negative bytes: the process failed.
struct ProcessRun {
  double seconds = 0;
  double readBytes = -1;
};

ProcessRun RunProcess(const std::vector<std::string>& args) {
  ProcessRun run;
  const auto a = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("SAFEBINDER_PASSWORD", "bench", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  siginfo_t info{};
  if (pid > 0 && waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) {
    run.seconds = Seconds(a, Clock::now());
    if (info.si_code == CLD_EXITED && info.si_status == 0) {
      char path[64];
      std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(pid));
      if (FILE* f = std::fopen(path, "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, f)) {
          if (std::strncmp(line, "rchar:", 6) == 0) run.readBytes = std::atof(line + 6);
        }
        std::fclose(f);
      }
    }
    waitpid(pid, nullptr, 0);
  }
  return run;
}

// The median of `runs` whole processes (each may prepare with `setup`,
// untimed), and the bytes the median one read.
struct ProcessFigure {
  Figure f;
  double readBytes = -1;
};

ProcessFigure TimeProcess(int runs, const std::vector<std::string>& args,
                          const std::function<void()>& setup = nullptr) {
  std::vector<ProcessRun> r;
  for (int i = 0; i < runs; ++i) {
    if (setup) setup();
    r.push_back(RunProcess(args));
  }
  std::sort(r.begin(), r.end(), [](const ProcessRun& x, const ProcessRun& y) { return x.seconds < y.seconds; });
  ProcessFigure p;
  p.f = {r[r.size() / 2].seconds, r.front().seconds, r.back().seconds};
  for (const ProcessRun& x : r) {
    if (x.readBytes < 0) return ProcessFigure{p.f, -1};
  }
  p.readBytes = r[r.size() / 2].readBytes;
  return p;
}

void PrintProcess(const char* what, const ProcessFigure& p, double yard, double fileSize, const char* target) {
  std::printf("    %-22s %9.2f ms  %6.2f x %-10s (%.2f..%.2f)  read %5.2f x the file  %s\n", what, p.f.median * 1e3,
              p.f.median / yard, "cat", p.f.low / yard, p.f.high / yard,
              p.readBytes < 0 ? -1.0 : p.readBytes / fileSize, p.readBytes < 0 ? "FAILED" : target);
}

// The bytes this process has read so far (rchar), -1 when unknown.
double BytesReadSoFar() {
  double n = -1;
  if (FILE* f = std::fopen("/proc/self/io", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, f)) {
      if (std::strncmp(line, "rchar:", 6) == 0) n = std::atof(line + 6);
    }
    std::fclose(f);
  }
  return n;
}

// One category's cards listed from an open wallet whose list the open has
// made, in a wallet of ten equal categories (at 100,000 cards: a category of
// 10,000): what opening a category costs.
uint32_t TenthOf(int i, int) { return static_cast<uint32_t>(i % 10); }

void CategoryListing(const std::string& folder, int n, int runs, double tRead) {
  const std::string path = folder + "/tenths_" + std::to_string(n) + ".wal";
  const std::u16string upath = std::filesystem::path(path).u16string();
  sbbench::GeneratedWallet g;
  if (!sbbench::MakeBenchWallet(upath, n, 10, 1000, &g, TenthOf)) std::exit(1);
  {
    sb::WalletDocument d;
    d.Open(upath, u"");
    sb::RecordList all;
    d.ListRecords(&all);
    std::vector<sb::CardRecord> cards;
    size_t which = 0;
    const double before = BytesReadSoFar();
    const Figure f = Time(runs, [&] { d.ListCards(g.categoryIds[which++ % g.categoryIds.size()], &cards); });
    const double read = (BytesReadSoFar() - before) / runs;
    char target[96];
    std::snprintf(target, sizeof target, "read %.3f x the file (target: its cards' records, not the file: < 0.1)",
                  read / static_cast<double>(std::filesystem::file_size(path)));
    Print({"list one category, 10%", f, tRead, "read", target});
  }
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-journal");
}

void RemoveRecoveryCopies(const std::string& folder, const std::string& stem) {
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(stem, 0) == 0 && name != stem + ".wal") std::filesystem::remove(e.path());
  }
}

void WalletRatios(const std::string& folder, int n, int runs) {
  const std::string stem = "bench_" + std::to_string(n);
  const std::string path = folder + "/" + stem + ".wal";
  const std::string work = folder + "/work_" + std::to_string(n) + ".wal";
  const std::string copy = path + ".copy";
  const std::u16string upath = std::filesystem::path(path).u16string();
  const std::u16string uwork = std::filesystem::path(work).u16string();
  sbbench::GeneratedWallet g;
  const auto made = Clock::now();
  if (!sbbench::MakeBenchWallet(upath, n, 20, 1000, &g, BenchCategoryOf)) std::exit(1);
  const double tMade = Seconds(made, Clock::now());
  const double size = static_cast<double>(std::filesystem::file_size(path));
  const uint32_t openCat = g.categoryIds[0], safeCat = g.categoryIds[1];

  const Figure copyF = Time(runs, [&] { CopyOnce(path, copy); });
  std::filesystem::remove(copy);
  const Figure readF = Time(runs, [&] { ReadOnce(path); });
  const double tRead = readF.median, tCopy = copyF.median;
  std::printf("%6d cards, %7.2f MB (made in %.2f s): read %.2f ms (%.2f..%.2f), copy+sync %.2f ms (%.2f..%.2f)\n",
              n, size / 1e6, tMade, tRead * 1e3, readF.low * 1e3, readF.high * 1e3, tCopy * 1e3,
              copyF.low * 1e3, copyF.high * 1e3);

  // A fresh list each time, as a program that opens the wallet makes one.
  Print({"open and list", Time(runs, [&] {
           sb::WalletDocument d;
           d.Open(upath, u"");
           sb::RecordList all;
           d.ListRecords(&all);
         }), tRead, "read", "(target <= 2 x read)"});

  sb::WalletDocument d;
  d.Open(upath, u"");
  d.CheckPassword(u"bench");
  sb::SecureBytes data;
  uint32_t len = 0;
  size_t probe = g.cardIds.size() / 2;
  Print({"read one card", Time(runs, [&] {
           d.ReadCard(g.cardIds[probe], nullptr, &data, &len);
           probe += 7;
         }), 0, "", "(target < 1 ms)"});


  d.Close();
  // The first lookup after an open walks only as far as its card.
  for (const auto& which : {std::make_pair("find first card, fresh", size_t{0}),
                            std::make_pair("find middle card, fresh", g.cardIds.size() / 2)}) {
    double bytes = 0;
    const Figure f = Time(runs, [&] {
      sb::WalletDocument e;
      e.Open(upath, u"");
      const double before = BytesReadSoFar();
      e.GetCardRecord(g.cardIds[which.second], nullptr);
      bytes += BytesReadSoFar() - before;
    });
    char target[80];
    std::snprintf(target, sizeof target, "read %.2f x the file (target: the walk stops at the card)",
                  bytes / runs / size);
    Print({which.first, f, tRead, "read", target});
  }
  Print({"check", Time(runs, [&] {
           std::unique_ptr<sb::File> f = sb::HostFileSystem().Open(upath, sb::OpenMode::kReadShared);
           sb::WalletCheckReport report;
           if (!f || !sb::CheckWallet(*f, &report)) std::printf("check failed\n");
         }), tRead, "read", "(target <= 3 x read)"});

  const std::u16string uexport = std::filesystem::path(folder + "/" + stem + ".txt").u16string();
  // As many threads as the machine has (up to 16), then two, as a smaller machine would.
  Figure exportF{};
  for (unsigned threads : {0u, 2u}) {
    const Figure f = Time(runs, [&] {
      sb::WalletDocument e;
      e.Open(upath, u"");
      e.CheckPassword(u"bench");
      if (sb::ExportWalletText(e, uexport, sb::HostFileSystem(), {threads, 0}) != sb::ExportStatus::Done)
        std::printf("export failed\n");
    });
    if (threads == 0) exportF = f;
    Print({threads == 0 ? "text export" : "text export, 2 threads", f, tRead, "read", "(target <= 5 x read)"});
  }
  // The same number of bytes written and put in place with nothing else to
  // do: what the export's flush alone costs, against which its own work shows.
  const std::string exportPath = folder + "/" + stem + ".txt";
  const size_t textSize = static_cast<size_t>(std::filesystem::file_size(exportPath));
  const std::string yardPath = folder + "/" + stem + ".yard.txt";
  WriteAndReplaceOnce(yardPath, textSize);
  const Figure writeF = Time(runs, [&] { WriteAndReplaceOnce(yardPath, textSize); });
  std::printf("    %-22s %9.2f ms (%.2f..%.2f)  %.2f x read: the export's %.1f MB of text written, flushed and "
              "renamed into place; the export takes %.2f x this\n",
              "write+sync of the text", writeF.median * 1e3, writeF.low * 1e3, writeF.high * 1e3,
              writeF.median / tRead, textSize / 1e6, exportF.median / writeF.median);
  std::filesystem::remove(yardPath);
  std::filesystem::remove(exportPath);

  RemoveRecoveryCopies(folder, stem);
  Print({"recovery copy", Time(runs, [&] {
           if (sb::RunRecovery(upath).status != sb::RecoveryStatus::Done) std::printf("recovery failed\n");
         }, [&] { RemoveRecoveryCopies(folder, stem); }),
         tCopy, "copy+sync", "(target <= 1.2 x copy+sync)"});
  RemoveRecoveryCopies(folder, stem);

  CategoryListing(folder, n, runs, tRead);

  // Changes, each on a fresh copy of the wallet (the copy is not timed).
  auto fresh = [&] {
    CopyOnce(path, work);
    std::filesystem::remove(work + "-journal");
  };
  sb::WalletDocument w;
  auto openWork = [&] {
    fresh();
    w.Open(uwork, u"");
    w.CheckPassword(u"bench");
  };
  sb::CardRecord rec;
  int seed = 1000;
  std::vector<uint8_t> changed;
  size_t next = g.cardIds.size() / 2;
  Print({"save changed card", Time(runs, [&] {
           if (!w.SaveCard(rec, changed.data())) std::printf("save failed\n");
         }, [&] {
           if (!w.IsOpen()) openWork();
           w.ReadCard(g.cardIds[next], &rec, &data, &len);
           changed = sbbench::BenchCardData(502, seed++, u'm');  // never equal to what is stored
           rec.dataLength = static_cast<uint32_t>(changed.size());
           next += 2;
         }), tCopy, "copy+sync", "(target <= 3 x copy+sync)"});
  size_t victim = g.cardIds.size() / 4 | 1;
  Print({"delete one card", Time(runs, [&] {
           if (!w.DeleteRecord(g.cardIds[victim], sb::CARD_TAG)) std::printf("delete failed\n");
         }, [&] { victim += 2; }), tCopy, "copy+sync", "(target <= 3 x copy+sync)"});
  w.Close();

  Print({"delete a category", Time(runs, [&] {
           if (w.DeleteCategory(openCat) == 0) std::printf("delete category failed\n");
         }, openWork), tCopy, "copy+sync", "(target <= 3 x copy+sync)"});
  w.Close();
  sb::CategoryRecord c;
  Print({"protect on", Time(runs, [&] {
           c.protectedFlag = 1;
           if (!w.UpdateCategory(c)) std::printf("protect failed\n");
         }, [&] {
           openWork();
           w.GetCategory(openCat, &c);
         }), tCopy, "copy+sync", "(target <= 3 x copy+sync)"});
  w.Close();
  Print({"protect off", Time(runs, [&] {
           c.protectedFlag = 0;
           if (!w.UpdateCategory(c)) std::printf("protect failed\n");
         }, [&] {
           openWork();
           w.GetCategory(safeCat, &c);
         }), tCopy, "copy+sync", "(target <= 3 x copy+sync)"});
  w.Close();
  Print({"change password", Time(runs, [&] {
           if (!w.SetPassword(u"other", u"bench")) std::printf("password change failed\n");
         }, openWork), tCopy, "copy+sync", "(target <= 3 x copy+sync)"});
  w.Close();
  std::filesystem::remove(work);
  std::filesystem::remove(work + "-journal");

#ifdef SB_CLI_PATH
  const std::string cli = SB_CLI_PATH;
  std::printf("    whole processes (safebinder-cli as a user runs it, output to /dev/null):\n");
  const ProcessFigure catF = TimeProcess(runs, {"/bin/cat", path});
  const double tCat = catF.f.median;
  std::printf("    %-22s %9.2f ms (%.2f..%.2f)  read %5.2f x the file\n", "cat of the wallet", tCat * 1e3,
              catF.f.low * 1e3, catF.f.high * 1e3, catF.readBytes / size);
  PrintProcess("cli ls", TimeProcess(runs, {cli, "ls", path}), tCat, size, "(target <= 2.5 x cat)");
  PrintProcess("cli show, first card", TimeProcess(runs, {cli, "show", path, std::to_string(g.cardIds.front())}),
               tCat, size, "(target: the walk stops at the card)");
  PrintProcess("cli show, middle card",
               TimeProcess(runs, {cli, "show", path, std::to_string(g.cardIds[g.cardIds.size() / 2])}), tCat, size,
               "(target: the walk stops at the card)");
  PrintProcess("cli add-card",
               TimeProcess(runs, {cli, "add-card", work, "--category", "Category 1", "--name", "Added",
                                  "--set", "Account number=12345678"},
                           fresh),
               tCat, size, "(target: reads the file at most once)");
  std::filesystem::remove(work);
  std::filesystem::remove(work + "-journal");
  const std::string out = folder + "/" + stem + "-cli.txt";
  RemoveRecoveryCopies(folder, stem);
  std::printf("    peak memory (MiB): ls %.1f, ls --json %.1f, export %.1f, check %.1f, recover %.1f\n",
              PeakMemory({cli, "ls", path}), PeakMemory({cli, "ls", path, "--json"}),
              PeakMemory({cli, "export", path, out}), PeakMemory({cli, "check", path}),
              PeakMemory({cli, "recover", path}));
  std::filesystem::remove(out);
  RemoveRecoveryCopies(folder, stem);
#endif
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-journal");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
  const int runs = Runs();
  std::vector<int> sizes = {1000, 10000, 100000};
  if (const char* s = std::getenv("SB_BENCH_SIZES")) {
    sizes.clear();
    for (const char* p = s; *p;) {
      sizes.push_back(std::atoi(p));
      while (*p && *p != ',') ++p;
      if (*p == ',') ++p;
    }
  }
  CryptoRatios();
  for (int n : sizes) WalletRatios(folder, n, runs);
  return 0;
}
