/*
 * Drives the backup endpoints through ServerFixture as a single account. run() performs one client
 * backup run (start, folders, file uploads, end), remembers the file ids and returns the restore
 * point, and the helpers read restore points, list a folder for a file id and download parts.
 * Tests chain several runs and then check versions per restore point, restore listings, part-wise
 * download of a large file, histories, the end answer, and refusals for unknown ids, closed runs,
 * a missing contract and exhausted capacity. m_now grows by 10 each run, so file times differ
 * between runs.
 */
#include <random>

#include "ServerFixture.h"
#include "server/AccountStore.h"

namespace {
// Part size for downloads, 2 MiB, sent as the part-size header.
constexpr int64_t kPart = 2 * 1024 * 1024;

// The fixed seed 42 makes the bytes the same on every run, so failures repeat; each mt19937 output
// is cut down to one char.
std::string randomBytes(size_t size) {
  std::mt19937 gen(42);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(gen());
  return out;
}

// Returns every <name> element's text in body order; searching again from open + 1 moves past the
// tag just read, so each element is taken once.
std::vector<std::string> elementsOf(const Answer& a, const std::string& name) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    auto open = a.body.find("<" + name + ">", at);
    if (open == std::string::npos) return out;
    out.push_back(a.element(name, open));
    at = open + 1;
  }
}

class BackupTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    addUser("alice");
    m_session = login("alice");
    m_computer = computerFolder(m_session, "pc");
  }

  // One run of /home/u/docs as the client makes it: folders every time, files when changed.
  std::string run(const std::vector<std::pair<std::string, std::string>>& rootFiles,
                  const std::string& bigFile = "") {
    // Each run starts a new backup and creates docs and docs/sub again, as the client does every
    // time; points(m_root) listing all three runs relies on the folder id staying the same.
    std::string id = startRun(m_session, m_computer, "/home/u/docs");
    m_root = createFolder(m_session, m_computer, "docs");
    m_sub = createFolder(m_session, m_root, "sub");
    // The big file goes into sub with mtime 77, and only in runs given one.
    if (!bigFile.empty()) backupFile(m_session, id, m_sub, "b.bin", "sub/b.bin", bigFile, 77);
    for (auto& [name, data] : rootFiles) {
      // Root files get mtime 1000 + m_now; each answer's file_id is kept by name, so a later run
      // replaces the entry with the id it gets back.
      Answer a = backupFile(m_session, id, m_root, name, name, data, 1000 + m_now);
      m_ids[name] = a.element("file_id");
    }
    Answer end = endRun(m_session, id);
    EXPECT_EQ(end.status, 200);
    // Keeps the earlier big-file id when this run had no big file, otherwise finds it by listing
    // sub, since the answer for that upload is not kept.
    m_bigId = bigFile.empty() ? m_bigId : fileIdIn(m_sub, "b.bin");
    m_now += 10;
    // backup_end_at from the end answer is the restore point date of this run.
    return end.element("backup_end_at");
  }

  std::string fileIdIn(const std::string& folder, const std::string& name) {
    Answer a =
        get("/service/orb/folder/" + folder +
                "/list?order_by=&sort_by=&limit=0&offset=&kind=all&from_date_time=&to_date_time=",
            m_session);
    auto at = a.body.find("<file_name>" + name + "</file_name>");
    auto open = a.body.rfind("<file>", at);
    return a.element("file_id", open);
  }

  // Restore point dates of one id, in the order the server lists them, which the tests expect to
  // be newest first.
  std::vector<std::string> points(const std::string& id) {
    Answer a = get("/service/orb/autobackup/" + id + "/restorepoint", m_session);
    EXPECT_EQ(a.status, 200);
    return elementsOf(a, "target_date");
  }

  // Asks for size bytes from offset of the version at date.
  Answer download(const std::string& id, const std::string& date, int64_t offset,
                  int64_t size = kPart) {
    return get("/service/orb/autobackup/" + id + "/download?target_date=" + date, m_session,
               {{"X-ORB-File-Offset", std::to_string(offset)},
                {"X-ORB-Filepart-Size", std::to_string(size)}});
  }

  std::string m_session, m_computer, m_root, m_sub, m_bigId;
  std::map<std::string, std::string> m_ids;
};

TEST_F(BackupTest, ThreeRunsGiveVersionsRestorePointsAndRestoreLists) {
  const std::string big = randomBytes(5 * 1024 * 1024 + 123);
  std::string p1 = run({{"a.txt", "A1"}}, big);
  std::string p2 = run({{"a.txt", "A2-changed"}, {"c.txt", "C"}});
  std::string p3 = run({{"a.txt", "A3"}});
  // Restore points are 14 characters, and later runs give larger strings, so they sort in time
  // order.
  ASSERT_EQ(p1.size(), 14u);
  ASSERT_TRUE(p1 < p2 && p2 < p3);

  // The big file was uploaded only in run 1 and c.txt only in run 2, yet each is listed at every
  // later point, so a restore point covers every run in which a file existed, not only runs that
  // uploaded it.
  EXPECT_EQ(points(m_ids["a.txt"]), (std::vector<std::string>{p3, p2, p1}));
  EXPECT_EQ(points(m_ids["c.txt"]), (std::vector<std::string>{p3, p2}));
  EXPECT_EQ(points(m_bigId), (std::vector<std::string>{p3, p2, p1}));
  EXPECT_EQ(points(m_root), (std::vector<std::string>{p3, p2, p1}));

  Answer first =
      get("/service/orb/autobackup/" + m_root + "/restore?target_date=" + p1 + "&limit=0&offset=0",
          m_session);
  ASSERT_EQ(first.status, 200);
  // At p1 there are 2 files, the big one plus "A1", so the size is big.size() + 2, and 4 entries
  // in the order docs, sub, b.bin, a.txt, with path parts joined by ':'.
  EXPECT_EQ(first.element("backup_file_count"), "2");
  EXPECT_EQ(first.element("backup_file_size"), std::to_string(big.size() + 2));
  EXPECT_NE(first.body.find("<backup_files count=\"4\">"), std::string::npos);
  EXPECT_EQ(elementsOf(first, "file_relative_path"),
            (std::vector<std::string>{"docs", "docs:sub", "docs:sub:b.bin", "docs:a.txt"}));
  EXPECT_EQ(elementsOf(first, "folder_flg"), (std::vector<std::string>{"1", "1", "0", "0"}));
  EXPECT_EQ(elementsOf(first, "mtime")[2], "77");
  EXPECT_EQ(elementsOf(first, "atime")[0], "100");

  Answer second =
      get("/service/orb/autobackup/" + m_root + "/restore?target_date=" + p2 + "&limit=0&offset=0",
          m_session);
  // At p2 the count is 3: a.txt, c.txt and the big file.
  EXPECT_EQ(second.element("backup_file_count"), "3");
  EXPECT_NE(second.body.find("docs:c.txt"), std::string::npos);

  Answer single = get("/service/orb/autobackup/" + m_ids["a.txt"] + "/restore?target_date=" + p2 +
                          "&limit=0&offset=0",
                      m_session);
  // Restoring one file gives only its own name, and size 10 is the length of "A2-changed".
  EXPECT_EQ(elementsOf(single, "file_relative_path"), (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(single.element("file_size"), "10");

  const std::pair<std::string, std::string> versions[] = {
      {p1, "A1"}, {p2, "A2-changed"}, {p3, "A3"}};
  // Each restore point downloads the content a.txt had in that run.
  for (auto& [date, content] : versions) {
    Answer d = download(m_ids["a.txt"], date, 0);
    ASSERT_EQ(d.status, 200) << date;
    EXPECT_EQ(d.body, content);
    EXPECT_EQ(d.header("X-ORB-File-Size"), std::to_string(content.size()));
    EXPECT_FALSE(d.header("Content-Type").empty());
  }
}

TEST_F(BackupTest, PartDownloadOfAFiveMebibyteFileEqualsTheOriginal) {
  const std::string big = randomBytes(5 * 1024 * 1024);
  std::string p1 = run({}, big);
  std::string restored;
  // Five MiB in 2 MiB parts means offsets 0, 2 MiB and 4 MiB, giving 2, 2 and 1 MiB; each part's
  // size header must match its body.
  for (int64_t offset = 0; offset < static_cast<int64_t>(big.size()); offset += kPart) {
    Answer d = download(m_bigId, p1, offset);
    ASSERT_EQ(d.status, 200);
    ASSERT_EQ(d.header("X-ORB-File-Size"), std::to_string(d.body.size()));
    restored += d.body;
  }
  EXPECT_EQ(restored.size(), big.size());
  EXPECT_TRUE(restored == big);
}

TEST_F(BackupTest, DownloadRefusesUnknownFilesDatesAndFolders) {
  std::string p1 = run({{"a.txt", "A1"}});
  std::string p2 = run({{"c.txt", "C"}});
  // Unknown id, a date before any run, an empty date, a file that did not yet exist, and a folder
  // all give 404 with error code 404.
  struct Case {
    std::string id, date;
    int status;
  } cases[] = {
      {std::string(32, 'f'), p1, 404},
      {m_ids["a.txt"], "20000101000000", 404},
      {m_ids["a.txt"], "", 404},
      {m_ids["c.txt"], p1, 404},  // did not exist yet at the first run
      {m_root, p1, 404},
  };
  for (auto& c : cases) {
    Answer d = download(c.id, c.date, 0);
    EXPECT_EQ(d.status, c.status) << c.id << " " << c.date;
    EXPECT_EQ(d.errorCode, 404);
  }
  EXPECT_EQ(get("/service/orb/autobackup/" + m_ids["c.txt"] + "/restore?target_date=" + p1 +
                    "&limit=0&offset=0",
                m_session)
                .status,
            404);
  // Run 2 did not upload a.txt, so p2 still gives version A1.
  EXPECT_EQ(download(m_ids["a.txt"], p2, 0).body, "A1");
  // Offset 3 lies beyond the 2-byte file and is answered 409.
  EXPECT_EQ(download(m_ids["a.txt"], p2, 3).status, 409);
}

TEST_F(BackupTest, HistoriesAndDetailsListTheRuns) {
  run({{"a.txt", "A1"}});
  run({{"a.txt", "A2"}, {"c.txt", "C"}});
  Answer h = get("/service/orb/autobackup/history?limit=0&offset=", m_session);
  ASSERT_EQ(h.status, 200);
  // Two runs give two histories, both with status 1.
  EXPECT_NE(h.body.find("<histories count=\"2\">"), std::string::npos);
  auto ids = elementsOf(h, "autobackup_id");
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(elementsOf(h, "status"), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(h.element("from_folder"), "/home/u/docs");
  EXPECT_EQ(h.element("to_folder"), "/自動バックアップ/pc");
  Answer detail = get("/service/orb/autobackup/" + ids[0] + "/history?limit=0&offset=", m_session);
  ASSERT_EQ(detail.status, 200);
  // ids[0] is the run holding both a.txt and c.txt, the later one, so histories are listed newest
  // first.
  EXPECT_EQ(elementsOf(detail, "file_name"), (std::vector<std::string>{"a.txt", "c.txt"}));
  EXPECT_EQ(elementsOf(detail, "backup_relative_path"),
            (std::vector<std::string>{"docs/a.txt", "docs/c.txt"}));
  Answer limited = get("/service/orb/autobackup/history?limit=1&offset=1", m_session);
  // limit 1 with offset 1 skips the newest run and returns only the older one.
  EXPECT_EQ(elementsOf(limited, "autobackup_id"), (std::vector<std::string>{ids[1]}));
}

TEST_F(BackupTest, EndAnswersTheRecordOnceAndClosesTheRun) {
  // The source path holds & and %41 to check escaping in the answer.
  std::string id = startRun(m_session, m_computer, "/home/u/a&b %41");
  Answer end = endRun(m_session, id, "2");
  ASSERT_EQ(end.status, 200);
  EXPECT_EQ(end.element("autobackup_id"), id);
  EXPECT_EQ(end.element("client_autobackup_id"), "0123456789abcdef0123456789abcdef");
  // & comes back XML-escaped, while %41 stays literal, so the path is not URL-decoded.
  EXPECT_EQ(end.element("from_folder"), "/home/u/a&amp;b %41");
  EXPECT_EQ(end.element("status"), "2");
  EXPECT_EQ(end.element("error_status"), "2");
  EXPECT_EQ(end.element("backup_file_count"), "1");
  // Ending again answers the same record, even with a different error status.
  EXPECT_EQ(endRun(m_session, id, "0").body, end.body);
  BackupPartForm f{"x", 1, 2, false, "x", "data"};
  Answer late =
      post("/service/orb/autobackup/" + m_computer + "/upload", m_session, backupUploadBody(f),
           kMultipartType,
           {{"X-ORB-Autobackup-id", id}, {"X-ORB-File-Offset", "0"}, {"X-ORB-File-Size", "4"}});
  // An upload into a closed run is refused with 409 and error code 42.
  EXPECT_EQ(late.status, 409);
  EXPECT_EQ(late.errorCode, 42);
  // An unknown run id cannot be ended.
  EXPECT_EQ(endRun(m_session, std::string(32, 'e')).status, 404);
}

TEST_F(BackupTest, RunsClosedInTheSameSecondGetDistinctRestorePoints) {
  std::string a = startRun(m_session, m_computer, "/x");
  std::string b = startRun(m_session, m_computer, "/x");
  std::string pa = endRun(m_session, a).element("backup_end_at");
  std::string pb = endRun(m_session, b).element("backup_end_at");
  EXPECT_NE(pa, pb) << "the second end date is moved on to stay a distinct restore point";
  Answer h = get("/service/orb/autobackup/history?limit=0&offset=", m_session);
  EXPECT_EQ(elementsOf(h, "autobackup_id").size(), 2u);
  EXPECT_EQ(points(m_computer).size(), 2u);
}

TEST_F(BackupTest, StartNeedsAContractAndAFolderOfTheAccount) {
  // A folder id that does not exist gives 404; a body missing fields gives 400.
  Answer bad = post("/service/orb/autobackup/start", m_session,
                    "client_autobackup_id=abc&from_folder=/x&to_folder_id=" + std::string(32, '0') +
                        "&backup_file_count=0&backup_file_size=0");
  EXPECT_EQ(bad.status, 404);
  Answer garbled = post("/service/orb/autobackup/start", m_session, "from_folder=/x");
  EXPECT_EQ(garbled.status, 400);
  {
    // The scope ends this Database object before the next request is sent.
    Database db((m_dir.path() / "data" / "tessara.db").string());
    AccountStore(db).setFlag("alice", "contract", false);
  }
  Answer none = post("/service/orb/autobackup/start", m_session,
                     "client_autobackup_id=abc&from_folder=/x&to_folder_id=" + m_computer +
                         "&backup_file_count=0&backup_file_size=0");
  // Without a contract, start is refused with 409 and error code 32.
  EXPECT_EQ(none.status, 409);
  EXPECT_EQ(none.errorCode, 32);
}

TEST_F(BackupTest, BackupUploadOverQuotaIs409Code13) {
  {
    Database db((m_dir.path() / "data" / "tessara.db").string());
    // Capacity 3 is below the announced file size of 4, so the upload must be refused with 409 and
    // error code 13.
    AccountStore(db).setCapacity("alice", 3);
  }
  std::string id = startRun(m_session, m_computer, "/home/u/docs");
  BackupPartForm f{"big", 1, 2, false, "big", "data"};
  Answer a =
      post("/service/orb/autobackup/" + m_computer + "/upload", m_session, backupUploadBody(f),
           kMultipartType,
           {{"X-ORB-Autobackup-id", id}, {"X-ORB-File-Offset", "0"}, {"X-ORB-File-Size", "4"}});
  EXPECT_EQ(a.status, 409);
  EXPECT_EQ(a.errorCode, 13);
}
}  // namespace
