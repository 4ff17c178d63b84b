// Replays the beam fuzz targets' seed corpora and every input that once
// crashed one of them (tests/fixtures/crashes/beam_*/) through their bodies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_beam_targets.h"

namespace {

namespace fs = std::filesystem;

// Feeds stored inputs to the fuzz target bodies, one call for each regular file in a folder, so a
// crash there ends the test run. This helper puts drive Z in front of the configured Unix-style
// paths on Windows.
std::string Host(const std::string& path) {
#ifdef _WIN32
  return "Z:" + path;
#else
  return path;
#endif
}

size_t ReplayFolder(const std::string& dir, void (*body)(const uint8_t*, size_t)) {
  size_t n = 0;
  std::error_code ec;
  // A missing folder counts as zero inputs, and the caller decides whether that is an error.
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

TEST(BeamFuzzReplay, SeedCorporaAndPastCrashesRunCleanly) {
  struct Target {
    const char* name;
    void (*body)(const uint8_t*, size_t);
  } targets[] = {{"beam_receive", sbfuzz::FuzzBeamReceive}, {"beam_cardfile", sbfuzz::FuzzBeamCardFile}};
  for (const Target& t : targets) {
    // A count of zero fails, so a wrong corpus path cannot pass unnoticed. The crash folder's
    // count is ignored, as a target may have none.
    EXPECT_GT(ReplayFolder(std::string(SB_FUZZ_CORPUS) + "/" + t.name, t.body), 0u) << t.name;
    ReplayFolder(std::string(SB_CRASH_FIXTURES) + "/" + t.name, t.body);
  }
}

}  // namespace
