// Replays the fuzz targets' seed corpora and every input that once crashed
// one of them (tests/fixtures/crashes/<target>/) through the targets' bodies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

// The corpus and fixture paths carry no drive letter, so a Windows build reaches them through
// drive Z: and other builds use them as they stand.
std::string Host(const std::string& path) {
#ifdef _WIN32
  return "Z:" + path;
#else
  return path;
#endif
}

// Feeds every file of `dir` to `body`; returns how many there were.
size_t ReplayFolder(const std::string& dir, void (*body)(const uint8_t*, size_t)) {
  size_t n = 0;
  std::error_code ec;
  // A missing folder counts as empty instead of throwing, so each caller decides whether zero
  // inputs is a failure.
  if (!fs::is_directory(Host(dir), ec)) return 0;
  for (const fs::directory_entry& e : fs::directory_iterator(Host(dir), ec)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(e.path().string());
    body(bytes.data(), bytes.size());
    ++n;
  }
  return n;
}

// The name doubles as the subfolder looked up under both the corpus and the crash root.
struct Target {
  const char* name;
  void (*body)(const uint8_t*, size_t);
};

const Target kTargets[] = {{"wallet", sbfuzz::FuzzWallet},
                           {"forms", sbfuzz::FuzzForms},
                           {"clipboard", sbfuzz::FuzzClipboard},
                           {"recovery", sbfuzz::FuzzRecovery},
                           {"journal", sbfuzz::FuzzJournal}};

TEST(FuzzReplay, SeedCorporaAndPastCrashesRunCleanly) {
  for (const Target& t : kTargets) {
    const size_t seeds = ReplayFolder(std::string(SB_FUZZ_CORPUS) + "/" + t.name, t.body);
    // An empty or misplaced corpus would otherwise pass without running anything; the crash folder
    // may be absent, so its count is ignored.
    EXPECT_GT(seeds, 0u) << t.name << ": no seed corpus";
    ReplayFolder(std::string(SB_CRASH_FIXTURES) + "/" + t.name, t.body);
  }
}

TEST(FuzzReplay, EmptyAndTinyInputs) {
  const uint8_t bytes[8] = {0x26, 0xF4, 0xF4, 0x26, 0x40, 0x4F, 0x4F, 0x40};
  for (const Target& t : kTargets) {
    // Runs nine prefixes, from length 0 to all 8 bytes; the zero-length one still passes a
    // non-null pointer.
    for (size_t n = 0; n <= sizeof bytes; ++n) t.body(bytes, n);
  }
}

}  // namespace
