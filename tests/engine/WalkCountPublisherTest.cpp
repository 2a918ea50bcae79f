/*
 * Tests the publisher that copies a directory walk's totals into shared RunCounters at a limited
 * rate. It also tests that Common::getFileList reports its running totals through a callback after
 * each entry. found publishes its first call at once, holds later calls that come within
 * kInterval, and publishes again once the interval has passed. publish always writes the totals it
 * is given.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/WalkCountPublisher.h"
#include "foundation/Common.h"
#include "records/FileList.h"

namespace {

TEST(WalkCountPublisherTest, FirstEntryAtOnceThenAtMostOncePerInterval) {
  RunCounters counters;
  WalkCountPublisher publisher(counters);
  const auto t0 = WalkCountPublisher::Clock::time_point{} + std::chrono::hours(1);
  publisher.found(1, 10, t0);
  EXPECT_EQ(counters.fileCount.load(), 1);
  EXPECT_EQ(counters.fileSize.load(), 10);
  // 99 ms after the first publish falls inside the interval, so the counters keep 1 and 10.
  publisher.found(2, 20, t0 + std::chrono::milliseconds(99));
  EXPECT_EQ(counters.fileCount.load(), 1);
  // Exactly kInterval later counts as the interval having passed.
  publisher.found(3, 30, t0 + WalkCountPublisher::kInterval);
  EXPECT_EQ(counters.fileCount.load(), 3);
  EXPECT_EQ(counters.fileSize.load(), 30);
  publisher.publish(4, 40);  // the walk's totals, whatever the time
  EXPECT_EQ(counters.fileCount.load(), 4);
  EXPECT_EQ(counters.fileSize.load(), 40);
}

TEST(WalkCountPublisherTest, TheWalkTellsItsRunningTotalsAfterEachEntry) {
  // The process id keeps runs in separate processes from sharing the folder. The earlier
  // remove_all clears anything left behind.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("walkcount-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "sub");
  std::ofstream(root / "a") << "12345";
  std::ofstream(root / "sub" / "b") << "123";

  FileList list;
  long long count = 0;
  long long size = 0;
  std::vector<std::pair<long long, long long>> seen;
  ASSERT_EQ(Common::getFileList(list, root.string(), true, true, &count, &size, nullptr,
                                [&](long long c, long long s) { seen.emplace_back(c, s); }),
            0);
  // Three callbacks: the folder "sub" counts as an entry along with the two files. The final size
  // 8 is the 5-byte file plus the 3-byte file.
  ASSERT_EQ(seen.size(), 3u);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].first, (long long)i + 1);
  EXPECT_EQ(seen.back().second, 8);
  EXPECT_EQ(count, 3);
  std::filesystem::remove_all(root);
}

}  // namespace
