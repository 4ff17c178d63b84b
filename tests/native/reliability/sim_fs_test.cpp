// The simulated file system itself: what survives a power cut, and how each
// fault kind answers.
#include <gtest/gtest.h>

#include "tests/native/reliability/sim_fs.h"

namespace sbtest {
namespace {

const std::u16string kPath = u"/f";

std::vector<uint8_t> Fill(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

// Each seed replays the same steps: 1024 bytes flushed, then 1500 bytes at 100 left pending. Seed
// 0 applies that write, so the file ends at 100 + 1500 = 1600; seed 1 drops it, so the 1024
// flushed bytes come back unchanged. Seeds 2 and 7 leave the choice to the generator.
TEST(SimFs, FlushedBytesSurviveAPowerCutAndUnflushedOnesFollowTheSeed) {
  for (uint32_t seed : {0u, 1u, 2u, 7u}) {
    SimFileSystem fs;
    auto f = fs.Open(kPath, sb::OpenMode::kCreateNew);
    ASSERT_TRUE(f);
    const auto a = Fill(1024, 0xAA), b = Fill(1500, 0xBB);
    ASSERT_EQ(f->WriteAt(0, a.data(), a.size()), 1024);
    ASSERT_TRUE(f->Flush());
    ASSERT_EQ(f->WriteAt(100, b.data(), b.size()), 1500);
    // The next point is the Flush below, so the cut strikes before the second write becomes
    // durable.
    fs.Arm(FaultKind::PowerCut, 1, seed);
    EXPECT_FALSE(f->Flush());
    EXPECT_EQ(f->WriteAt(0, a.data(), 1), -1) << "everything after the cut fails";
    EXPECT_EQ(f->Size(), -1);
    EXPECT_FALSE(fs.Open(kPath, sb::OpenMode::kReadShared));
    fs.Reboot();
    const std::vector<uint8_t>& img = *fs.Bytes(kPath);
    if (seed == 0) {
      EXPECT_EQ(img.size(), 1600u);
      EXPECT_EQ(img[1599], 0xBB);
    } else if (seed == 1) {
      EXPECT_EQ(img, a);
    }
    // Whatever the seed: the flushed bytes outside the write stay; every
    // 512-byte sector of the write is old or new as a whole.
    for (size_t i = 0; i < 100; ++i) ASSERT_EQ(img[i], 0xAA);
    for (size_t s = 0; s < img.size(); s += 512) {
      // The first sector is checked from byte 100, where the write starts. Comparing with img[lo]
      // rather than a fixed value also allows zeros: if 1536-1600 lands and 1024-1536 does not,
      // the gap is zero-filled.
      const size_t lo = std::max<size_t>(s, 100), hi = std::min<size_t>(s + 512, img.size());
      for (size_t i = lo; i < hi; ++i) ASSERT_EQ(img[i], img[lo]) << "sector " << s;
    }
    // The old handle is dead; the file opens again.
    EXPECT_EQ(f->Size(), -1);
    EXPECT_TRUE(fs.Open(kPath, sb::OpenMode::kReadWriteExisting));
  }
}

TEST(SimFs, FaultKindsAnswerAsDocumented) {
  const auto a = Fill(1000, 1);
  {
    SimFileSystem fs;
    auto f = fs.Open(kPath, sb::OpenMode::kCreateNew);
    // The first write is point 1 and passes, the second is the target, and the third passes
    // because the count has moved on.
    fs.Arm(FaultKind::FailOnce, 2);
    EXPECT_EQ(f->WriteAt(0, a.data(), 10), 10);
    EXPECT_EQ(f->WriteAt(0, a.data(), 10), -1);
    EXPECT_EQ(f->WriteAt(0, a.data(), 10), 10);
    EXPECT_TRUE(fs.fired());
  }
  {
    SimFileSystem fs;
    auto f = fs.Open(kPath, sb::OpenMode::kCreateNew);
    fs.Arm(FaultKind::FailAlways, 1);
    EXPECT_FALSE(f->Flush());
    EXPECT_FALSE(f->Truncate(0));
    EXPECT_EQ(f->WriteAt(0, a.data(), 10), -1);
  }
  {
    SimFileSystem fs;
    auto f = fs.Open(kPath, sb::OpenMode::kCreateNew);
    fs.Arm(FaultKind::ShortWrite, 1);
    EXPECT_EQ(f->WriteAt(0, a.data(), 1000), 500);
    EXPECT_EQ(f->Size(), 500);
  }
  {
    SimFileSystem fs;
    auto f = fs.Open(kPath, sb::OpenMode::kCreateNew);
    ASSERT_EQ(f->WriteAt(0, a.data(), 1000), 1000);
    fs.Arm(FaultKind::DiskFull, 1);
    EXPECT_EQ(f->WriteAt(0, a.data(), 1000), 1000) << "overwriting needs no room";
    // The overwrite above fixed the capacity at 1000 bytes. This write would end at 1100, so only
    // 1000 - 900 = 100 bytes go in; the next one starts at the limit and fails.
    EXPECT_EQ(f->WriteAt(900, a.data(), 200), 100) << "growing stops at the full disk";
    EXPECT_EQ(f->WriteAt(1000, a.data(), 10), -1);
    EXPECT_TRUE(f->Truncate(500));
    // 500 bytes in use leave 500 free, so the write stops at 1000 again.
    EXPECT_EQ(f->WriteAt(500, a.data(), 600), 500) << "freed room can be used again";
  }
}

TEST(SimFs, RenameAndRemoveAreDurableAtOnceAndCountAsPoints) {
  SimFileSystem fs;
  {
    // The handle lives in this block only, so the Rename after it finds no opener.
    auto f = fs.Open(kPath, sb::OpenMode::kCreateNew);
    const auto a = Fill(10, 3);
    f->WriteAt(0, a.data(), a.size());
    EXPECT_FALSE(fs.Rename(kPath, u"/g")) << "an open file cannot be renamed";
  }
  const uint64_t p = fs.points();
  EXPECT_TRUE(fs.Rename(kPath, u"/g"));
  EXPECT_EQ(fs.points(), p + 1);
  // The cut hits Remove before it erases the name, so /g is still there. Seed 1 drops the pending
  // write that the rename carried along, and nothing was ever flushed.
  fs.Arm(FaultKind::PowerCut, 1, 1);
  EXPECT_FALSE(fs.Remove(u"/g"));
  fs.Reboot();
  EXPECT_FALSE(fs.Exists(kPath));
  ASSERT_TRUE(fs.Exists(u"/g"));
  EXPECT_TRUE(fs.Bytes(u"/g")->empty()) << "its unflushed write went with the power";
}

TEST(SimFs, WithFolderFlushesANameSurvivesAPowerCutOnlyOnceItsFolderIsFlushed) {
  const struct {
    const char* what;
    bool flushed;
  } cases[] = {{"unflushed", false}, {"flushed", true}};
  for (const auto& c : cases) {
    SimFileSystem fs;
    fs.namesNeedFolderFlush = true;
    fs.Put(u"/d/old", Fill(4, 1));
    fs.Put(u"/d/gone", Fill(4, 2));
    fs.Put(u"/e/other", Fill(4, 3));
    {
      auto made = fs.Open(u"/d/new", sb::OpenMode::kCreateNew);
      ASSERT_TRUE(made);
      ASSERT_TRUE(made->Flush());  // its bytes are durable; its name is not
    }
    ASSERT_TRUE(fs.Rename(u"/d/old", u"/d/renamed"));
    ASSERT_TRUE(fs.Remove(u"/d/gone"));
    ASSERT_TRUE(fs.Remove(u"/e/other"));
    // Only the folder part of the path counts: this flushes /d and leaves /e alone.
    if (c.flushed) ASSERT_TRUE(fs.FlushFolder(u"/d/anything"));
    // Seed 0 applies every pending write, so what differs between the two cases comes from the
    // names alone.
    fs.CutPower(0);
    fs.Reboot();
    EXPECT_EQ(fs.Exists(u"/d/new"), c.flushed) << c.what;
    EXPECT_EQ(fs.Exists(u"/d/renamed"), c.flushed) << c.what;
    EXPECT_EQ(fs.Exists(u"/d/old"), !c.flushed) << c.what;
    EXPECT_EQ(fs.Exists(u"/d/gone"), !c.flushed) << c.what;
    EXPECT_TRUE(fs.Exists(u"/e/other")) << c.what << ": another folder's removal was never flushed";
    if (!c.flushed) EXPECT_EQ(*fs.Bytes(u"/d/old"), Fill(4, 1)) << c.what;
  }
}

TEST(SimFs, ExclusiveOpensShutOutOthers) {
  SimFileSystem fs;
  auto f = fs.Open(kPath, sb::OpenMode::kReadWriteOpenOrCreate);
  ASSERT_TRUE(f);
  EXPECT_FALSE(fs.Open(kPath, sb::OpenMode::kReadShared));
  EXPECT_FALSE(fs.Open(kPath, sb::OpenMode::kReadWriteExisting));
  f.reset();
  EXPECT_TRUE(fs.Open(kPath, sb::OpenMode::kReadWriteExisting));
}

}  // namespace
}  // namespace sbtest
