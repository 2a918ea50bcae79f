#pragma once
#include <QApplication>
#include <QInputMethodEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "support/FakeAccountService.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/FolderChooser.h"
#include "ui/WebPages.h"

// Alerts that record what they showed ("error:8011", "info:<text>", "warning:<text>",
// "confirm-warning:<text>", "confirm-warning-no:<text>", "confirm:<text>") and answer
// confirmations from a script (yes when the script is empty).
class FakeAlerts : public Alerts {
 public:
  std::vector<std::string> shown;
  std::deque<bool> answers;

  void displayError(int code) override {
    if (code != 0) shown.push_back("error:" + std::to_string(code));
  }
  void displayInfo(const std::string& text) override { shown.push_back("info:" + text); }
  void displayWarning(const std::string& text) override { shown.push_back("warning:" + text); }
  void displayWarningConfirm(const std::string& text, Answer answer) override {
    ask("confirm-warning:" + text, std::move(answer));
  }
  void displayWarningConfirmDefaultNo(const std::string& text, Answer answer) override {
    ask("confirm-warning-no:" + text, std::move(answer));
  }
  void displayConfirm(const std::string& text, Answer answer) override {
    ask("confirm:" + text, std::move(answer));
  }

 private:
  void ask(std::string line, Answer answer) {
    shown.push_back(std::move(line));
    bool yes = true;
    if (!answers.empty()) {
      yes = answers.front();
      answers.pop_front();
    }
    answer(yes);
  }
};

class FakeWebPages : public WebPages {
 public:
  std::vector<WebPage> opened;
  void open(WebPage page) override { opened.push_back(page); }
  std::vector<std::string> openedFiles;
  void openFile(const std::string& path) override { openedFiles.push_back(path); }
};

// Answers each chooser with the next scripted path; nullopt (or an empty script) cancels.
class FakeFolderChooser : public FolderChooser {
 public:
  std::deque<std::optional<std::string>> answers;
  int asked = 0;
  QPointer<QWidget> lastParent;

  void chooseFolder(QWidget* parent, std::function<void(const std::string& path)> chosen) override {
    ++asked;
    lastParent = parent;
    if (answers.empty()) return;
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    if (answer) chosen(*answer);
  }
};

// The shell as the windows see it. Jobs wait in a queue until finishJobs() runs them on the
// calling thread (so a test can look at the window while the job "runs"), or run at once when
// jobsAtOnce is set. Everything is recorded for the test to check.
class FakeAppHost : public AppHost {
 public:
  FakeAlerts fakeAlerts;
  FakeAccountService fakeService;
  FakeWebPages fakeWebPages;
  FakeFolderChooser fakeChooser;
  FixedClock fakeClock{1765584000};  // 2025-12-13 00:00 UTC
  QTemporaryDir dir;
  std::string dirPath = dir.path().toStdString();

  bool jobsAtOnce = false;
  bool sessionValid = true;
  bool backuping = false;
  bool restoring = false;
  bool uploading = false;
  bool logoutConfirmed = true;
  int logoutsRun = 0;
  int loginFormsReopened = 0;
  int exits = 0;
  int transmittingIcons = 0;
  int normalIcons = 0;
  std::vector<std::vector<std::string>> openedFiles;

  void runJob(std::function<void()> work, std::function<void()> done) override {
    if (jobsAtOnce) {
      work();
      done();
      return;
    }
    jobs_.push_back({std::move(work), std::move(done)});
  }
  // Runs the waiting jobs in order, and those they queue; the number run.
  int finishJobs() {
    int ran = 0;
    while (!jobs_.empty()) {
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      job.work();
      job.done();
      ++ran;
    }
    return ran;
  }
  std::size_t pendingJobs() const { return jobs_.size(); }

  void checkLoginAsync(std::function<void(bool valid)> done) override {
    const bool valid = sessionValid;
    runJob([] {}, [done = std::move(done), valid] { done(valid); });
  }
  bool isBackuping() override { return backuping; }
  bool isRestoring() override { return restoring; }
  bool isUploading() override { return uploading; }
  void openLoginFormNotReLogin() override { ++loginFormsReopened; }
  void confirmLogout(std::function<void(bool confirmed)> answer) override {
    answer(logoutConfirmed);
  }
  void runLogout(std::function<void()> done) override {
    runJob([this] { ++logoutsRun; }, std::move(done));
  }
  void dispTransmittingIcon() override { ++transmittingIcons; }
  void dispNormalIcon() override { ++normalIcons; }
  void exitApplication() override { ++exits; }
  void openFiles(const std::vector<std::string>& paths) override { openedFiles.push_back(paths); }

  Alerts& alerts() override { return fakeAlerts; }
  AccountService& service() override { return fakeService; }
  WebPages& webPages() override { return fakeWebPages; }
  FolderChooser& folderChooser() override { return fakeChooser; }
  Clock& clock() override { return fakeClock; }
  const std::string& dataDir() override { return dirPath; }

 private:
  struct Job {
    std::function<void()> work;
    std::function<void()> done;
  };
  std::deque<Job> jobs_;
};

namespace ui_test {

// Types `text` as an input method commits it (QTest::keyClicks cannot type Japanese).
inline void typeText(QWidget* widget, const QString& text) {
  widget->setFocus();
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(widget, &event);
}

template <typename T>
T* child(QWidget* window, const char* name) {
  return window->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace ui_test
