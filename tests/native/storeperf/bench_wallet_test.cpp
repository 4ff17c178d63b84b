// The benchmarks' generated wallet opens in the store and its cards are
// readable: the text colour of every card stands out from its background.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/wallet_gen.h"

namespace sbtest {
namespace {

// Perceived brightness, 0 to 255, of a 0x00BBGGRR colour.
int Brightness(uint32_t c) {
  const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return (299 * r + 587 * g + 114 * b) / 1000;
}

TEST(BenchWallet, EveryCardOpensWithTextThatStandsOutFromItsBackground) {
  std::random_device rd;  // two builds' runs apart
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sbbenchwallet_" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  const std::u16string path = (dir / "gen.wal").u16string();
  sbbench::GeneratedWallet g;
  ASSERT_TRUE(sbbench::MakeBenchWallet(path, 40, 3, 2, &g));
  {
    sb::WalletDocument doc;
    ASSERT_EQ(doc.Open(path, u"bench"), sb::OpenResult::Opened);
    size_t seen = 0;
    std::set<uint32_t> textColours;
    for (uint32_t category : g.categoryIds) {
      std::vector<sb::CardRecord> cards;
      doc.ListCards(category, &cards);
      for (const sb::CardRecord& r : cards) {
        ++seen;
        textColours.insert(r.cardTextColour);
        EXPECT_GE(Brightness(r.cardBackColour) - Brightness(r.cardTextColour), 125) << r.id;
        EXPECT_GE(Brightness(r.notesBackColour) - Brightness(r.notesTextColour), 125) << r.id;
      }
    }
    EXPECT_EQ(seen, 40u);
    EXPECT_GT(textColours.size(), 1u);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace sbtest
