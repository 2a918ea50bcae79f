/*
 * Runs whole backups through RunFixture against a fake service that records each run start,
 * folder, file part and run end, then checks those records, the per-entry statuses saved in the
 * store, the record's own status text and the host's error list. Each test writes files under root
 * and adds a record with addBackupRecord. Some tests hook service.onFolder or service.onPart to
 * refuse a name, fail a part, swap or delete a file, or cancel mid-run, and then call runBackup. A
 * cancel goes through onMainAndWait, so it runs on the main thread while the hooked part is still
 * in flight. withoutRoot forks and drops privileges so that permission failures are real even when
 * the suite runs as root.
 */
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include <set>

#include "settings/BackupSettings.h"
#include "support/RunFixture.h"

using namespace libs_test;

namespace {

// One part's size, 2 * 1024 * 1024 bytes; a file of kPart + 1 bytes is sent as two parts, {0,
// kPart} and {kPart, 1}.
constexpr long long kPart = 2097152;

class BackupRunTest : public RunFixture {};

TEST_F(BackupRunTest, EmptyFolderOpensAndClosesARunWithTheFolderCreated) {
  // The returned pointer is the record the run updates in place; the test checks it first and then
  // the copy saved in the store.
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
  // Once the run has ended, no controller for it is left behind.
  EXPECT_EQ(backups.getControllerCount(), 0);
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(BackupRunTest, FilesAreCutIntoTwoMebibyteParts) {
  // Even an empty file is sent, as a single part at offset 0 with 0 bytes.
  writeFile(root + "/zero", "");
  writeFile(root + "/exact", std::string(kPart, 'a'));
  writeFile(root + "/over", std::string(kPart + 1, 'b'));
  EXPECT_EQ(runBackup(addBackupRecord("run1")), 0);

  std::map<std::string, std::vector<std::pair<long long, std::size_t>>> byName;
  // Groups the parts by file name in the order they were sent, so the comparisons below check the
  // offsets and the order of the parts too.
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
  // The sizes add up to 0 + kPart + (kPart + 1) = 2 * kPart + 1.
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
    // Gives every file the same mtime, so that only the later setMtime call marks a file as
    // changed.
    setMtime(root + "/" + f, 1700000000);
  }
  EXPECT_EQ(runBackup(addBackupRecord("run1")), 0);
  EXPECT_EQ(service.parts.size(), 4u);

  // The first run left one entry unfinished; one file got a new mtime; one file is new.
  store.details["run1"].getBackupFileData(0);
  for (int i = 0; i < store.details["run1"].getBackupFileDataCount(); ++i) {
    BackupFileData* e = store.details["run1"].getBackupFileData(i);
    // Setting status '2' makes the first run's entry look unfinished, so the second run has to
    // send this file again.
    if (e->getFilePath() == root + "/unfinished.txt") e->setStatus('2');
  }
  setMtime(root + "/touched.txt", 1700000100);
  writeFile(root + "/new.txt", "new");
  // Cleared so that only the second run's parts are counted below.
  service.parts.clear();

  EXPECT_EQ(runBackup(addBackupRecord("run2")), 0);
  std::set<std::string> sent;
  for (const Part& p : service.parts) sent.insert(p.relativePath);
  EXPECT_EQ(sent, (std::set<std::string>{"touched.txt", "unfinished.txt", "new.txt"}));
  // Files that the first run finished and that have not changed are saved with '4' and get no
  // part.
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
  // Refuses any folder whose path contains '*' with 8011; the run as a whole then ends with 8028.
  service.onFolder = [](const std::string& path) {
    return path.find('*') != std::string::npos ? 8011 : 0;
  };
  HistoryData* record = addBackupRecord("run1");
  EXPECT_EQ(runBackup(record), 8028);

  // The whole subtree is marked, not only the refused folder: every entry below it gets '5' with
  // error '3'.
  for (const char* f : {"bad*name", "bad*name/f.txt", "bad*name/inner", "bad*name/inner/g.txt"}) {
    EXPECT_EQ(saved("run1", f)->getStatus(), '5') << f;
    EXPECT_EQ(saved("run1", f)->getErrorStatus(), '3') << f;
  }
  EXPECT_EQ(saved("run1", "ok.txt")->getStatus(), '1');
  ASSERT_EQ(service.parts.size(), 1u);
  EXPECT_EQ(service.parts[0].name, "ok.txt");
  ASSERT_EQ(service.ends.size(), 1u);
  // The run's end carries the same error status '3' as the refused entries.
  EXPECT_EQ(service.ends[0].errorStatus, '3');
  std::string text;
  record->getStatusAndErrorStatusText(text);
  EXPECT_EQ(text, "未完了(禁止文字検出)");
  // The host is told of the error exactly once, however many entries failed.
  EXPECT_EQ(host.errors, std::vector<int>{8028});
}

// A refused file name must not stop every backup of the folder at that file for good.
TEST_F(BackupRunTest, RefusedFileNameLeavesThatFileOutAndTheRunGoesOn) {
  for (const char* f : {"a.txt", "bad*name.txt", "m/inner.txt", "zz.txt"}) {
    writeFile(root + "/" + f, f);
  }
  // Refuses only parts of file names that contain '*'; folders are still created.
  service.onPart = [](const Part& p, int) {
    return p.name.find('*') != std::string::npos ? 8011 : 0;
  };
  // Runs twice to show that the refused file fails again in the second run without blocking the
  // files after it.
  for (const char* id : {"run1", "run2"}) {
    service.parts.clear();
    service.ends.clear();
    HistoryData* record = addBackupRecord(id);
    EXPECT_EQ(runBackup(record), 8028);

    EXPECT_EQ(saved(id, "bad*name.txt")->getStatus(), '5');
    EXPECT_EQ(saved(id, "bad*name.txt")->getErrorStatus(), '3');
    std::set<std::string> sent;
    for (const Part& p : service.parts) sent.insert(p.relativePath);
    // The second run sends only what did not reach the service yet: the refused file.
    EXPECT_EQ(sent, std::string(id) == "run1"
                        ? (std::set<std::string>{"a.txt", "m/inner.txt", "zz.txt"})
                        : std::set<std::string>{});
    for (const char* f : {"a.txt", "m/inner.txt", "zz.txt"}) {
      // The first run sends these files ('1'); the second run finds them unchanged ('4').
      EXPECT_EQ(saved(id, f)->getStatus(), std::string(id) == "run1" ? '1' : '4') << f;
    }
    ASSERT_EQ(service.ends.size(), 1u);
    EXPECT_EQ(service.ends[0].errorStatus, '3');
    std::string text;
    record->getStatusAndErrorStatusText(text);
    EXPECT_EQ(text, "未完了(禁止文字検出)");
  }
}

TEST_F(BackupRunTest, NoSpaceOnAPartStopsTheRun) {
  writeFile(root + "/big.bin", std::string(kPart + 1, 'x'));
  // The part at offset 0 goes through and the part at kPart fails, so the file stays unfinished
  // ('2') with error '2'.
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
  // Three full parts, so a cancel during the first part still leaves parts unsent.
  writeFile(root + "/large.bin", std::string(3 * kPart, 'l'));
  for (int i = 0; i < 5; ++i) writeFile(root + "/small" + std::to_string(i), "s");
  HistoryData* record = addBackupRecord("run1");
  // Runs on the sending thread; onMainAndWait blocks it until the cancel has run on the main
  // thread, so the cancel arrives while this part is in flight.
  service.onPart = [&](const Part& p, int) {
    if (p.name == "large.bin" && p.offset == 0) {
      onMainAndWait([&] { backups.cancelBackup("run1"); });
    }
    return 0;
  };
  // '0' is what checkExecBackup reports for run1 before it starts.
  EXPECT_EQ(backups.checkExecBackup("run1"), '0');
  // A cancelled run still ends with code 0; its error status, not the code, records the cancel.
  EXPECT_EQ(runBackup(record), 0);

  const BackupFileList& list = store.details["run1"];
  int large = -1;
  // The index of large.bin depends on the enumeration order, so it is looked up rather than
  // assumed.
  for (int i = 0; i < list.getBackupFileDataCount(); ++i) {
    if (list.getBackupFileData(i)->getFileName() == "large.bin") large = i;
  }
  ASSERT_GE(large, 0);
  EXPECT_EQ(list.getBackupFileData(large)->getStatus(), '2');
  EXPECT_EQ(list.getBackupFileData(large)->getErrorStatus(), '1');
  // Entries before large.bin were sent ('1'); entries after it were never started ('5', error 0).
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
  // Only the part that was in flight when the cancel came was sent for large.bin.
  EXPECT_EQ(largeParts, 1);
  ASSERT_EQ(service.ends.size(), 1u);
  EXPECT_EQ(service.ends[0].errorStatus, '1');
  std::string text;
  record->getStatusAndErrorStatusText(text);
  EXPECT_EQ(text, "未完了(中断)");
  // A cancel is not reported to the host as an error.
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(BackupRunTest, AFileGoneBeforeItsPartsEndsTheRunWith1004) {
  writeFile(root + "/gone.txt", "soon gone");
  // Root's folder is created after the enumeration but before any part is sent, so gone.txt is
  // listed yet missing when it is read.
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

// Runs `body` where permissions hold: as root, in a child process that became "nobody" (the
// child's failures show in its exit status).
void withoutRoot(const std::string& top, const std::function<void()>& body) {
  // Without root privileges, permissions already apply, so the body runs in this process.
  if (geteuid() != 0) return body();
  // Opens the top folder to everyone so the lowered user can enter it and write there.
  std::filesystem::permissions(top, std::filesystem::perms::all);
  // Flushes stdio before fork; otherwise output buffered in both processes would be printed twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // setgroups and setgid must come before setuid, because once the user is changed the process
    // can no longer change its groups.
    const bool dropped = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
    if (dropped) body();
    std::fflush(nullptr);
    // A failure inside the child never reaches the parent's gtest result, so the exit status
    // carries it; _exit skips the exit handlers of the child's copy of the process.
    _exit(dropped && !::testing::Test::HasFailure() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The parent sees only the exit status; the details are in the child's output.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "see the child's output above";
}

// An entry that fails alone neither hides the entries after it nor lets the run end as done.
TEST_F(BackupRunTest, AnUnreadableFolderOrFileFailsItsEntryAndTheRunGoesOn) {
  struct Case {
    const char* name;
    const char* failing;  // the entry that fails, below the from-folder
    int code;             // what the run ends with
  };
  // In the first case a folder cannot be opened (1201); in the second, a file cannot be read when
  // its parts are sent (1101).
  const std::vector<Case> cases = {
      {"folder that cannot be opened", "locked", 1201},
      {"file that cannot be read when its parts are sent", "swapped.txt", 1101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty root, so the previous case's entries do not carry over.
    std::filesystem::remove_all(root);
    for (const char* f : {"a.txt", "m/inner.txt", "z/deep/z.txt", "zz.txt"}) {
      writeFile(root + "/" + f, f);
    }
    // For the 1201 case this writes a file inside "locked", which makes "locked" a folder; for the
    // other case it writes a plain file.
    writeFile(root + "/" + c.failing + (c.code == 1201 ? "/inside.txt" : ""), "x");
    std::filesystem::permissions(root, std::filesystem::perms::all);  // nobody swaps a file
    // Empty permissions make the folder unreadable to its owner; without root privileges this
    // makes opening it fail.
    if (c.code == 1201) std::filesystem::permissions(root + "/locked", {});
    // Once root's folder is created, after the enumeration has seen a regular file, replaces
    // swapped.txt with a FIFO.
    service.onFolder = [&](const std::string& path) {
      if (path == root && std::string(c.failing) == "swapped.txt") {
        unlink((root + "/swapped.txt").c_str());
        mkfifo((root + "/swapped.txt").c_str(), 0600);
      }
      return 0;
    };
    service.parts.clear();
    service.ends.clear();
    // Under root this body runs in a forked child, so its records and assertions live only there.
    withoutRoot(dir.path(), [&] {
      const std::string id = std::string("run-") + c.failing;
      HistoryData* record = addBackupRecord(id);
      EXPECT_EQ(runBackup(record), c.code);

      EXPECT_EQ(saved(id, c.failing)->getStatus(), '2');
      EXPECT_EQ(saved(id, c.failing)->getErrorStatus(), '9');
      std::set<std::string> sent;
      for (const Part& p : service.parts) sent.insert(p.relativePath);
      for (const char* f : {"a.txt", "m/inner.txt", "z/deep/z.txt", "zz.txt"}) {
        EXPECT_EQ(sent.count(f), 1u) << f;
        EXPECT_EQ(saved(id, f)->getStatus(), '1') << f;
      }
      ASSERT_EQ(service.ends.size(), 1u);
      EXPECT_EQ(service.ends[0].errorStatus, '9');
      std::string text;
      record->getStatusAndErrorStatusText(text);
      EXPECT_EQ(text, "未完了(不慮の事態)");
    });
    // Gives the permissions back so the next case's remove_all and the fixture's cleanup can
    // delete the folder.
    if (c.code == 1201) std::filesystem::permissions(root + "/locked", std::filesystem::perms::all);
  }
}

TEST_F(BackupRunTest, TheHiddenFileSettingDecidesWhetherDotNamesAreBackedUp) {
  writeFile(root + "/a.txt", "a");
  writeFile(root + "/.profile", "p");
  writeFile(root + "/.config/app.conf", "c");
  // Off first: the second run sends only what the first one left out.
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    // A fresh settings object for each run; only the hidden-file flag differs between the two
    // runs.
    BackupSettings settings("", "");
    settings.setHideFileBackupFlg(on);
    backups.setBackupSettings(&settings);
    service.parts.clear();
    service.folders.clear();
    const std::string id = on ? "run-on" : "run-off";
    EXPECT_EQ(runBackup(addBackupRecord(id)), 0);
    // Detaches the settings before they go out of scope, because backups keeps only a pointer to
    // them.
    backups.setBackupSettings(nullptr);

    std::map<std::string, bool> sent;  // relative path -> hidden flag
    for (const Part& p : service.parts) sent[p.relativePath] = p.hidden;
    if (on) {
      EXPECT_EQ(sent,
                (std::map<std::string, bool>{{".profile", true}, {".config/app.conf", false}}));
      EXPECT_EQ(service.folders.size(), 2u);  // the from-folder and .config
      EXPECT_TRUE(saved(id, ".profile")->getHiddenFlg());
      // a.txt was finished by the off run and has not changed, so the on run gives it '4' and does
      // not send it.
      EXPECT_EQ(saved(id, "a.txt")->getStatus(), '4');
    } else {
      EXPECT_EQ(sent, (std::map<std::string, bool>{{"a.txt", false}}));
      EXPECT_EQ(service.folders.size(), 1u);
    }
  }
}

TEST_F(BackupRunTest, AFileDatedBefore1970FailsItsEntryAndTheRunGoesOn) {
  for (const char* f : {"a.txt", "old.txt", "z.txt"}) writeFile(root + "/" + f, f);
  setMtime(root + "/old.txt", -315619200);  // 1960
  HistoryData* record = addBackupRecord("run1");
  EXPECT_EQ(runBackup(record), 1403);

  std::set<std::string> sent;
  for (const Part& p : service.parts) sent.insert(p.relativePath);
  // The pre-1970 file fails on its own entry; the files before and after it are still sent.
  EXPECT_EQ(sent, (std::set<std::string>{"a.txt", "z.txt"}));
  EXPECT_EQ(saved("run1", "old.txt")->getStatus(), '2');
  EXPECT_EQ(saved("run1", "old.txt")->getErrorStatus(), '9');
  EXPECT_EQ(saved("run1", "z.txt")->getStatus(), '1');
  ASSERT_EQ(service.ends.size(), 1u);
  std::string text;
  record->getStatusAndErrorStatusText(text);
  EXPECT_EQ(text, "未完了(不慮の事態)");
}

TEST_F(BackupRunTest, DetailListIsNotRewrittenAfterEveryEntryButAlwaysAtTheEnd) {
  // 200 entries, far more than the bound on saves below, so saving once per entry would fail the
  // test.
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
  // Calls execBackup directly, so the controller handed to the callback when the run ends can be
  // inspected.
  ASSERT_EQ(backups.execBackup(record, '2',
                               [&](ORBBackupState2WindowController& c) {
                                 shown = &c;
                                 done = true;
                                 // Each list holds one value per file, so two entries each.
                                 EXPECT_EQ(c.statusList(), (std::vector<int>{4, 4}));
                                 EXPECT_EQ(c.situationList(), (std::vector<int>{100, 100}));
                                 EXPECT_EQ(c.getFileCountText(), "2ファイル");
                                 EXPECT_EQ(c.getFromFolderText(), root);
                                 EXPECT_EQ(c.getToFolderText(), "/backup/TO");
                               }),
            0);
  // Pumps the main loop until the callback has run, or gives up after 60 seconds.
  ASSERT_TRUE(loop.runUntil([&] { return done; }, std::chrono::seconds(60)));
  EXPECT_NE(shown, nullptr);
}

}  // namespace
