/*
 * Tests Local, which keeps an account's backup and restore history as binary files. The run lists
 * lie directly under base/account and each run's file list under base/account/runId. Every file
 * starts with a 32-bit big-endian entry count; a text is a 32-bit length plus raw bytes, flags and
 * statuses take one byte each, and numbers are big-endian. Readers page by count and offset,
 * append to the list they are given, and on damage return 1102 keeping each entry read whole. Path
 * getters check ids, create the directory and give 1001 or 1203 on failure. The fixture enters a
 * fresh temporary directory so an empty base resolves there.
 */
#include "history/Local.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "records/BackupFileList.h"
#include "records/HistoryList.h"

namespace {

// Writes v high byte first; each cast keeps the low 8 bits of its shift, so be32(0x01020304) gives
// bytes 01 02 03 04.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
// High 32 bits first, matching be32's byte order.
std::string be64(std::uint64_t v) {
  return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v));
}
// The on-disk text form: text("c1") is 00 00 00 02 followed by "c1", with no terminator.
std::string text(const std::string& s) { return be32(static_cast<std::uint32_t>(s.size())) + s; }

// Sets just the fields the latest-run lookup compares, plus status '1'.
HistoryData backupRun(const std::string& id, const std::string& folder,
                      const std::string& fromFileId, const std::string& toFileId) {
  HistoryData h;
  h.setClientAutobackupId(id);
  h.setFromFolder(folder);
  h.setFromFileId(fromFileId);
  h.setToFileId(toFileId);
  h.setStatus('1');
  return h;
}

// Every field derives from relativePath, so entries can be told apart after reading back: "f3"
// gets id "id-f3" and destination "to/f3".
BackupFileData backupFile(const std::string& relativePath) {
  BackupFileData f;
  f.setFileId("id-" + relativePath);
  f.setFilePath("/home/u/" + relativePath);
  f.setFileName(relativePath);
  f.setFileRelativePath(relativePath);
  f.setToRelativePath("to/" + relativePath);
  f.setStatus('1');
  return f;
}

class LocalTest : public ::testing::Test {
 protected:
  // Entering dir_ lets tests pass an empty or relative base and still stay inside the temporary
  // directory.
  void SetUp() override {
    char pattern[] = "/tmp/tessara-local-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    // Leave dir_ before removing it.
    EXPECT_EQ(::chdir(oldCwd_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream is flushed and closed at the end of this statement, before any reader
    // opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A backup file list of `n` entries named "f0", "f1", ... for run `runId`.
  void saveFiles(const std::string& runId, int n) {
    BackupFileList files;
    for (int i = 0; i < n; ++i) files.addBackupFileData(backupFile("f" + std::to_string(i)));
    ASSERT_EQ(Local::saveBackupHistoryDetailList(files, dir_, "acc", runId), 0);
  }

  std::string dir_;
  std::string oldCwd_;
};

// Reading an account with no files succeeds and reads nothing, yet each path lookup creates the
// directory it names, and no file.
TEST_F(LocalTest, AccountWithoutHistoryReadsEmptyAndCreatesOnlyDirectories) {
  HistoryList runs;
  EXPECT_EQ(Local::getBackupHistoryList(runs, dir_, "acc", -1, -1), 0);
  EXPECT_EQ(Local::getRestoreHistoryList(runs, dir_, "acc", 100, 0), 0);
  EXPECT_EQ(runs.getHistoryDataCount(), 0);
  BackupFileList files;
  EXPECT_EQ(Local::getBackupHistoryDetailList(files, dir_, "acc", "run1", -1, -1), 0);
  EXPECT_EQ(Local::getRestoreHistoryDetailList(files, dir_, "acc", "run2", -1, -1), 0);
  EXPECT_EQ(files.getBackupFileDataCount(), 0);
  std::int32_t count = 77;
  EXPECT_EQ(Local::getBackupHistoryDetailCount(count, dir_, "acc", "run1"), 0);
  EXPECT_EQ(count, 77);  // left as the caller set it

  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
    EXPECT_TRUE(e.is_directory()) << e.path();
    entries.push_back(e.path().lexically_relative(dir_).string());
  }
  // Directory iteration order is unspecified, so the names are sorted before comparing.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"acc", "acc/run1", "acc/run2"}));
}

TEST_F(LocalTest, ArgumentsAreChecked) {
  HistoryList runs;
  BackupFileList files;
  std::int32_t count = 0;
  std::string path;
  // An empty account or run id gives 1001 from getters and savers alike.
  EXPECT_EQ(Local::getBackupHistoryList(runs, dir_, "", -1, -1), 1001);
  EXPECT_EQ(Local::saveRestoreHistoryList(runs, dir_, ""), 1001);
  EXPECT_EQ(Local::getBackupHistoryDetailList(files, dir_, "acc", "", -1, -1), 1001);
  EXPECT_EQ(Local::saveBackupHistoryDetailList(files, dir_, "acc", ""), 1001);
  EXPECT_EQ(Local::getRestoreHistoryDetailCount(count, dir_, "", "r"), 1001);
  // Ids become directory names: they must stay one component below the account.
  for (const char* bad : {"..", ".", "a/b", "../x"}) {
    EXPECT_EQ(Local::getBackupHistoryFileListFilepath(path, dir_, "acc", bad), 1001) << bad;
    // A rejected id also clears the path.
    EXPECT_EQ(path, "");
    EXPECT_EQ(Local::getBackupHistoryListFilepath(path, dir_, bad), 1001) << bad;
  }
  // An empty current run id, folder or account gives 1001. The file ids are not checked here; an
  // empty fromFileId below simply matches nothing.
  EXPECT_EQ(Local::getLatestBackupHistoryDetailList(files, "", "/f", "a", "b", dir_, "acc"), 1001);
  EXPECT_EQ(Local::getLatestBackupHistoryDetailList(files, "r", "", "a", "b", dir_, "acc"), 1001);
  EXPECT_EQ(Local::getLatestBackupHistoryDetailList(files, "r", "/f", "a", "b", dir_, ""), 1001);
}

TEST_F(LocalTest, Paths) {
  std::string path;
  ASSERT_EQ(Local::getBackupHistoryListFilepath(path, dir_, "acc"), 0);
  // The file names are fixed: run lists sit directly under the account, file lists one level
  // further down under the run id.
  EXPECT_EQ(path, dir_ + "/acc/ORBBackupHistoryList.dat");
  ASSERT_EQ(Local::getRestoreHistoryListFilepath(path, "", "acc"), 0);
  // An empty base means the working directory in canonical form, so the expected path is canonical
  // too, in case the temporary path passes through a symbolic link.
  EXPECT_EQ(path, std::filesystem::canonical(dir_).string() + "/acc/ORBRestoreHistoryList.dat");
  ASSERT_EQ(Local::getBackupHistoryFileListFilepath(path, dir_ + "/base", "acc", "r1"), 0);
  EXPECT_EQ(path, dir_ + "/base/acc/r1/ORBBackupHistoryFileList.dat");
  ASSERT_EQ(Local::getRestoreHistoryFileListFilepath(path, dir_, "acc", "r2"), 0);
  EXPECT_EQ(path, dir_ + "/acc/r2/ORBRestoreHistoryFileList.dat");
  // Asking for a path creates its directory.
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/acc/r2"));

  write(dir_ + "/blocker", "x");  // a file where a directory should be
  // A plain file in the way of a needed directory makes creation fail with 1203, and the path is
  // cleared.
  EXPECT_EQ(Local::getBackupHistoryFileListFilepath(path, dir_ + "/blocker", "acc", "r"), 1203);
  EXPECT_EQ(path, "");
}

TEST_F(LocalTest, BackupRunListLayout) {
  HistoryData h;
  h.setClientAutobackupId("c1");
  h.setAutobackupId("");  // an empty id and end time write zero lengths
  h.setStartAt("20240102030405");
  h.setEndAt("");
  h.setFromFolder("/home/u/写真");
  h.setFromFileId("20240101000000");
  h.setFromFolderFlg('1');
  h.setToFileId("dest");
  h.setFileCount(0x01020304);
  h.setFileSize(0x0102030405060708LL);
  h.setStatus('2');
  h.setErrorStatus('9');
  h.setExecMode('1');
  HistoryList list;
  list.addHistoryData(h, HistoryList::kAtTail);
  ASSERT_EQ(Local::saveBackupHistoryList(list, dir_, "acc"), 0);

  // After the count comes client id, autobackup id, start, end, folder, from file id, folder flag
  // and to file id. Then a 32-bit file count, a 64-bit size, and status, error status and exec
  // mode as one byte each ("2", "9", "1"). The empty texts are plain zero lengths.
  const std::string expected = be32(1) + text("c1") + be32(0) + text("20240102030405") + be32(0) +
                               text("/home/u/写真") + text("20240101000000") + "1" + text("dest") +
                               be32(0x01020304) + be64(0x0102030405060708ULL) + "291";
  EXPECT_EQ(read(dir_ + "/acc/ORBBackupHistoryList.dat"), expected);

  HistoryList back;
  ASSERT_EQ(Local::getBackupHistoryList(back, dir_, "acc", -1, -1), 0);
  ASSERT_EQ(back.getHistoryDataCount(), 1);
  const HistoryData& r = *back.getHistoryData(0);
  EXPECT_EQ(r.getClientAutobackupId(), "c1");
  EXPECT_EQ(r.getAutobackupId(), "");
  EXPECT_EQ(r.getStartAt(), "20240102030405");
  EXPECT_EQ(r.getEndAt(), "");
  EXPECT_EQ(r.getFromFolder(), "/home/u/写真");
  EXPECT_EQ(r.getFromFileId(), "20240101000000");
  EXPECT_EQ(r.getFromFolderFlg(), '1');
  EXPECT_EQ(r.getToFileId(), "dest");
  EXPECT_EQ(r.getFileCount(), 0x01020304);
  EXPECT_EQ(r.getFileSize(), 0x0102030405060708LL);
  // No size text is stored; reading rebuilds it from the size.
  EXPECT_FALSE(r.getFileSizeText().empty());  // derived again from the size
  EXPECT_EQ(r.getStatus(), '2');
  EXPECT_EQ(r.getErrorStatus(), '9');
  EXPECT_EQ(r.getExecMode(), '1');
}

TEST_F(LocalTest, RestoreRunListLayout) {
  HistoryData h;
  h.setClientRestoreId("r1");
  h.setStartAt("20240102030405");
  h.setEndAt("20240102040506");
  h.setFromFolder("/backup");
  h.setFromFileId("f1");
  h.setFromFolderFlg('0');
  h.setToFolder("/home/u/restore");
  h.setStatus('1');
  h.setErrorStatus(0);
  h.setExecMode('2');
  h.setTargetDate("20231231235959");
  HistoryList list;
  list.addHistoryData(h, HistoryList::kAtTail);
  // h is reused, so the second entry differs only in its id and flag, and both share the same
  // middle bytes.
  h.setClientRestoreId("r2");
  h.setNotExistDownloadFlg(true);
  list.addHistoryData(h, HistoryList::kAtTail);
  ASSERT_EQ(Local::saveRestoreHistoryList(list, dir_, "acc"), 0);

  // A restore entry has no autobackup id, to file id, count or size, but holds the to folder and
  // the target date. Error status 0 is written as a raw zero byte, not the character '0'.
  const std::string entry = text("20240102030405") + text("20240102040506") + text("/backup") +
                            text("f1") + "0" + text("/home/u/restore") + "1" + '\0' + "2" +
                            text("20231231235959");
  // The download flag follows each entry as '0' or '1'.
  EXPECT_EQ(read(dir_ + "/acc/ORBRestoreHistoryList.dat"),
            be32(2) + text("r1") + entry + "0" + text("r2") + entry + "1");

  HistoryList back;
  ASSERT_EQ(Local::getRestoreHistoryList(back, dir_, "acc", -1, -1), 0);
  ASSERT_EQ(back.getHistoryDataCount(), 2);
  EXPECT_EQ(back.getHistoryData(0)->getClientRestoreId(), "r1");
  EXPECT_FALSE(back.getHistoryData(0)->getNotExistDownloadFlg());
  EXPECT_TRUE(back.getHistoryData(1)->getNotExistDownloadFlg());
  EXPECT_EQ(back.getHistoryData(1)->getToFolder(), "/home/u/restore");
  EXPECT_EQ(back.getHistoryData(1)->getTargetDate(), "20231231235959");
  EXPECT_EQ(back.getHistoryData(1)->getErrorStatus(), 0);
}

TEST_F(LocalTest, BackupFileListLayoutKeepsLow32BitsOfTimes) {
  BackupFileData f = backupFile("a/b.txt");
  f.setFileSize(5000000000LL);
  f.setFolderFlg(false);
  f.setAtime(0x180000001LL);  // past 32 bits: the low half is kept
  f.setMtime(0xFFFFFFF0LL);   // reads back unsigned, not negative
  f.setHiddenFlg(true);
  f.setTarget(true);
  f.setErrorStatus('2');
  BackupFileList list;
  list.addBackupFileData(f);
  ASSERT_EQ(Local::saveBackupHistoryDetailList(list, dir_, "acc", "run"), 0);

  // Field order is id, path, name, 64-bit size, folder flag, atime, mtime, hidden flag, relative
  // path, destination path, then target, status and error status. Times take 32 bits, so
  // 0x180000001 is stored as 0x80000001.
  const std::string expected = be32(1) + text("id-a/b.txt") + text("/home/u/a/b.txt") +
                               text("a/b.txt") + be64(5000000000ULL) + "0" + be32(0x80000001u) +
                               be32(0xFFFFFFF0u) + "1" + text("a/b.txt") + text("to/a/b.txt") +
                               "1" + "1" + "2";
  EXPECT_EQ(read(dir_ + "/acc/run/ORBBackupHistoryFileList.dat"), expected);

  BackupFileList back;
  ASSERT_EQ(Local::getBackupHistoryDetailList(back, dir_, "acc", "run", -1, -1), 0);
  ASSERT_EQ(back.getBackupFileDataCount(), 1);
  const BackupFileData& r = *back.getBackupFileData(0);
  EXPECT_EQ(r.getFileId(), "id-a/b.txt");
  EXPECT_EQ(r.getFilePath(), "/home/u/a/b.txt");
  EXPECT_EQ(r.getFileName(), "a/b.txt");
  EXPECT_EQ(r.getFileSize(), 5000000000LL);
  EXPECT_FALSE(r.getFolderFlg());
  EXPECT_EQ(r.getAtime(), 0x80000001LL);
  EXPECT_EQ(r.getMtime(), 0xFFFFFFF0LL);
  EXPECT_TRUE(r.getHiddenFlg());
  EXPECT_EQ(r.getToRelativePath(), "to/a/b.txt");
  EXPECT_TRUE(r.getTarget());
  EXPECT_EQ(r.getStatus(), '1');
  EXPECT_EQ(r.getErrorStatus(), '2');
}

TEST_F(LocalTest, RestoreFileListKeepsFourFields) {
  BackupFileData f = backupFile("dir/x");
  f.setTarget(false);
  f.setStatus('5');
  f.setErrorStatus('1');
  BackupFileList list;
  list.addBackupFileData(f);
  ASSERT_EQ(Local::saveRestoreHistoryDetailList(list, dir_, "acc", "rr"), 0);
  // A restore file entry holds only relative path, target, status and error status; "0", "5", "1"
  // are target false, status '5' and error status '1'.
  EXPECT_EQ(read(dir_ + "/acc/rr/ORBRestoreHistoryFileList.dat"),
            be32(1) + text("dir/x") + "0" + "5" + "1");

  BackupFileList back;
  ASSERT_EQ(Local::getRestoreHistoryDetailList(back, dir_, "acc", "rr", -1, -1), 0);
  ASSERT_EQ(back.getBackupFileDataCount(), 1);
  EXPECT_EQ(back.getBackupFileData(0)->getFileRelativePath(), "dir/x");
  EXPECT_EQ(back.getBackupFileData(0)->getFileId(), "");  // not kept
  EXPECT_EQ(back.getBackupFileData(0)->getStatus(), '5');
  std::int32_t count = -5;
  // The count read from the file replaces the caller's -5.
  ASSERT_EQ(Local::getRestoreHistoryDetailCount(count, dir_, "acc", "rr"), 0);
  EXPECT_EQ(count, 1);
}

TEST_F(LocalTest, PagingByCountAndOffset) {
  saveFiles("run", 300);
  // Count -1 means no limit and offset -1 means from the start. {100, 250} leaves 50 of 300
  // entries. Offset 300 is past the last entry, giving an empty page and 0 rather than an error.
  const struct {
    std::int32_t count;
    std::int64_t offset;
    int first;
    int size;
  } cases[] = {
      {100, 250, 250, 50},  {1, -1, 0, 1},      {-1, -1, 0, 300}, {100, 0, 0, 100},
      {100, 100, 100, 100}, {100, 299, 299, 1}, {100, 300, 0, 0}, {-1, 120, 120, 180},
  };
  for (const auto& c : cases) {
    BackupFileList page;
    ASSERT_EQ(Local::getBackupHistoryDetailList(page, dir_, "acc", "run", c.count, c.offset), 0);
    ASSERT_EQ(page.getBackupFileDataCount(), c.size) << c.count << "/" << c.offset;
    // An empty page has no first or last entry to check.
    if (c.size > 0) {
      EXPECT_EQ(page.getBackupFileData(0)->getFileRelativePath(), "f" + std::to_string(c.first));
      EXPECT_EQ(page.getBackupFileData(c.size - 1)->getFileRelativePath(),
                "f" + std::to_string(c.first + c.size - 1));
    }
  }
  // The limit counts what the list already held.
  BackupFileList held;
  held.addBackupFileData(backupFile("mine"));
  ASSERT_EQ(Local::getBackupHistoryDetailList(held, dir_, "acc", "run", 10, 0), 0);
  EXPECT_EQ(held.getBackupFileDataCount(), 10);
  // One held entry plus nine read makes ten, so reading stopped at f8.
  EXPECT_EQ(held.getBackupFileData(9)->getFileRelativePath(), "f8");

  std::int32_t count = 0;
  ASSERT_EQ(Local::getBackupHistoryDetailCount(count, dir_, "acc", "run"), 0);
  EXPECT_EQ(count, 300);
}

TEST_F(LocalTest, RunListPagesAppendAtTail) {
  HistoryList list;
  for (int i = 0; i < 5; ++i) {
    list.addHistoryData(backupRun("r" + std::to_string(i), "/f", "a", "b"), HistoryList::kAtTail);
  }
  ASSERT_EQ(Local::saveBackupHistoryList(list, dir_, "acc"), 0);
  HistoryList page;
  // Count 2 from offset 3 of five runs gives r3 and r4, in file order.
  ASSERT_EQ(Local::getBackupHistoryList(page, dir_, "acc", 2, 3), 0);
  ASSERT_EQ(page.getHistoryDataCount(), 2);
  EXPECT_EQ(page.getHistoryData(0)->getClientAutobackupId(), "r3");
  EXPECT_EQ(page.getHistoryData(1)->getClientAutobackupId(), "r4");
}

TEST_F(LocalTest, DamagedFilesKeepWhatWasRead) {
  const std::string path = dir_ + "/acc/run/ORBBackupHistoryFileList.dat";
  saveFiles("run", 3);
  const std::string valid = read(path);
  BackupFileList one;
  one.addBackupFileData(backupFile("f0"));
  // A one-entry file ends exactly where the first entry ends in the three-entry file, since both
  // begin with the same 4-byte count.
  const std::size_t firstEnd = Local::backupHistoryFileListBytes(one).size();

  // Two of the four count bytes yield nothing, and a count with the top bit set is refused before
  // any entry is read. A count far above the real entries keeps all three. firstEnd + 7 leaves the
  // second entry partial, so only the first is kept. A 1025-byte text is over the 1024-byte read
  // limit and a 0x7FFFFFFF length runs past the end, so both stop after the first entry.
  const struct {
    const char* what;
    std::string bytes;
    int kept;
  } cases[] = {
      {"empty file", "", 0},
      {"count cut", valid.substr(0, 2), 0},
      {"negative count", be32(0x80000000u) + valid.substr(4), 0},
      {"count larger than the entries", be32(1000000) + valid.substr(4), 3},
      {"second entry cut", valid.substr(0, firstEnd + 7), 1},
      {"text longer than the read buffer",
       valid.substr(0, firstEnd) + be32(1025) + std::string(1025, 'x'), 1},
      {"length past the end", valid.substr(0, firstEnd) + be32(0x7FFFFFFF) + "abc", 1},
  };
  for (const auto& c : cases) {
    write(path, c.bytes);
    BackupFileList files;
    EXPECT_EQ(Local::getBackupHistoryDetailList(files, dir_, "acc", "run", -1, -1), 1102) << c.what;
    EXPECT_EQ(files.getBackupFileDataCount(), c.kept) << c.what;
  }
  write(path, "ab");
  std::int32_t count = 9;
  // A damaged count leaves the caller's value as it was.
  EXPECT_EQ(Local::getBackupHistoryDetailCount(count, dir_, "acc", "run"), 1102);
  EXPECT_EQ(count, 9);

  // The other readers stop the same way.
  HistoryList runs;
  // Two entries are promised but only an id is present, and the partial entry is not kept.
  EXPECT_EQ(Local::readBackupHistoryList(be32(2) + text("only-an-id"), runs, -1, -1), 1102);
  EXPECT_EQ(Local::readRestoreHistoryList(be32(1), runs, -1, -1), 1102);
  BackupFileList files;
  // One restore file entry with three of its four fields present; again nothing is kept.
  EXPECT_EQ(Local::readRestoreHistoryFileList(be32(2) + text("a") + "1" + "1", files, -1, -1),
            1102);
  // Both lists stay empty, so none of the three readers kept a partial entry.
  EXPECT_EQ(runs.getHistoryDataCount() + files.getBackupFileDataCount(), 0);
}

TEST_F(LocalTest, OverlongTextsAreCutSoTheFileStaysReadable) {
  // 1023 ASCII bytes and then a three-byte character that would cross the 1024-byte limit.
  const std::string deep = std::string(1023, 'd') + "写" + "/tail";
  BackupFileList list;
  list.addBackupFileData(backupFile(deep));
  list.addBackupFileData(backupFile("next"));
  ASSERT_EQ(Local::saveBackupHistoryDetailList(list, dir_, "acc", "run"), 0);
  BackupFileList back;
  ASSERT_EQ(Local::getBackupHistoryDetailList(back, dir_, "acc", "run", -1, -1), 0);
  ASSERT_EQ(back.getBackupFileDataCount(), 2);
  EXPECT_EQ(back.getBackupFileData(0)->getFileRelativePath(), std::string(1023, 'd'));
  EXPECT_EQ(back.getBackupFileData(1)->getFileRelativePath(), "next");
}

TEST_F(LocalTest, ALongLocalFolderIsKeptWholeInTheRunLists) {
  std::string folder = "/home/u";
  // Each part adds 1 + 200 + 30 bytes, so the folder is 7 + 5 × 231 = 1162 bytes, past the
  // 1024-byte cut that file-list texts get.
  for (int i = 0; i < 5; ++i) folder += "/" + std::string(200, 'x') + "写写写写写写写写写写";
  ASSERT_GT(folder.size(), 1024u);
  HistoryList runs;
  runs.addHistoryData(backupRun("previous", folder, "a", "d"), HistoryList::kAtTail);
  ASSERT_EQ(Local::saveBackupHistoryList(runs, dir_, "acc"), 0);
  saveFiles("previous", 2);
  // The next run of the same folder finds this one by its whole path.
  BackupFileList files;
  // Run lists keep the folder whole, so the lookup compares the full path and finds "previous".
  ASSERT_EQ(Local::getLatestBackupHistoryDetailList(files, "now", folder, "a", "d", dir_, "acc"),
            0);
  EXPECT_EQ(files.getBackupFileDataCount(), 2);

  HistoryData restore;
  restore.setClientRestoreId("r1");
  restore.setFromFolder(folder);
  restore.setToFolder(folder);
  HistoryList restores;
  restores.addHistoryData(restore, HistoryList::kAtTail);
  ASSERT_EQ(Local::saveRestoreHistoryList(restores, dir_, "acc"), 0);
  HistoryList back;
  ASSERT_EQ(Local::getRestoreHistoryList(back, dir_, "acc", -1, -1), 0);
  ASSERT_EQ(back.getHistoryDataCount(), 1);
  EXPECT_EQ(back.getHistoryData(0)->getFromFolder(), folder);
  EXPECT_EQ(back.getHistoryData(0)->getToFolder(), folder);
}

TEST_F(LocalTest, LatestDetailListOfTheSameFolder) {
  HistoryList runs;  // newest first
  runs.addHistoryData(backupRun("current", "/f", "added1", "dest"), HistoryList::kAtTail);
  runs.addHistoryData(backupRun("other-folder", "/g", "added1", "dest"), HistoryList::kAtTail);
  runs.addHistoryData(backupRun("other-dest", "/f", "added1", "dest2"), HistoryList::kAtTail);
  runs.addHistoryData(backupRun("re-added", "/f", "added0", "dest"), HistoryList::kAtTail);
  runs.addHistoryData(backupRun("previous", "/f", "added1", "dest"), HistoryList::kAtTail);
  runs.addHistoryData(backupRun("older", "/f", "added1", "dest"), HistoryList::kAtTail);
  ASSERT_EQ(Local::saveBackupHistoryList(runs, dir_, "acc"), 0);
  saveFiles("current", 1);
  saveFiles("other-folder", 2);
  saveFiles("other-dest", 3);
  saveFiles("re-added", 4);
  saveFiles("previous", 5);
  saveFiles("older", 6);

  // The lookup walks runs from the head and skips the current run's id. It takes the first run
  // with the same folder, from file id and to file id, and appends that run's files after the held
  // entry. For "current" it skips ahead to "previous" (5 files) and never reaches "older" (6).
  const struct {
    const char* current;
    const char* folder;
    const char* fromFileId;
    const char* toFileId;
    int expected;  // entries found, -1 for none
  } cases[] = {
      {"current", "/f", "added1", "dest", 5},  // never the current run's own files
      {"new-run", "/f", "added1", "dest", 1},  {"new-run", "/g", "added1", "dest", 2},
      {"new-run", "/f", "added0", "dest", 4},  {"new-run", "/f", "added1", "dest2", 3},
      {"new-run", "/h", "added1", "dest", -1}, {"new-run", "/f", "", "dest", -1},
  };
  for (const auto& c : cases) {
    BackupFileList files;
    files.addBackupFileData(backupFile("held"));
    ASSERT_EQ(Local::getLatestBackupHistoryDetailList(files, c.current, c.folder, c.fromFileId,
                                                      c.toFileId, dir_, "acc"),
              0);
    // Each list starts with one held entry; -1 means nothing was added.
    EXPECT_EQ(files.getBackupFileDataCount(), 1 + (c.expected < 0 ? 0 : c.expected))
        << c.current << " " << c.folder << " " << c.toFileId;
  }

  // With only the current run on record nothing matches, and the call still returns 0.
  HistoryList onlyCurrent;
  onlyCurrent.addHistoryData(backupRun("current", "/f", "added1", "dest"), HistoryList::kAtTail);
  ASSERT_EQ(Local::saveBackupHistoryList(onlyCurrent, dir_, "acc"), 0);
  BackupFileList files;
  ASSERT_EQ(Local::getLatestBackupHistoryDetailList(files, "current", "/f", "added1", "dest", dir_,
                                                    "acc"),
            0);
  EXPECT_EQ(files.getBackupFileDataCount(), 0);
}

TEST_F(LocalTest, LatestDetailListUsesWhatADamagedFileHolds) {
  HistoryList runs;
  runs.addHistoryData(backupRun("previous", "/f", "a", "d"), HistoryList::kAtTail);
  ASSERT_EQ(Local::saveBackupHistoryList(runs, dir_, "acc"), 0);
  saveFiles("previous", 3);
  const std::string path = dir_ + "/acc/previous/ORBBackupHistoryFileList.dat";
  const std::string bytes = read(path);
  // Cutting the last byte damages only the third entry.
  write(path, bytes.substr(0, bytes.size() - 1));
  BackupFileList files;
  // The lookup keeps the two whole entries and returns 0, not the reader's 1102.
  EXPECT_EQ(Local::getLatestBackupHistoryDetailList(files, "now", "/f", "a", "d", dir_, "acc"), 0);
  EXPECT_EQ(files.getBackupFileDataCount(), 2);
}

TEST_F(LocalTest, HundredThousandEntriesRoundTrip) {
  BackupFileList list;
  for (int i = 0; i < 100000; ++i) {
    // i % 100 spreads the entries over 100 directory names.
    BackupFileData f = backupFile("dir" + std::to_string(i % 100) + "/file" + std::to_string(i));
    f.setFileSize(i);
    list.addBackupFileData(f);
  }
  ASSERT_EQ(Local::saveBackupHistoryDetailList(list, dir_, "acc", "big"), 0);
  std::int32_t count = 0;
  ASSERT_EQ(Local::getBackupHistoryDetailCount(count, dir_, "acc", "big"), 0);
  EXPECT_EQ(count, 100000);
  BackupFileList back;
  // Offset 99950 leaves 50 entries, so a count of 100 yields 50. The last is entry 99999, in dir99
  // since 99999 % 100 = 99.
  ASSERT_EQ(Local::getBackupHistoryDetailList(back, dir_, "acc", "big", 100, 99950), 0);
  ASSERT_EQ(back.getBackupFileDataCount(), 50);
  EXPECT_EQ(back.getBackupFileData(49)->getFileSize(), 99999);
  EXPECT_EQ(back.getBackupFileData(49)->getFileRelativePath(), "dir99/file99999");
}

TEST_F(LocalTest, OneMutexPerList) {
  // The mutex is keyed by the list with its base resolved. A trailing slash, or an empty base
  // naming the working directory, maps to the same mutex, while a different kind or account gets
  // another.
  std::mutex& a = Local::historyListMutex(dir_, "acc", Local::Kind::kBackup);
  EXPECT_EQ(&a, &Local::historyListMutex(dir_ + "/", "acc", Local::Kind::kBackup));
  EXPECT_EQ(&a, &Local::historyListMutex("", "acc", Local::Kind::kBackup));  // cwd is dir_
  EXPECT_NE(&a, &Local::historyListMutex(dir_, "acc", Local::Kind::kRestore));
  EXPECT_NE(&a, &Local::historyListMutex(dir_, "acc2", Local::Kind::kBackup));

  // Whether the directory exists yet or not, and spelled relative or absolute.
  std::mutex& later = Local::historyListMutex(dir_ + "/not-yet", "acc", Local::Kind::kBackup);
  // The mutex taken before the directory existed is the one found afterwards, so the key does not
  // depend on the directory being there.
  std::filesystem::create_directories(dir_ + "/not-yet");
  EXPECT_EQ(&later, &Local::historyListMutex(dir_ + "/not-yet", "acc", Local::Kind::kBackup));
  // Relative spellings and doubled slashes resolve to the same key.
  EXPECT_EQ(&later, &Local::historyListMutex("./not-yet", "acc", Local::Kind::kBackup));
  EXPECT_EQ(&later, &Local::historyListMutex("not-yet//", "acc", Local::Kind::kBackup));
}

TEST_F(LocalTest, ConcurrentRunsUnderTheListMutexLoseNoEntry) {
  HistoryList shared;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // The lock covers both the add and the save, so each save writes a list holding every
        // addition made before it.
        std::lock_guard lock(Local::historyListMutex(dir_, "acc", Local::Kind::kBackup));
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        shared.addHistoryData(backupRun(id, "/f", "a", "d"), HistoryList::kAtHead);
        ASSERT_EQ(Local::saveBackupHistoryList(shared, dir_, "acc"), 0);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  HistoryList back;
  ASSERT_EQ(Local::getBackupHistoryList(back, dir_, "acc", -1, -1), 0);
  // All 40 runs are in the file, none lost to an overlapping save.
  EXPECT_EQ(back.getHistoryDataCount(), kThreads * kPerThread);
}

}  // namespace
