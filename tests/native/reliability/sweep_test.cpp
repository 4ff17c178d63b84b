// The crash sweep over every mutating operation and fixture (see sweep.h).
#include <gtest/gtest.h>

#include <cstdio>

#include "store/journal.h"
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

// The sweep can fail: with the journal switched off, the operations that
// move or rewrite data in place lose it when cut short, and the sweep says so.
TEST(CrashSweep, ReportsTheLossesOfAStoreWithoutItsJournal) {
  struct JournalOff {
    JournalOff() { sb::SetJournalEnabledForTesting(false); }
    ~JournalOff() { sb::SetJournalEnabledForTesting(true); }
  } off;
  const Fixture f = MakeFixture("long-tail");
  SweepOptions quick;
  quick.seeds = {0, 2};
  for (const Operation& op : AllOperations()) {
    if (op.name != "DeleteRecord" && op.name != "SetPassword" && op.name != "PutSettings") continue;
    const SweepResult r = SweepOperation(f, op, quick);
    EXPECT_TRUE(r.dryRunOk) << op.name;
    EXPECT_GT(r.violations, 0u) << op.name << " survived every fault without its journal";
  }
}

}  // namespace
}  // namespace sbtest
