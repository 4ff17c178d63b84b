// The crash sweep over every mutating operation and fixture (see sweep.h).
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/native/reliability/sweep.h"

namespace sbtest {
namespace {

TEST(CrashSweep, EveryOperationSurvivesEveryFaultAtEveryPoint) {
  const std::vector<Fixture> fixtures = AllFixtures();
  for (const Fixture& f : fixtures) ASSERT_FALSE(f.bytes.empty()) << f.name;
  uint64_t total = 0;
  for (const Operation& op : AllOperations()) {
    for (const Fixture& f : fixtures) {
      if (!op.applies(f)) continue;
      const SweepResult r = SweepOperation(f, op);
      std::printf("sweep %-28s %-12s %5llu points %6llu runs\n", op.name.c_str(), f.name.c_str(),
                  static_cast<unsigned long long>(r.points), static_cast<unsigned long long>(r.runs));
      total += r.runs;
      EXPECT_TRUE(r.dryRunOk) << op.name << " on " << f.name;
      EXPECT_EQ(r.violations, 0u) << op.name << " on " << f.name;
      for (const std::string& m : r.messages) ADD_FAILURE() << m;
    }
  }
  std::printf("sweep: %llu runs in all\n", static_cast<unsigned long long>(total));
}

}  // namespace
}  // namespace sbtest
