#pragma once
// A world for the run and state windows: the Qt event loop as the main thread, a fake
// service and an in-memory history store behind the two run managers, and a fake shell.
#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/SharedHistoryList.h"
#include "platform/MainThread.h"
#include "records/HistoryData.h"
#include "records/LoginData.h"
#include "runs/ORBBackupManagement.h"
#include "runs/ORBRestoreManagement.h"
#include "runs/RunHost.h"
#include "support/LibsFakes.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"

class QWidget;

namespace ui_test {

// Posts to the Qt event loop of the test's main thread.
class QtLoopMainThread : public MainThread {
 public:
  void post(std::function<void()> job) override;
  void invoke(std::function<void()> job) override;
};

// Remembers every alert; confirmations answer with `answers` in turn ("はい" when empty).
class RecordingAlerts : public Alerts {
 public:
  void displayError(int code) override { errors.push_back(code); }
  void displayInfo(const std::string& text) override { texts.push_back(text); }
  void displayWarning(const std::string& text) override { texts.push_back(text); }
  void displayWarningConfirm(const std::string& text, Answer answer) override;
  void displayWarningConfirmDefaultNo(const std::string& text, Answer answer) override;
  void displayConfirm(const std::string& text, Answer answer) override;

  std::vector<int> errors;
  std::vector<std::string> texts;
  std::vector<bool> answers;

 private:
  void confirm(const std::string& text, const Answer& answer);
};

// The shell as the windows see it: jobs on threads of their own, completions on the loop.
class TestAppHost : public AppHost {
 public:
  explicit TestAppHost(std::string dataDir) : dataDir_(std::move(dataDir)) {}
  ~TestAppHost() override;

  void runJob(std::function<void()> work, std::function<void()> done) override;
  void checkLoginAsync(std::function<void(bool)> done) override;
  bool isBackuping() override { return false; }
  bool isRestoring() override { return false; }
  bool isUploading() override { return false; }
  void openLoginFormNotReLogin() override { ++loginForms; }
  void confirmLogout(std::function<void(bool)> answer) override { answer(false); }
  void runLogout(std::function<void()> done) override { done(); }
  void dispTransmittingIcon() override {}
  void dispNormalIcon() override {}
  void exitApplication() override {}
  void openFiles(const std::vector<std::string>&) override {}
  Alerts& alerts() override { return alerts_; }
  AccountService& service() override;
  WebPages& webPages() override;
  FolderChooser& folderChooser() override;
  Clock& clock() override;
  const std::string& dataDir() override { return dataDir_; }

  // Set by a test that has a service to offer.
  AccountService* accountService = nullptr;
  FolderChooser* chooser = nullptr;
  bool sessionValid = true;
  int loginForms = 0;
  RecordingAlerts alerts_;

 private:
  std::string dataDir_;
  std::vector<std::thread> jobs_;
};

// The run side: managers over the fake service and the memory store, a signed-in user.
class RunWindowsWorld {
 public:
  RunWindowsWorld();
  ~RunWindowsWorld();

  // A backup record at the head of the backup history (status '0', from `root`).
  HistoryData* addBackupRecord(const std::string& id, char status = '0', char errorStatus = 0,
                               const std::string& startAt = "20261201093000",
                               const std::string& endAt = "");
  HistoryData* addRestoreRecord(const std::string& id, char status = '0', char errorStatus = 0,
                                const std::string& startAt = "20261201093000",
                                const std::string& endAt = "");

  libs_test::TempDir dir;
  std::string root = dir.path() + "/data";
  QtLoopMainThread mainThread;
  libs_test::FakeService service;
  libs_test::MemoryStore store;
  RunHost runHost;
  LoginData login;
  HistoryList backupList;
  HistoryList restoreList;
  SharedHistoryList backupHistory{
      backupList, [this](const HistoryList& l) { return store.saveBackupHistoryList(l); }};
  SharedHistoryList restoreHistory{
      restoreList, [this](const HistoryList& l) { return store.saveRestoreHistoryList(l); }};
  ORBBackupManagement backups{mainThread, service, store, &runHost};
  ORBRestoreManagement restores{mainThread, service, store, &runHost};
  TestAppHost host{dir.path()};
};

// Saves `widget` as NAME.png in the build's screenshots/ folder.
void screenshot(QWidget& widget, const QString& name);

}  // namespace ui_test
