#pragma once
// A backup/restore world for the Libs tests: fake service, in-memory store, a main loop the test
// pumps, a signed-in user, and the two run managers.
#include <chrono>
#include <future>

#include "engine/SharedHistoryList.h"
#include "platform/MainLoop.h"
#include "records/LoginData.h"
#include "runs/ORBBackupManagement.h"
#include "runs/ORBRestoreManagement.h"
#include "runs/RunHost.h"
#include "support/LibsFakes.h"

namespace libs_test {

class RecordingHost : public RunHost {
 public:
  void displayError(int code) override { errors.push_back(code); }
  void autobackupEnded(const HistoryData& record) override { ended.push_back(record); }
  std::vector<int> errors;
  std::vector<HistoryData> ended;  // automatic runs that ended, in order
};

class RunFixture : public ::testing::Test {
 protected:
  RunFixture() {
    login.setLoginId("user@example.jp");
    login.setSessionId("SESSION");
    backups.setLoginData(&login);
    backups.setBackupHistoryList(&backupHistory);
    restores.setLoginData(&login);
    restores.setRestoreHistoryList(&restoreHistory);
    std::filesystem::create_directories(root);
  }

  HistoryData* addBackupRecord(const std::string& id) {
    HistoryData h;
    h.setClientAutobackupId(id);
    h.setStartAt("20260101000000");
    h.setFromFolder(root);
    h.setFromFileId("20250101000000");
    h.setToFileId("TO");
    h.setStatus('0');
    h.setExecMode('2');
    backupHistory.update([&](HistoryList& l) { l.addHistoryData(h, HistoryList::kAtHead); });
    return backupList.getHistoryData(0);
  }

  long long localWorkNs = -1;  // the last backup's own count of its local work

  // Runs a backup to its end; returns the code it ended with.
  int runBackup(HistoryData* record) {
    bool done = false;
    int code = -1;
    EXPECT_EQ(backups.execBackup(record, '2',
                                 [&](ORBBackupState2WindowController& c) {
                                   done = true;
                                   code = c.getAutobackupErrorCode();
                                   localWorkNs = c.counters().localWorkNs.load();
                                 }),
              0);
    EXPECT_TRUE(loop.runUntil([&] { return done; }, std::chrono::seconds(60)));
    loop.pump();
    return code;
  }

  // The saved detail entry of run `id` for the path below the from-folder.
  const BackupFileData* saved(const std::string& id, const std::string& relative) {
    const BackupFileList& list = store.details[id];
    for (int i = 0; i < list.getBackupFileDataCount(); ++i) {
      if (list.getBackupFileData(i)->getFilePath() == root + "/" + relative) {
        return list.getBackupFileData(i);
      }
    }
    ADD_FAILURE() << "no entry " << relative;
    static BackupFileData none;
    return &none;
  }

  // Blocks the calling worker until the main loop has run `job` (so the worker sees its effect).
  void onMainAndWait(std::function<void()> job) {
    std::promise<void> ran;
    loop.post([&] {
      job();
      ran.set_value();
    });
    ran.get_future().wait();
  }

  TempDir dir;
  std::string root = dir.path() + "/data";
  MainLoop loop;
  FakeService service;
  MemoryStore store;
  RecordingHost host;
  LoginData login;
  HistoryList backupList;
  HistoryList restoreList;
  SharedHistoryList backupHistory{
      backupList, [this](const HistoryList& l) { return store.saveBackupHistoryList(l); }};
  SharedHistoryList restoreHistory{
      restoreList, [this](const HistoryList& l) { return store.saveRestoreHistoryList(l); }};
  ORBBackupManagement backups{loop, service, store, &host};
  ORBRestoreManagement restores{loop, service, store, &host};
};

}  // namespace libs_test
