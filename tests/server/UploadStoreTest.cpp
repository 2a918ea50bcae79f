/*
 * Tests UploadStore, which takes the parts of an upload, keeps unfinished files as staging files,
 * and turns a finished file into a blob plus a new file version. Each test starts from a new
 * temporary directory holding the database, the blob store and one account, alice, whose first
 * folder receives every upload. The send helpers build an UploadPart and pass it to receive. The
 * other helpers read the results back: the latest version's bytes, the blob name, and file counts
 * under the staging and blobs directories. The tests show that equal contents share one blob, that
 * used bytes count every version, and that staged bytes count against the 1 MiB capacity until
 * dropStale removes them.
 */
#include "server/UploadStore.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "ServerFixture.h"
#include "server/AccountStore.h"
#include "server/Schema.h"

namespace {
class UploadStoreTest : public ::testing::Test {
 protected:
  // sodium_init must succeed before sha256Hex hashes anything. The schema has to exist before any
  // store touches the database, and UploadStore is built from the database and the blob store, so
  // both come first.
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    m_db = std::make_unique<Database>((m_dir.path() / "tessara.db").string());
    createSchema(*m_db);
    m_blobs = std::make_unique<BlobStore>(m_dir.path());
    m_store = std::make_unique<UploadStore>(*m_db, *m_blobs);
    ASSERT_TRUE(AccountStore(*m_db).add("alice", "pw"));
    m_account = AccountStore(*m_db).findByLogin("alice")->seq;
    FileTree tree(*m_db);
    // front() needs the new account's root to already have a child folder. The first such folder
    // is the target for every upload here.
    m_folder = tree.children(tree.rootSeq(m_account)).front().seq;
  }

  // now defaults to 100. dropStale(200) removes uploads last sent at 100 and keeps those sent at
  // 500.
  UploadResult send(const std::string& name, int64_t offset, int64_t size, const std::string& data,
                    int64_t now = 100) {
    return sendAs(m_account, m_folder, name, offset, size, data, now);
  }

  UploadResult sendAs(int64_t account, int64_t folder, const std::string& name, int64_t offset,
                      int64_t size, const std::string& data, int64_t now = 100) {
    UploadPart part;
    part.account = account;
    // 1 << 20 = 1048576 bytes is the capacity that the quota tests fill up. offset places data
    // inside a file whose total length is fileSize.
    part.capacity = 1 << 20;
    part.parentSeq = folder;
    part.name = name;
    part.offset = offset;
    part.fileSize = size;
    part.data = data;
    part.now = now;
    return m_store->receive(part);
  }

  // The marker strings make a missing node or a missing version fail the comparison with a
  // readable value instead of dereferencing an empty optional.
  std::string storedContent(const std::string& name) {
    FileTree tree(*m_db);
    auto node = tree.child(m_account, m_folder, name);
    if (!node) return "<missing>";
    auto version = tree.latestVersion(node->seq);
    return version ? m_blobs->read(version->blob, 0, version->size) : "<no version>";
  }

  // The blob's name must be the digest of what it holds, or equal names would merge
  // different contents.
  std::string blobName(const std::string& name) {
    FileTree tree(*m_db);
    auto node = tree.child(m_account, m_folder, name);
    // An empty name comes back when there is no node or version, and no 64-character digest can
    // equal it.
    auto version = node ? tree.latestVersion(node->seq) : std::nullopt;
    return version ? version->blob : "";
  }
  // Hex needs two characters per digest byte plus the terminator that sodium_bin2hex writes, so
  // the 32-byte digest becomes 64 characters.
  static std::string sha256Hex(const std::string& data) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
  }

  // Only regular files count, so directories under blobs or staging add nothing. The iterator
  // throws if the subdirectory does not exist.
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

// Three uploads with only two distinct contents leave two blobs, yet used bytes count every
// version: 5 + 5 + 5 = 15. Completion leaves no staging file behind.
TEST_F(UploadStoreTest, SameContentIsStoredOnce) {
  EXPECT_EQ(send("a", 0, 5, "same!").outcome, UploadOutcome::kCompleted);
  EXPECT_EQ(send("b", 0, 5, "same!").outcome, UploadOutcome::kCompleted);
  EXPECT_EQ(send("c", 0, 5, "other").outcome, UploadOutcome::kCompleted);
  EXPECT_EQ(filesUnder("blobs"), 2u);
  EXPECT_EQ(filesUnder("staging"), 0u);
  EXPECT_EQ(AccountStore(*m_db).usedBytes(m_account), 15);
}

// Both uploads stop after 5 of 10 bytes. dropStale(200) removes the one last touched at 100, so
// its second half has nothing to continue and is refused as out of order, and no file node exists
// for it.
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
// Every case uploads one 10-byte file named after what. stored is the content expected once the
// final part completes it.
struct PartsCase {
  const char* what;
  std::vector<std::pair<int64_t, std::string>> parts;  // offset, bytes; size is 10
  const char* stored;
};

// Sending at an earlier offset writes from that point onward. For example, 0123 and 456 fill bytes
// 0..6, then ab writes bytes 2..3 and cdefgh writes bytes 4..9, giving 01abcdefgh. Sending at
// offset 0 again starts the file over.
TEST_F(UploadStoreTest, StoredContentIsTheFileAsItsPartsLeftIt) {
  const PartsCase cases[] = {
      {"one part", {{0, "0123456789"}}, "0123456789"},
      {"in order", {{0, "0123"}, {4, "456"}, {7, "789"}}, "0123456789"},
      {"part sent again", {{0, "0123"}, {4, "xyz"}, {4, "456"}, {7, "789"}}, "0123456789"},
      {"earlier part sent again",
       {{0, "0123"}, {4, "456"}, {2, "ab"}, {4, "cdefgh"}},
       "01abcdefgh"},
      {"restart", {{0, "aaaaa"}, {0, "0123"}, {4, "456789"}}, "0123456789"},
      {"restart with the whole file", {{0, "aaaaa"}, {0, "0123456789"}}, "0123456789"},
  };
  int64_t total = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i < c.parts.size(); ++i) {
      // Only the last part of each case may finish the file. Every earlier part must leave it
      // stored but unfinished.
      auto want = i + 1 == c.parts.size() ? UploadOutcome::kCompleted : UploadOutcome::kStored;
      EXPECT_EQ(send(c.what, c.parts[i].first, 10, c.parts[i].second).outcome, want) << i;
    }
    EXPECT_EQ(storedContent(c.what), c.stored);
    // The blob is named by the digest of the final content, not of any single part or discarded
    // attempt.
    EXPECT_EQ(blobName(c.what), sha256Hex(c.stored));
    total += 10;
    // Each case adds one 10-byte version, so the total grows 10, 20, … 60 across the six cases.
    EXPECT_EQ(AccountStore(*m_db).usedBytes(m_account), total);
  }
  EXPECT_EQ(filesUnder("staging"), 0u);
  // Finished uploads leave no row in the uploads table either.
  auto rows = m_db->prepare("SELECT COUNT(*) FROM uploads");
  rows.step();
  EXPECT_EQ(rows.getInt(0), 0);
}

// Alice's file a has versions of 3 and 5 bytes, giving 8. Her half-finished upload is still staged
// and adds nothing to used bytes, and bob's 4 bytes are counted only for bob.
TEST_F(UploadStoreTest, UsedBytesCountEveryVersionOfTheAccountOnly) {
  ASSERT_TRUE(AccountStore(*m_db).add("bob", "pw"));
  int64_t bob = AccountStore(*m_db).findByLogin("bob")->seq;
  FileTree tree(*m_db);
  int64_t bobFolder = tree.children(tree.rootSeq(bob)).front().seq;

  EXPECT_EQ(send("a", 0, 3, "abc").outcome, UploadOutcome::kCompleted);
  EXPECT_EQ(send("a", 0, 5, "abcde").outcome, UploadOutcome::kCompleted);  // second version
  EXPECT_EQ(send("half", 0, 8, "1234").outcome, UploadOutcome::kStored);   // not counted yet
  EXPECT_EQ(sendAs(bob, bobFolder, "b", 0, 4, "wxyz").outcome, UploadOutcome::kCompleted);
  EXPECT_EQ(AccountStore(*m_db).usedBytes(m_account), 8);
  EXPECT_EQ(AccountStore(*m_db).usedBytes(bob), 4);
}

// With a 1048576-byte capacity, storing 1048572 bytes leaves 4. Five bytes are refused, four fit
// exactly, and then one more byte is over the limit.
TEST_F(UploadStoreTest, QuotaCountsWhatIsStored) {
  EXPECT_EQ(send("a", 0, (1 << 20) - 4, std::string((1 << 20) - 4, 'a')).outcome,
            UploadOutcome::kCompleted);
  EXPECT_EQ(send("b", 0, 5, "12345").outcome, UploadOutcome::kQuota);
  EXPECT_EQ(send("c", 0, 4, "1234").outcome, UploadOutcome::kCompleted);
  EXPECT_EQ(send("d", 0, 1, "1").outcome, UploadOutcome::kQuota);
}

// The quota check adds stored bytes, other uploads' staged bytes and the declared size of the file
// being sent. For example, 200 + 500 + 400 = 1100 KiB, which exceeds 1024 KiB.
TEST_F(UploadStoreTest, StagingBytesCountAgainstTheQuotaWhileTheyExist) {
  const int64_t k = 1024;
  EXPECT_EQ(send("stored", 0, 200 * k, std::string(200 * k, 's')).outcome,
            UploadOutcome::kCompleted);
  EXPECT_EQ(send("parked", 0, 600 * k, std::string(500 * k, 'p')).outcome, UploadOutcome::kStored);
  EXPECT_EQ(m_store->stagedBytes(m_account), 500 * k);
  // 200 KiB stored + 500 KiB parked + 400 KiB > 1 MiB
  EXPECT_EQ(send("next", 0, 400 * k, std::string(100 * k, 'n')).outcome, UploadOutcome::kQuota);
  // The parked upload itself still fits: its own staging bytes are part of its size.
  EXPECT_EQ(send("parked", 500 * k, 600 * k, std::string(100 * k, 'p')).outcome,
            UploadOutcome::kCompleted);
  // Completing parked moves its 600 KiB from staged to stored, so 200 + 600 = 800 KiB are used.
  EXPECT_EQ(m_store->stagedBytes(m_account), 0);
  // This upload is sent at the default time of 100, so dropStale(1000) removes it. After that, 800
  // + 200 = 1000 KiB fits for next.
  EXPECT_EQ(send("another", 0, 200 * k, std::string(100 * k, 'a')).outcome, UploadOutcome::kStored);
  m_store->dropStale(1000);
  EXPECT_EQ(m_store->stagedBytes(m_account), 0);
  EXPECT_EQ(filesUnder("staging"), 0u);
  EXPECT_EQ(send("next", 0, 200 * k, std::string(200 * k, 'n')).outcome, UploadOutcome::kCompleted);
}

// Dropping used_bytes gives a database without the column. createSchema must add it back, filled
// from the existing versions: 3 + 4 = 7 for alice and 0 for bob, who has none.
TEST_F(UploadStoreTest, OlderDatabaseGetsItsUsedBytesFromTheVersions) {
  ASSERT_TRUE(AccountStore(*m_db).add("bob", "pw"));
  EXPECT_EQ(send("a", 0, 3, "abc").outcome, UploadOutcome::kCompleted);
  EXPECT_EQ(send("b", 0, 4, "abcd").outcome, UploadOutcome::kCompleted);
  {
    // The guard's scope ends with the ALTER statement, before createSchema runs.
    auto guard = m_db->lock();
    m_db->execFixed("ALTER TABLE accounts DROP COLUMN used_bytes");
  }
  createSchema(*m_db);
  EXPECT_EQ(AccountStore(*m_db).usedBytes(m_account), 7);
  EXPECT_EQ(AccountStore(*m_db).usedBytes(AccountStore(*m_db).findByLogin("bob")->seq), 0);
  // New uploads add to the rebuilt total, 7 + 5 = 12.
  EXPECT_EQ(send("c", 0, 5, "abcde").outcome, UploadOutcome::kCompleted);
  EXPECT_EQ(AccountStore(*m_db).usedBytes(m_account), 12);
  createSchema(*m_db);  // the column is there now: nothing is counted twice
  EXPECT_EQ(AccountStore(*m_db).usedBytes(m_account), 12);
}
}  // namespace
