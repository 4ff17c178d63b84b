// Writes a large wallet for the benchmarks: wallet_gen PATH CARDS CATEGORIES
// [PROTECTED_EVERY]. Cards go to the categories in turn; category c is
// protected when c % PROTECTED_EVERY == 1 (default 5). Password "bench".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/wallet_gen.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: wallet_gen PATH CARDS CATEGORIES [PROTECTED_EVERY]\n");
    return 2;
  }
  const int cards = std::atoi(argv[2]);
  const int categories = std::atoi(argv[3]);
  const int every = argc > 4 ? std::atoi(argv[4]) : 5;
  if (cards < 0 || categories < 1) return 2;
  const auto start = std::chrono::steady_clock::now();
  sbbench::GeneratedWallet g;
  if (!sbbench::MakeBenchWallet(std::filesystem::path(argv[1]).u16string(), cards, categories, every, &g)) return 1;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("wallet_gen: %d cards in %d categories written in %.2f s\n", cards, categories, s);
  return 0;
}
