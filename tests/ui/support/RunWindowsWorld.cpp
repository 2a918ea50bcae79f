/*
 * Provides the test doubles behind the run and state windows: a main thread that is the Qt event
 * loop, alerts that record their text and answer confirmations from a queue, a host that runs jobs
 * on their own threads, and a world that wires login data and two shared history lists into the
 * backup and restore managers. Completions, login checks and confirmation answers are all queued
 * to `qApp`, so a test must spin the event loop before it sees them.
 */
#include "ui/support/RunWindowsWorld.h"

#include <QDir>
#include <QLayout>
#include <QMetaObject>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>

#include "platform/Clock.h"

namespace ui_test {

void QtLoopMainThread::post(std::function<void()> job) {
  // Returns at once; the job runs on a later turn of the loop.
  QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection);
}

void QtLoopMainThread::invoke(std::function<void()> job) {
  // On the loop's own thread a blocking queued call would wait on itself and deadlock, so the job
  // runs directly.
  if (QThread::currentThread() == qApp->thread()) {
    job();
    return;
  }
  QMetaObject::invokeMethod(qApp, std::move(job), Qt::BlockingQueuedConnection);
}

void RecordingAlerts::confirm(const std::string& text, const Answer& answer) {
  texts.push_back(text);
  // Each confirmation takes the front answer, and "yes" is used once the queue is empty: with
  // answers {false, true}, the first is no, the second yes, and any later one yes.
  bool yes = true;
  if (!answers.empty()) {
    yes = answers.front();
    answers.erase(answers.begin());
  }
  // As the real queue does, the answer comes on a later turn of the loop.
  QMetaObject::invokeMethod(
      qApp, [answer, yes] { answer(yes); }, Qt::QueuedConnection);
}

void RecordingAlerts::displayWarningConfirm(const std::string& text, Answer answer) {
  confirm(text, answer);
}
void RecordingAlerts::displayWarningConfirmDefaultNo(const std::string& text, Answer answer) {
  confirm(text, answer);
}
void RecordingAlerts::displayConfirm(const std::string& text, Answer answer) {
  confirm(text, answer);
}

TestAppHost::~TestAppHost() {
  // Joins every job thread, so destroying the host waits for any work still running.
  for (std::thread& job : jobs_) job.join();
}

void TestAppHost::runJob(std::function<void()> work, std::function<void()> done) {
  jobs_.emplace_back([work = std::move(work), done = std::move(done)] {
    work();
    // `work` runs on the job's own thread, while `done` runs on the loop only when the test
    // processes events.
    QMetaObject::invokeMethod(qApp, done, Qt::QueuedConnection);
  });
}

void TestAppHost::checkLoginAsync(std::function<void(bool)> done) {
  // The value is read now, so a change to `sessionValid` after the call does not alter this
  // answer.
  const bool valid = sessionValid;
  QMetaObject::invokeMethod(
      qApp, [done, valid] { done(valid); }, Qt::QueuedConnection);
}

AccountService& TestAppHost::service() {
  if (!accountService) std::abort();  // a test that calls the service must give one
  return *accountService;
}

// Any test that reaches the web pages terminates.
WebPages& TestAppHost::webPages() { std::abort(); }

FolderChooser& TestAppHost::folderChooser() {
  if (!chooser) std::abort();
  return *chooser;
}

Clock& TestAppHost::clock() { return Clock::process(); }

RunWindowsWorld::RunWindowsWorld() {
  login.setLoginId("user@example.jp");
  login.setSessionId("SESSION");
  backups.setLoginData(&login);
  backups.setBackupHistoryList(&backupHistory);
  restores.setLoginData(&login);
  restores.setRestoreHistoryList(&restoreHistory);
  // Creates `root` on disk because the records use it as a backup source and a restore target.
  std::filesystem::create_directories(root);
}

RunWindowsWorld::~RunWindowsWorld() = default;

namespace {
HistoryData record(char status, char errorStatus, const std::string& startAt,
                   const std::string& endAt) {
  HistoryData h;
  h.setStartAt(startAt);
  h.setEndAt(endAt);
  h.setStatus(status);
  h.setErrorStatus(errorStatus);
  h.setExecMode('2');
  return h;
}
}  // namespace

HistoryData* RunWindowsWorld::addBackupRecord(const std::string& id, char status, char errorStatus,
                                              const std::string& startAt,
                                              const std::string& endAt) {
  HistoryData h = record(status, errorStatus, startAt, endAt);
  h.setClientAutobackupId(id);
  h.setFromFolder(root);
  h.setFromFileId("20250101000000");
  h.setToFileId("TO");
  // The record is inserted at the head, so index 0 of `backupList` reads back this record.
  backupHistory.update([&](HistoryList& l) { l.addHistoryData(h, HistoryList::kAtHead); });
  return backupList.getHistoryData(0);
}

HistoryData* RunWindowsWorld::addRestoreRecord(const std::string& id, char status, char errorStatus,
                                               const std::string& startAt,
                                               const std::string& endAt) {
  HistoryData h = record(status, errorStatus, startAt, endAt);
  h.setClientRestoreId(id);
  h.setFromFolder("/自動バックアップ/photos");
  h.setFromFileId("SRC");
  h.setFromFolderFlg('1');
  h.setToFolder(root);
  h.setTargetDate("20261130120000");
  restoreHistory.update([&](HistoryList& l) { l.addHistoryData(h, HistoryList::kAtHead); });
  return restoreList.getHistoryData(0);
}

void screenshot(QWidget& widget, const QString& name) {
  const char* dir = std::getenv("TESSARA_SCREENSHOTS");
  // An unset or empty variable falls back to a relative "screenshots" folder.
  const QString folder = dir && *dir ? QString::fromLocal8Bit(dir) : QStringLiteral("screenshots");
  QDir().mkpath(folder);
  // Activating the layout settles child geometry before the grab.
  if (widget.layout()) widget.layout()->activate();
  QCoreApplication::processEvents();  // widgets shown by their layouts appear on a later turn
  widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace ui_test
