#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include <set>

#include "support/RunFixture.h"

using namespace libs_test;

namespace {

constexpr long long kPart = 2097152;

class BackupRunTest : public RunFixture {};

TEST_F(BackupRunTest, EmptyFolderOpensAndClosesARunWithTheFolderCreated) {
  HistoryData* record = addBackupRecord("run1");
  EXPECT_EQ(runBackup(record), 0);

  ASSERT_EQ(service.starts.size(), 1u);
  EXPECT_EQ(service.starts[0].fileCount, 0);
  EXPECT_EQ(service.starts[0].fileSize, 0);
  ASSERT_EQ(service.folders.size(), 1u);
  EXPECT_EQ(service.folders[0].path, root);
  EXPECT_EQ(service.folders[0].parentId, "TO");
  ASSERT_EQ(service.ends.size(), 1u);
  EXPECT_EQ(service.ends[0].errorStatus, 0);
  EXPECT_EQ(record->getStatus(), '1');
  EXPECT_EQ(record->getAutobackupId(), "AB-run1");
  EXPECT_FALSE(record->getEndAt().empty());
  // The record on disk is the finished one.
  EXPECT_EQ(store.backupList.getHistoryData(0)->getStatus(), '1');
  EXPECT_EQ(backups.getControllerCount(), 0);
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(BackupRunTest, FilesAreCutIntoTwoMebibyteParts) {
  writeFile(root + "/zero", "");
  writeFile(root + "/exact", std::string(kPart, 'a'));
  writeFile(root + "/over", std::string(kPart + 1, 'b'));
  EXPECT_EQ(runBackup(addBackupRecord("run1")), 0);

  std::map<std::string, std::vector<std::pair<long long, std::size_t>>> byName;
  for (const Part& p : service.parts) byName[p.name].push_back({p.offset, p.bytes});
  using Parts = std::vector<std::pair<long long, std::size_t>>;
  EXPECT_EQ(byName["zero"], (Parts{{0, 0}}));
  EXPECT_EQ(byName["exact"], (Parts{{0, kPart}}));
  EXPECT_EQ(byName["over"], (Parts{{0, kPart}, {kPart, 1}}));
  for (const Part& p : service.parts) {
    EXPECT_EQ(p.parentId, "F1");  // the from-folder's id on the service
    EXPECT_EQ(p.relativePath, p.name);
  }
  ASSERT_EQ(service.starts.size(), 1u);
  EXPECT_EQ(service.starts[0].fileCount, 3);
  EXPECT_EQ(service.starts[0].fileSize, 2 * kPart + 1);
  for (const char* name : {"zero", "exact", "over"})
    EXPECT_EQ(saved("run1", name)->getStatus(), '1');
}

TEST_F(BackupRunTest, SecondRunSendsOnlyWhatChangedOrDidNotFinish) {
  writeFile(root + "/same.txt", "same");
  writeFile(root + "/touched.txt", "touched");
  writeFile(root + "/unfinished.txt", "unfinished");
  writeFile(root + "/sub/deep.txt", "deep");
  for (const char* f : {"same.txt", "touched.txt", "unfinished.txt", "sub/deep.txt"}) {
    setMtime(root + "/" + f, 1700000000);
  }
  EXPECT_EQ(runBackup(addBackupRecord("run1")), 0);
  EXPECT_EQ(service.parts.size(), 4u);

  // The first run left one entry unfinished; one file got a new mtime; one file is new.
  store.details["run1"].getBackupFileData(0);
  for (int i = 0; i < store.details["run1"].getBackupFileDataCount(); ++i) {
    BackupFileData* e = store.details["run1"].getBackupFileData(i);
    if (e->getFilePath() == root + "/unfinished.txt") e->setStatus('2');
  }
  setMtime(root + "/touched.txt", 1700000100);
  writeFile(root + "/new.txt", "new");
  service.parts.clear();

  EXPECT_EQ(runBackup(addBackupRecord("run2")), 0);
  std::set<std::string> sent;
  for (const Part& p : service.parts) sent.insert(p.relativePath);
  EXPECT_EQ(sent, (std::set<std::string>{"touched.txt", "unfinished.txt", "new.txt"}));
  EXPECT_EQ(saved("run2", "same.txt")->getStatus(), '4');
  EXPECT_EQ(saved("run2", "sub/deep.txt")->getStatus(), '4');
  EXPECT_EQ(saved("run2", "touched.txt")->getStatus(), '1');
  EXPECT_EQ(saved("run2", "unfinished.txt")->getStatus(), '1');
  EXPECT_EQ(saved("run2", "sub")->getStatus(), '1');  // folders are created in every run
  EXPECT_EQ(service.folders.size(), 4u);              // two runs, each: root and sub
  EXPECT_GT(localWorkNs, 0);  // the walk and the saves are counted (the benchmark reads it)
}

TEST_F(BackupRunTest, RefusedFolderNameLeavesItsSubtreeOutAndEndsWith8028) {
  writeFile(root + "/bad*name/f.txt", "f");
  writeFile(root + "/bad*name/inner/g.txt", "g");
  writeFile(root + "/ok.txt", "ok");
  service.onFolder = [](const std::string& path) {
    return path.find('*') != std::string::npos ? 8011 : 0;
  };
  HistoryData* record = addBackupRecord("run1");
  EXPECT_EQ(runBackup(record), 8028);

  for (const char* f : {"bad*name", "bad*name/f.txt", "bad*name/inner", "bad*name/inner/g.txt"}) {
    EXPECT_EQ(saved("run1", f)->getStatus(), '5') << f;
    EXPECT_EQ(saved("run1", f)->getErrorStatus(), '3') << f;
  }
  EXPECT_EQ(saved("run1", "ok.txt")->getStatus(), '1');
  ASSERT_EQ(service.parts.size(), 1u);
  EXPECT_EQ(service.parts[0].name, "ok.txt");
  ASSERT_EQ(service.ends.size(), 1u);
  EXPECT_EQ(service.ends[0].errorStatus, '3');
  std::string text;
  record->getStatusAndErrorStatusText(text);
  EXPECT_EQ(text, "未完了(禁止文字検出)");
  EXPECT_EQ(host.errors, std::vector<int>{8028});
}

TEST_F(BackupRunTest, NoSpaceOnAPartStopsTheRun) {
  writeFile(root + "/big.bin", std::string(kPart + 1, 'x'));
  service.onPart = [](const Part& p, int) { return p.offset > 0 ? 9001 : 0; };
  HistoryData* record = addBackupRecord("run1");
  EXPECT_EQ(runBackup(record), 9001);

  EXPECT_EQ(saved("run1", "big.bin")->getStatus(), '2');
  EXPECT_EQ(saved("run1", "big.bin")->getErrorStatus(), '2');
  ASSERT_EQ(service.ends.size(), 1u);
  EXPECT_EQ(service.ends[0].errorStatus, '2');
  std::string text;
  record->getStatusAndErrorStatusText(text);
  EXPECT_EQ(text, "未完了(容量不足)");
  EXPECT_EQ(host.errors, std::vector<int>{9001});
}

TEST_F(BackupRunTest, CancelDuringALargeFileStopsAfterThePartInFlight) {
  writeFile(root + "/large.bin", std::string(3 * kPart, 'l'));
  for (int i = 0; i < 5; ++i) writeFile(root + "/small" + std::to_string(i), "s");
  HistoryData* record = addBackupRecord("run1");
  service.onPart = [&](const Part& p, int) {
    if (p.name == "large.bin" && p.offset == 0) {
      onMainAndWait([&] { backups.cancelBackup("run1"); });
    }
    return 0;
  };
  EXPECT_EQ(backups.checkExecBackup("run1"), '0');
  EXPECT_EQ(runBackup(record), 0);

  const BackupFileList& list = store.details["run1"];
  int large = -1;
  for (int i = 0; i < list.getBackupFileDataCount(); ++i) {
    if (list.getBackupFileData(i)->getFileName() == "large.bin") large = i;
  }
  ASSERT_GE(large, 0);
  EXPECT_EQ(list.getBackupFileData(large)->getStatus(), '2');
  EXPECT_EQ(list.getBackupFileData(large)->getErrorStatus(), '1');
  for (int i = 0; i < list.getBackupFileDataCount(); ++i) {
    if (i < large) {
      EXPECT_EQ(list.getBackupFileData(i)->getStatus(), '1');
    }
    if (i > large) {
      EXPECT_EQ(list.getBackupFileData(i)->getStatus(), '5');
      EXPECT_EQ(list.getBackupFileData(i)->getErrorStatus(), 0);
    }
  }
  int largeParts = 0;
  for (const Part& p : service.parts) largeParts += p.name == "large.bin";
  EXPECT_EQ(largeParts, 1);
  ASSERT_EQ(service.ends.size(), 1u);
  EXPECT_EQ(service.ends[0].errorStatus, '1');
  std::string text;
  record->getStatusAndErrorStatusText(text);
  EXPECT_EQ(text, "未完了(中断)");
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(BackupRunTest, AFileGoneBeforeItsPartsEndsTheRunWith1004) {
  writeFile(root + "/gone.txt", "soon gone");
  service.onFolder = [&](const std::string& path) {
    if (path == root) unlink((root + "/gone.txt").c_str());
    return 0;
  };
  HistoryData* record = addBackupRecord("run1");
  EXPECT_EQ(runBackup(record), 1004);
  EXPECT_EQ(saved("run1", "gone.txt")->getStatus(), '2');
  EXPECT_EQ(saved("run1", "gone.txt")->getErrorStatus(), '9');
  EXPECT_EQ(record->getErrorStatus(), '9');
}

TEST_F(BackupRunTest, AFileThatCannotBeReadIsNotTakenAsSent) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  writeFile(root + "/locked.txt", "locked");
  service.onFolder = [&](const std::string& path) {
    if (path == root) chmod((root + "/locked.txt").c_str(), 0);
    return 0;
  };
  EXPECT_EQ(runBackup(addBackupRecord("run1")), 0);
  EXPECT_TRUE(service.parts.empty());
  // Left unfinished, so that the next run sends it again.
  EXPECT_EQ(saved("run1", "locked.txt")->getStatus(), '2');
  EXPECT_EQ(saved("run1", "locked.txt")->getErrorStatus(), '9');
}

// Makes a listening-less Unix socket file at path; closing the descriptor leaves the file.
void makeSocketFile(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

// Reading a FIFO waits for a writer for ever, a device never ends: neither is backed up, and
// the run neither hangs nor fails for them.
TEST_F(BackupRunTest, FifosSocketsAndDevicesAreListedButNotBackedUp) {
  writeFile(root + "/a.txt", "a");
  writeFile(root + "/z.txt", "z");
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
  makeSocketFile(root + "/socket");
  std::filesystem::create_symlink("/dev/zero", root + "/zeros");
  std::filesystem::create_directories(dir.path() + "/elsewhere");
  ASSERT_EQ(mkfifo((dir.path() + "/elsewhere/fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.path() + "/elsewhere/fifo", root + "/linked-fifo");
  HistoryData* record = addBackupRecord("run1");
  EXPECT_EQ(runBackup(record), 0);

  for (const char* name : {"fifo", "socket", "zeros", "linked-fifo"}) {
    EXPECT_EQ(saved("run1", name)->getStatus(), '3') << name;
    EXPECT_EQ(saved("run1", name)->getErrorStatus(), 0) << name;
  }
  std::set<std::string> sent;
  for (const Part& p : service.parts) sent.insert(p.name);
  EXPECT_EQ(sent, (std::set<std::string>{"a.txt", "z.txt"}));
  EXPECT_EQ(saved("run1", "z.txt")->getStatus(), '1');
  EXPECT_EQ(record->getStatus(), '1');
}

TEST_F(BackupRunTest, DetailListIsNotRewrittenAfterEveryEntryButAlwaysAtTheEnd) {
  for (int i = 0; i < 200; ++i) writeFile(root + "/f" + std::to_string(i), "x");
  EXPECT_EQ(runBackup(addBackupRecord("run1")), 0);
  // After the enumeration and at the end, plus at most one a second in between.
  EXPECT_GE(store.detailSaves["run1"], 2);
  EXPECT_LT(store.detailSaves["run1"], 20);
  const BackupFileList& list = store.details["run1"];
  ASSERT_EQ(list.getBackupFileDataCount(), 200);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(list.getBackupFileData(i)->getStatus(), '1');
}

TEST_F(BackupRunTest, ProgressReachesTheMainThreadArrays) {
  writeFile(root + "/a", "a");
  writeFile(root + "/b", "b");
  HistoryData* record = addBackupRecord("run1");
  ORBBackupState2WindowController* shown = nullptr;
  bool done = false;
  ASSERT_EQ(backups.execBackup(record, '2',
                               [&](ORBBackupState2WindowController& c) {
                                 shown = &c;
                                 done = true;
                                 EXPECT_EQ(c.statusList(), (std::vector<int>{4, 4}));
                                 EXPECT_EQ(c.situationList(), (std::vector<int>{100, 100}));
                                 EXPECT_EQ(c.getFileCountText(), "2ファイル");
                                 EXPECT_EQ(c.getFromFolderText(), root);
                                 EXPECT_EQ(c.getToFolderText(), "/backup/TO");
                               }),
            0);
  ASSERT_TRUE(loop.runUntil([&] { return done; }, std::chrono::seconds(60)));
  EXPECT_NE(shown, nullptr);
}

}  // namespace
