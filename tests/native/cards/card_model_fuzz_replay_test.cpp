// Replays the card model's fuzz corpus (and any input that once crashed it,
// tests/fixtures/crashes/card_model/) through the target's body, so the
// ordinary suites run it in both builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_card_model_target.h"

namespace {

namespace fs = std::filesystem;

std::string Host(const std::string& path) {
#ifdef _WIN32
  return "Z:" + path;
#else
  return path;
#endif
}

size_t Replay(const std::string& dir) {
  size_t n = 0;
  std::error_code ec;
  if (!fs::is_directory(Host(dir), ec)) return 0;
  for (const fs::directory_entry& e : fs::directory_iterator(Host(dir), ec)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(e.path().string());
    sbfuzz::FuzzCardModel(bytes.data(), bytes.size());
    ++n;
  }
  return n;
}

TEST(CardModelFuzzReplay, SeedsAndPastCrashesRunCleanly) {
  EXPECT_GT(Replay(std::string(SB_FUZZ_CORPUS) + "/card_model"), 0u);
  Replay(std::string(SB_CRASH_FIXTURES) + "/card_model");
}

}  // namespace
