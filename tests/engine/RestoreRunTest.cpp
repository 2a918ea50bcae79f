/*
 * Runs single restores end to end against the fake service into dest and checks the bytes, mtimes,
 * folder tree, per-entry statuses and run codes. It covers refused paths, links already in the
 * destination, parts that do not match the listed size, cancels, failed downloads, failed disk
 * writes and the flag for downloading missing files. addRestoreRecord puts a record at the head of
 * restoreHistory. runRestore hands execRestore a list and pumps the loop until the finish callback
 * gives the code. savedEntry reads the saved detail list kept under "R" plus the id.
 */
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "support/RunFixture.h"

using namespace libs_test;

namespace {

constexpr long long kPart = 2097152;

class RestoreRunTest : public RunFixture {
 protected:
  // The destination is created in the constructor, because execRestore refuses a destination that
  // does not exist (code 1004).
  std::string dest = dir.path() + "/dest";

  RestoreRunTest() { std::filesystem::create_directories(dest); }

  // With downloadMissing false, entries for files absent from dest are left alone: status '3' and
  // no download.
  HistoryData* addRestoreRecord(const std::string& id, bool downloadMissing = true) {
    HistoryData h;
    h.setClientRestoreId(id);
    h.setStartAt("20260101000000");
    h.setFromFileId("ITEM");
    h.setToFolder(dest);
    h.setTargetDate("20251231235959");
    h.setStatus('0');
    h.setExecMode('2');
    h.setNotExistDownloadFlg(downloadMissing);
    restoreHistory.update([&](HistoryList& l) { l.addHistoryData(h, HistoryList::kAtHead); });
    return restoreList.getHistoryData(0);
  }

  static BackupFileData entry(const std::string& relative, bool folder, const std::string& fileId,
                              long long size, long long mtime, bool target = false) {
    BackupFileData e;
    e.setFileRelativePath(relative);
    e.setFolderFlg(folder);
    e.setFileId(fileId);
    e.setFileSize(size);
    e.setAtime(mtime);
    e.setMtime(mtime);
    e.setTarget(target);
    e.setStatus('5');
    return e;
  }

  int runRestore(HistoryData* record, std::vector<BackupFileData> entries) {
    auto list = std::make_unique<BackupFileList>();
    for (const auto& e : entries) list->addBackupFileData(e);
    bool done = false;
    int code = -1;
    EXPECT_EQ(restores.execRestore(record, std::move(list), '2',
                                   [&](ORBRestoreState2WindowController& c) {
                                     done = true;
                                     code = c.getRestoreErrorCode();
                                   }),
              0);
    EXPECT_TRUE(loop.runUntil([&] { return done; }, std::chrono::seconds(60)));
    loop.pump();
    return code;
  }

  const BackupFileData* savedEntry(const std::string& id, int index) {
    return store.details["R" + id].getBackupFileData(index);
  }

  // Every path below the test's directory, relative to it.
  std::set<std::string> tree() {
    // Skips ORB.log; "data" comes from the fixture and appears in every expected tree.
    std::set<std::string> out;
    for (auto& p : std::filesystem::recursive_directory_iterator(dir.path())) {
      std::string rel = std::filesystem::relative(p.path(), dir.path()).string();
      if (rel != "ORB.log") out.insert(rel);
    }
    return out;
  }
};

TEST_F(RestoreRunTest, WritesBytesFoldersAndTimes) {
  // Parts of different bytes, so one written out of order or twice shows.
  const std::string big = std::string(kPart, 'x') + std::string(kPart, 'y') + "zzzzz";
  service.files["A"] = big;
  service.files["E"] = "";
  HistoryData* record = addRestoreRecord("r1");
  EXPECT_EQ(runRestore(record, {entry("photos", true, "D", 0, 1500000000),
                                entry("photos:2010:a.jpg", false, "A", big.size(), 1600000000),
                                entry("empty.txt", false, "E", 0, 1400000000)}),
            0);

  EXPECT_EQ(readFile(dest + "/photos/2010/a.jpg"), big);
  EXPECT_EQ(mtimeOf(dest + "/photos/2010/a.jpg"), 1600000000);
  EXPECT_TRUE(std::filesystem::is_regular_file(dest + "/empty.txt"));
  EXPECT_EQ(readFile(dest + "/empty.txt"), "");
  EXPECT_EQ(mtimeOf(dest + "/empty.txt"), 1400000000);
  // Two parts for the big file, one at offset 0 for the empty one.
  int bigParts = 0;
  for (const auto& d : service.downloads) {
    if (d.fileId == "A") ++bigParts;
    if (d.fileId == "E") {
      EXPECT_EQ(d.offset, 0);
    }
  }
  // kPart + kPart + 5 bytes are requested at offsets 0, kPart and 2 * kPart, which makes 3
  // downloads.
  EXPECT_EQ(bigParts, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(savedEntry("r1", i)->getStatus(), '1');
  EXPECT_EQ(record->getStatus(), '1');
  EXPECT_EQ(tree(), (std::set<std::string>{"data", "dest", "dest/photos", "dest/photos/2010",
                                           "dest/photos/2010/a.jpg", "dest/empty.txt"}));
}

TEST_F(RestoreRunTest, PathsThatCouldLeaveTheDestinationAreRefused) {
  service.files["X"] = "payload";
  // Each path would leave dest, is empty, has an empty segment or a trailing ':', or has an
  // embedded NUL.
  const std::vector<std::string> bad = {"..:escaped",
                                        "..",
                                        ":root",
                                        "a::b",
                                        ".:x",
                                        "/abs",
                                        "a:/etc:x",
                                        "sub:..:..:up",
                                        "",
                                        "tail:",
                                        std::string("nu\0l", 4)};
  std::vector<BackupFileData> entries;
  for (const auto& path : bad) entries.push_back(entry(path, false, "X", 7, 1600000000));
  entries.push_back(entry("good.txt", false, "X", 7, 1600000000));
  HistoryData* record = addRestoreRecord("r1");
  // Any refused entry makes the run end with 9999, while the good entry is still restored.
  EXPECT_EQ(runRestore(record, entries), 9999);

  for (std::size_t i = 0; i < bad.size(); ++i) {
    EXPECT_EQ(savedEntry("r1", i)->getStatus(), '2') << i;
    EXPECT_EQ(savedEntry("r1", i)->getErrorStatus(), '9') << i;
  }
  EXPECT_EQ(savedEntry("r1", bad.size())->getStatus(), '1');
  EXPECT_EQ(readFile(dest + "/good.txt"), "payload");
  EXPECT_EQ(tree(), (std::set<std::string>{"data", "dest", "dest/good.txt"}));
  // The absolute-path entry wrote nothing at the filesystem root.
  EXPECT_FALSE(std::filesystem::exists("/abs"));
  std::string text;
  record->getStatusAndErrorStatusText(text);
  EXPECT_EQ(text, "未完了(不慮の事態)");
}

// A link already in the destination never leads a write, a new file or new times outside it.
TEST_F(RestoreRunTest, LinksInTheDestinationAreNeverFollowed) {
  struct Case {
    const char* name;
    const char* link;    // below dest
    bool absolute;       // the link's target is an absolute path, else relative
    const char* target;  // below outside
    const char* path;    // the entry's relative path
    bool folder;
  };
  const std::vector<Case> cases = {
      {"link at the top", "sample", false, "", "sample:a.txt", false},
      {"link in a sub-folder", "sample/sub", false, "", "sample:sub:deep:a.txt", false},
      {"link as a folder entry", "sample", false, "", "sample", true},
      {"absolute link", "sample", true, "", "sample:a.txt", false},
      {"link to a file", "a.txt", true, "victim.txt", "a.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string outside = dir.path() + "/outside";
    std::filesystem::remove_all(dest);
    std::filesystem::remove_all(outside);
    std::filesystem::create_directories(dest);
    writeFile(outside + "/victim.txt", "keep me");
    // Old times on the victim and on its folder, so a write, a new file or a touch would show.
    struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimes((outside + "/victim.txt").c_str(), old);
    utimes(outside.c_str(), old);
    const std::string link = dest + "/" + c.link;
    std::filesystem::create_directories(std::filesystem::path(link).parent_path());
    // An empty target makes the link point at the outside folder itself.
    const std::filesystem::path target = outside + (*c.target ? "/" + std::string(c.target) : "");
    // A relative link is computed from the link's own folder, so it resolves to the same place as
    // the absolute form.
    std::filesystem::create_symlink(
        c.absolute ? target
                   : std::filesystem::relative(target, std::filesystem::path(link).parent_path()),
        link);
    service.files["X"] = "payload";
    HistoryData* record = addRestoreRecord(std::string("r-") + c.name);
    EXPECT_EQ(runRestore(record, {entry(c.path, c.folder, "X", c.folder ? 0 : 7, 1600000000),
                                  entry("good.txt", false, "X", 7, 1600000000)}),
              9999);

    std::set<std::string> left;
    for (auto& p : std::filesystem::recursive_directory_iterator(outside)) {
      left.insert(p.path().filename().string());
    }
    EXPECT_EQ(left, std::set<std::string>{"victim.txt"});
    EXPECT_EQ(readFile(outside + "/victim.txt"), "keep me");
    EXPECT_EQ(mtimeOf(outside + "/victim.txt"), 1000000000);
    EXPECT_EQ(mtimeOf(outside), 1000000000);
    // The link itself is left in place, not replaced by a folder or a file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    const BackupFileData* refused = savedEntry(std::string("r-") + c.name, 0);
    EXPECT_EQ(refused->getStatus(), '2');
    EXPECT_EQ(refused->getErrorStatus(), '9');
    EXPECT_EQ(savedEntry(std::string("r-") + c.name, 1)->getStatus(), '1');
    EXPECT_EQ(readFile(dest + "/good.txt"), "payload");
    std::string text;
    record->getStatusAndErrorStatusText(text);
    EXPECT_EQ(text, "未完了(不慮の事態)");
  }
}

// What arrives must be what the list promised, part by part: never a short file taken as done,
// never one part asked for after another for ever.
TEST_F(RestoreRunTest, PartsThatDoNotMatchTheListedSizeFailTheEntry) {
  struct Case {
    const char* name;
    long long listed;
    std::string served;
    std::size_t downloads;  // asked for before the entry fails
  };
  // "second part short": 2 * kPart + 10 bytes listed means the first part arrives full and the
  // second brings only 3 bytes, so the entry fails after 2 downloads.
  const std::vector<Case> cases = {
      {"10 MiB listed, 5 bytes served", 10 * 1048576LL, "12345", 1},
      {"2^50 bytes listed, nothing served", 1LL << 50, "", 1},
      {"second part short", 2 * kPart + 10, std::string(kPart + 3, 's'), 2},
      {"more than listed", 3, "1234567", 1},
      {"empty file listed, bytes served", 0, "surprise", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dest);  // the last case's temporary file
    writeFile(dest + "/keep.txt", "old content");
    service.downloads.clear();
    service.files["K"] = c.served;
    service.files["G"] = "good";
    const std::string id = std::string("r-") + c.name;
    HistoryData* record = addRestoreRecord(id);
    EXPECT_EQ(runRestore(record, {entry("keep.txt", false, "K", c.listed, 1600000000, true),
                                  entry("good.txt", false, "G", 4, 1600000000)}),
              9999);

    EXPECT_EQ(readFile(dest + "/keep.txt"), "old content");
    EXPECT_EQ(savedEntry(id, 0)->getStatus(), '2');
    EXPECT_EQ(savedEntry(id, 0)->getErrorStatus(), '9');
    EXPECT_EQ(savedEntry(id, 1)->getStatus(), '1');
    EXPECT_EQ(readFile(dest + "/good.txt"), "good");
    // One more download than the failing entry's, for good.txt.
    EXPECT_EQ(service.downloads.size(), c.downloads + 1);
    std::string text;
    record->getStatusAndErrorStatusText(text);
    EXPECT_EQ(text, "未完了(不慮の事態)");
  }
}

TEST_F(RestoreRunTest, CancelBetweenPartsLeavesTheLocalFileUntouched) {
  writeFile(dest + "/keep.txt", "old content");
  service.files["K"] = std::string(2 * kPart, 'n');
  HistoryData* record = addRestoreRecord("r1");
  service.onDownload = [&](const std::string&, long long offset) {
    // Cancels during the first of two parts, so the second part is never requested.
    if (offset == 0) onMainAndWait([&] { restores.cancelRestore("r1"); });
    return 0;
  };
  // A cancel ends the run with code 0; the entries carry the cancel instead.
  EXPECT_EQ(runRestore(record, {entry("keep.txt", false, "K", 2 * kPart, 1600000000, true),
                                entry("after.txt", false, "K", 1, 1600000000)}),
            0);

  EXPECT_EQ(readFile(dest + "/keep.txt"), "old content");
  EXPECT_FALSE(std::filesystem::exists(dest + "/after.txt"));
  EXPECT_EQ(savedEntry("r1", 0)->getStatus(), '2');
  EXPECT_EQ(savedEntry("r1", 0)->getErrorStatus(), '1');
  // The entry after the cancel is never started and keeps '5'.
  EXPECT_EQ(savedEntry("r1", 1)->getStatus(), '5');
  std::string text;
  record->getStatusAndErrorStatusText(text);
  EXPECT_EQ(text, "未完了(中断)");
  // The partial download stays beside the file, under its own name.
  int temporaries = 0;
  for (auto& p : std::filesystem::directory_iterator(dest)) {
    if (p.path().filename().string().rfind("keep.txt.", 0) == 0) ++temporaries;
  }
  EXPECT_EQ(temporaries, 1);
}

TEST_F(RestoreRunTest, AFailedLastPartKeepsTheOldFile) {
  writeFile(dest + "/keep.txt", "old content");
  service.files["K"] = std::string(2 * kPart, 'n');
  // The first part succeeds and the second fails with 1305, which becomes the run's code.
  service.onDownload = [](const std::string&, long long offset) { return offset > 0 ? 1305 : 0; };
  HistoryData* record = addRestoreRecord("r1");
  EXPECT_EQ(runRestore(record, {entry("keep.txt", false, "K", 2 * kPart, 1600000000, true)}), 1305);
  EXPECT_EQ(readFile(dest + "/keep.txt"), "old content");
  EXPECT_EQ(savedEntry("r1", 0)->getErrorStatus(), '9');
  EXPECT_EQ(record->getStatus(), '2');
}

TEST_F(RestoreRunTest, AFailedDiskWriteKeepsTheOldFile) {
  writeFile(dest + "/keep.txt", "old content");
  writeFile(dest + "/small.txt", "old small");
  service.files["K"] = std::string(3 * kPart, 'n');
  service.files["S"] = "new small";
  // Files of this process may not grow past half a part: the first write of the big file fails
  // on the writer's thread (EFBIG; SIGXFSZ would end the test), the small one still fits.
  struct FileSizeLimit {
    rlimit before{};
    FileSizeLimit() {
      // SIGXFSZ is ignored first, so a write past the limit fails with EFBIG instead of killing
      // the process.
      std::signal(SIGXFSZ, SIG_IGN);
      getrlimit(RLIMIT_FSIZE, &before);
      rlimit lower = before;
      // A limit of half a part is smaller than any of the big file's parts but larger than the
      // small file.
      lower.rlim_cur = kPart / 2;
      setrlimit(RLIMIT_FSIZE, &lower);
    }
    // Restores the old limit before the default signal handling comes back.
    ~FileSizeLimit() {
      setrlimit(RLIMIT_FSIZE, &before);
      std::signal(SIGXFSZ, SIG_DFL);
    }
  };
  HistoryData* record = addRestoreRecord("r1");
  int code;
  {
    // Scoped to the run alone, so the limit is lifted before the checks and the fixture's cleanup
    // write files.
    FileSizeLimit limit;
    code = runRestore(record, {entry("keep.txt", false, "K", 3 * kPart, 1600000000, true),
                               entry("small.txt", false, "S", 9, 1600000000, true)});
  }
  EXPECT_EQ(code, 1103);
  EXPECT_EQ(readFile(dest + "/keep.txt"), "old content");
  EXPECT_EQ(savedEntry("r1", 0)->getErrorStatus(), '9');
  EXPECT_EQ(record->getStatus(), '2');
}

TEST_F(RestoreRunTest, MissingFilesAreLeftAloneWithoutConsent) {
  service.files["X"] = "x";
  HistoryData* record = addRestoreRecord("r1", false);
  EXPECT_EQ(runRestore(record, {entry("a.txt", false, "X", 1, 1600000000),
                                entry("dir:b.txt", false, "X", 1, 1600000000)}),
            0);
  EXPECT_EQ(savedEntry("r1", 0)->getStatus(), '3');
  EXPECT_EQ(savedEntry("r1", 1)->getStatus(), '3');
  // Without consent nothing is downloaded, and no folder is created for "dir:b.txt".
  EXPECT_TRUE(service.downloads.empty());
  EXPECT_EQ(tree(), (std::set<std::string>{"data", "dest"}));
  EXPECT_EQ(record->getStatus(), '1');
}

TEST_F(RestoreRunTest, ManagerRefusesAMissingDestination) {
  HistoryData* record = addRestoreRecord("r1");
  // The record is changed inside update, the same way the history is changed when records are
  // added.
  restoreHistory.update([&](HistoryList&) { record->setToFolder(dir.path() + "/nowhere"); });
  // Called without a callback; a missing destination is refused at once with 1004, and no
  // controller is created.
  EXPECT_EQ(restores.execRestore(record, std::make_unique<BackupFileList>(), '2'), 1004);
  EXPECT_EQ(restores.getControllerCount(), 0);
}

}  // namespace
