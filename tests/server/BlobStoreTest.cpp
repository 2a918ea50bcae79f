#include "server/BlobStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ServerFixture.h"

namespace {
namespace fs = std::filesystem;

size_t filesUnder(const fs::path& dir) {
  size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) ++n;
  return n;
}

TEST(BlobStoreTest, WholeContentsAreStoredOnceUnderTheirDigestAndLeaveNoStagingFile) {
  TempDir dir;
  BlobStore store(dir.path());
  // A staging file of an earlier attempt at the same upload must not stay behind.
  std::ofstream(store.stagingDir() / "0a1b") << "half of an earlier attempt";
  const std::string data(5000, 'x');
  const std::string sha = store.commitWhole("0a1b", data);
  EXPECT_EQ(store.read(sha, 0, 5000), data);
  EXPECT_EQ(filesUnder(store.stagingDir()), 0u);
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "blobs" / sha.substr(0, 2) / sha).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Eight uploads of one content at once: one blob, every caller gets its name.
  std::vector<std::string> names(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back(
        [&, i] { names[i] = store.commitWhole("c0" + std::to_string(i), "same"); });
  for (auto& t : threads) t.join();
  for (const auto& name : names) EXPECT_EQ(name, names[0]);
  EXPECT_EQ(store.read(names[0], 0, 4), "same");
  EXPECT_EQ(filesUnder(dir.path() / "blobs"), 2u);
  EXPECT_EQ(filesUnder(store.stagingDir()), 0u);
}
}  // namespace
