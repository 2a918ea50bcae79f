#include "server/UploadStore.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "ServerFixture.h"
#include "server/AccountStore.h"
#include "server/Schema.h"

namespace {
class UploadStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    m_db = std::make_unique<Database>((m_dir.path() / "tessara.db").string());
    createSchema(*m_db);
    m_blobs = std::make_unique<BlobStore>(m_dir.path());
    m_store = std::make_unique<UploadStore>(*m_db, *m_blobs);
    ASSERT_TRUE(AccountStore(*m_db).add("alice", "pw"));
    m_account = AccountStore(*m_db).findByLogin("alice")->seq;
    FileTree tree(*m_db);
    m_folder = tree.children(tree.rootSeq(m_account)).front().seq;
  }

  UploadResult send(const std::string& name, int64_t offset, int64_t size, const std::string& data,
                    int64_t now = 100) {
    UploadPart part;
    part.account = m_account;
    part.capacity = 1 << 20;
    part.parentSeq = m_folder;
    part.name = name;
    part.offset = offset;
    part.fileSize = size;
    part.data = data;
    part.now = now;
    return m_store->receive(part);
  }

  size_t filesUnder(const std::string& sub) {
    size_t n = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(m_dir.path() / sub))
      n += e.is_regular_file() ? 1 : 0;
    return n;
  }

  TempDir m_dir;
  std::unique_ptr<Database> m_db;
  std::unique_ptr<BlobStore> m_blobs;
  std::unique_ptr<UploadStore> m_store;
  int64_t m_account = 0;
  int64_t m_folder = 0;
};

TEST_F(UploadStoreTest, SameContentIsStoredOnce) {
  EXPECT_EQ(send("a", 0, 5, "same!").outcome, UploadOutcome::kCompleted);
  EXPECT_EQ(send("b", 0, 5, "same!").outcome, UploadOutcome::kCompleted);
  EXPECT_EQ(send("c", 0, 5, "other").outcome, UploadOutcome::kCompleted);
  EXPECT_EQ(filesUnder("blobs"), 2u);
  EXPECT_EQ(filesUnder("staging"), 0u);
  EXPECT_EQ(AccountStore(*m_db).usedBytes(m_account), 15);
}

TEST_F(UploadStoreTest, AbandonedUploadsAreDroppedWithTheirStagingFiles) {
  EXPECT_EQ(send("half", 0, 10, "12345", 100).outcome, UploadOutcome::kStored);
  EXPECT_EQ(send("fresh", 0, 10, "12345", 500).outcome, UploadOutcome::kStored);
  EXPECT_EQ(filesUnder("staging"), 2u);
  m_store->dropStale(200);
  EXPECT_EQ(filesUnder("staging"), 1u);
  EXPECT_EQ(send("half", 5, 10, "67890").outcome, UploadOutcome::kOutOfOrder);
  EXPECT_EQ(send("fresh", 5, 10, "67890").outcome, UploadOutcome::kCompleted);
  FileTree tree(*m_db);
  EXPECT_FALSE(tree.child(m_account, m_folder, "half").has_value());
  EXPECT_TRUE(tree.child(m_account, m_folder, "fresh").has_value());
}
}  // namespace
