// import of 1,000 / 10,000 / 100,000 entries (KeePassXC CSV, KeePass XML,
// Bitwarden JSON) against `export --format csv` of the wallet they made,
// each a run of the real safebinder-cli with its peak memory. Prints, per
// size, the times, the ratio import / export, and how the time per entry and
// the memory grow from 1,000 to 100,000 (linear: time per entry steady,
// memory flat but for XML, which is parsed whole).
//
// Usage: import_bench [folder]   (default: a folder under /tmp)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The defaults describe a run that never ended normally: rc stays -1 unless the child exits by
// itself. peakKb holds ru_maxrss, which Linux counts in KiB.
struct Run {
  double seconds = 0;
  long peakKb = 0;
  int rc = -1;
};

// Forks, runs the command line in the child and waits for it. The time spans fork, exec and exit,
// so process start counts in each figure.
Run Cli(const std::vector<std::string>& args) {
  Run r;
  std::fflush(stdout);  // else the child's copy of the buffer is printed again
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    // The pointers borrow from args, which lives until execv replaces the process; execv copies
    // the strings itself and needs the closing null.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(SB_CLI_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::setenv("SAFEBINDER_PASSWORD", "bench", 1);
    // The child's output would otherwise mix with the table. Its errors go too, so a failure shows
    // only in rc.
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execv(SB_CLI_PATH, argv.data());
    ::_exit(127);
  }
  int status = 0;
  // wait4 reports the usage of this one child; the RUSAGE_CHILDREN peak would be the largest of
  // all children so far and hide a smaller later run.
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peakKb = usage.ru_maxrss;
  // An execv that fails gives 127 and a death by signal gives -1, so both count as failed.
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Streams n entries in the named format; any other name falls to the Bitwarden JSON. Entry i has
// the same title, user and password in all three and goes to group i % 20. The stream closes on
// return, so the file is complete before the command line reads it.
void Write(const std::string& path, size_t n, const char* format) {
  std::ofstream f(path, std::ios::binary);
  const std::string fmt = format;
  if (fmt == "keepassxc-csv") {
    f << "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\",\"Created\"\n";
    // The quoted note holds a line break, so an entry spans two lines: 1,000 entries make 2,001
    // lines with the header.
    for (size_t i = 0; i < n; ++i)
      f << "\"Passwords/Group " << i % 20 << "\",\"Entry " << i << "\",\"user" << i << "\",\"pw-" << i * 7919
        << "\",\"https://site" << i << ".example\",\"note " << i << "\nsecond line\",\"\",\"0\",\"\",\"\"\n";
  } else if (fmt == "keepass-xml") {
    f << "<KeePassFile><Meta/><Root><Group><Name>Passwords</Name>";
    for (size_t g = 0; g < 20; ++g) {
      f << "<Group><Name>Group " << g << "</Name>";
      // XML nests entries in their group, so each group is written whole by stepping 20: group 3
      // takes entries 3, 23, 43 and so on, 50 of 1,000.
      for (size_t i = g; i < n; i += 20)
        f << "<Entry><String><Key>Title</Key><Value>Entry " << i << "</Value></String><String><Key>UserName</Key>"
          << "<Value>user" << i << "</Value></String><String><Key>Password</Key><Value>pw-" << i * 7919
          << "</Value></String><String><Key>URL</Key><Value>https://site" << i << ".example</Value></String>"
          << "<String><Key>Notes</Key><Value>note " << i << "</Value></String></Entry>";
      f << "</Group>";
    }
    f << "</Group></Root></KeePassFile>";
  } else {
    f << "{\"encrypted\":false,\"folders\":[";
    for (size_t g = 0; g < 20; ++g) f << (g ? "," : "") << "{\"id\":\"f" << g << "\",\"name\":\"Group " << g << "\"}";
    f << "],\"items\":[";
    for (size_t i = 0; i < n; ++i)
      f << (i ? "," : "") << "{\"type\":1,\"folderId\":\"f" << i % 20 << "\",\"name\":\"Entry " << i
        << "\",\"notes\":\"note " << i << "\",\"login\":{\"username\":\"user" << i << "\",\"password\":\"pw-"
        << i * 7919 << "\",\"uris\":[{\"uri\":\"https://site" << i << ".example\"}]}}";
    f << "]}";
  }
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "sb_import_bench";
  fs::create_directories(dir);
  const size_t sizes[] = {1000, 10000, 100000};
  const char* formats[] = {"keepassxc-csv", "keepass-xml", "bitwarden-json"};
  int failures = 0;
  for (const char* format : formats) {
    // Indexed as sizes: [0] is 1,000 entries and [2] is 100,000, the two that the growth line
    // compares.
    double perEntry[3] = {0, 0, 0};
    long peak[3] = {0, 0, 0};
    for (int s = 0; s < 3; ++s) {
      const size_t n = sizes[s];
      const std::string source = (dir / (std::string(format) + "-" + std::to_string(n))).string();
      const std::string wallet = source + ".wal", out = source + ".out.csv";
      // Clears what an interrupted run left, so create starts with no wallet there; removing an
      // absent file is no error.
      fs::remove(wallet);
      fs::remove(out);
      Write(source, n, format);
      // create asks twice: the environment answers both.
      if (Cli({"create", wallet}).rc != 0) {
        std::printf("cannot create %s\n", wallet.c_str());
        return 1;
      }
      // The export reads the wallet that this import filled, so the order matters.
      const Run in = Cli({"import", wallet, source, "--format", format});
      const Run ex = Cli({"export", wallet, out, "--format", "csv"});
      // A failure does not stop the series; it is counted and makes the exit code 1.
      if (in.rc != 0 || ex.rc != 0) ++failures;
      // For example, 0.02 s for 1,000 and 2 s for 100,000 are both 20 microseconds an entry, a
      // growth of 1.00.
      perEntry[s] = in.seconds / static_cast<double>(n);
      peak[s] = in.peakKb;
      std::printf("%-15s %7zu entries  import %7.3f s %7ld KiB   export --format csv %7.3f s %7ld KiB   ratio %.2f\n",
                  format, n, in.seconds, in.peakKb, ex.seconds, ex.peakKb, in.seconds / ex.seconds);
      fs::remove(source);
      fs::remove(wallet);
      fs::remove(out);
    }
    std::printf("%-15s time per entry 100,000 / 1,000: %.2f (linear: about 1)   peak memory 100,000 / 1,000: %.2f\n",
                format, perEntry[2] / perEntry[0], static_cast<double>(peak[2]) / static_cast<double>(peak[0]));
  }
  if (failures != 0) std::printf("%d runs failed\n", failures);
  return failures == 0 ? 0 : 1;
}
