#pragma once
// What the shell's Qt tests share: scripted alerts, plain windows for the routing, and a
// controller over fakes in a fresh data directory.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <map>
#include <memory>

#include "app/AlertQueue.h"
#include "app/ORBAppDelegate.h"
#include "app/QtMainThread.h"
#include "platform/Clock.h"
#include "platform/Timeouts.h"
#include "records/ClientData.h"
#include "settings/BackupSettings.h"
#include "settings/ConnectSettings.h"
#include "settings/LoginSettings.h"
#include "support/FakeAccountService.h"
#include "support/LibsFakes.h"
#include "ui/FolderChooser.h"
#include "ui/ORBExWindowController.h"
#include "ui/WebPages.h"

// Answers alerts from a script; without an answer scripted, the alert stays open until the
// test answers it.
class ScriptedPresenter : public AlertPresenter {
 public:
  std::vector<AlertRequest> shown;
  std::deque<std::string> script;  // button texts to choose, in order

  void present(const AlertRequest& request, std::function<void(int)> chosen) override {
    shown.push_back(request);
    pending_ = std::move(chosen);
    if (!script.empty()) {
      const std::string text = script.front();
      script.pop_front();
      QTimer::singleShot(0, [this, text] { choose(text); });
    }
  }
  bool open() const { return static_cast<bool>(pending_); }
  // Chooses the button with `text` on the alert that is open.
  void choose(const std::string& text) {
    if (!pending_ || shown.empty()) return;
    const auto& buttons = shown.back().buttons;
    int index = 0;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      if (buttons[i] == text) index = static_cast<int>(i);
    }
    auto chosen = std::move(pending_);
    pending_ = nullptr;
    chosen(index);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& r : shown) out.push_back(r.text);
    return out;
  }

 private:
  std::function<void(int)> pending_;
};

// Plain windows of every kind; the top window is an ORBExWindowController.
class FakeWindowFactory : public WindowFactory {
 public:
  std::map<WindowKind, int> created;
  ORBWindowController* create(WindowKind kind, AppHost& host) override {
    ++created[kind];
    ORBWindowController* w =
        kind == WindowKind::Top ? new ORBExWindowController(host) : new ORBWindowController(host);
    w->resize(200, 100);
    return w;
  }
};

class FakeWebPages : public WebPages {
 public:
  std::vector<WebPage> opened;
  void open(WebPage page) override { opened.push_back(page); }
  std::vector<std::string> openedFiles;
  void openFile(const std::string& path) override { openedFiles.push_back(path); }
};

class FakeFolderChooser : public FolderChooser {
 public:
  void chooseFolder(QWidget*, std::function<void(const std::string&)>) override {}
};

// A controller over fakes, working in a fresh directory (also the working directory).
class AppFixture {
 public:
  explicit AppFixture(AccountService* service = nullptr)
      : previous_(QDir::currentPath()), presenter(new ScriptedPresenter) {
    QDir::setCurrent(dir.path());
    // The autostart entry the controller writes or refreshes stays inside the fixture.
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    alerts = std::make_unique<AlertQueue>(std::unique_ptr<AlertPresenter>(presenter));
    ORBAppDelegate::Environment env;
    env.dataDir = dir.path().toStdString();
    env.mainThread = &mainThread;
    env.alerts = alerts.get();
    env.services = {service ? service : &account, &runs, &connect, &client};
    env.windows = &windows;
    env.webPages = &web;
    env.folderChooser = &chooser;
    env.clock = &clock;
    env.sleeper = &sleeper;
    env.trayGrace = std::chrono::milliseconds(0);
    app = std::make_unique<ORBAppDelegate>(std::move(env));
  }
  ~AppFixture() {
    app->shutdown(std::chrono::milliseconds(5000));
    app.reset();
    QDir::setCurrent(previous_);
  }

  // Runs the event loop until the jobs have ended and nothing more is queued.
  void settle() {
    for (int quiet = 0; quiet < 3;) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      quiet = app->runningJobs() == 0 ? quiet + 1 : 0;
    }
  }

  // A session the fake service accepts, for account "acct-1", with the account loaded the way
  // a login window closing with 6 loads it.
  void signIn(bool setupCompleted) {
    if (setupCompleted) {
      BackupSettings settings("acct-1", dir.path().toStdString());
      settings.setBackupTiming('2');
      settings.setBackupTimingWeekMon(true);
      settings.save();
    }
    app->loginData().setSessionId("session-1");
    app->loginData().setAccountId("acct-1");
    app->loginData().setLoginId("demo");
    app->loginSettings()->setUsername("demo");
    app->loginSettings()->setPassword("pw");
    app->loginSettings()->save();
    app->openForm(1);
    app->window(WindowKind::Login)->closeSelf(6, false);
    settle();
  }

  QString configHome() const { return dir.path() + QStringLiteral("/config"); }

  // Every window the routing holds.
  std::vector<WindowKind> openKinds() const {
    std::vector<WindowKind> out;
    for (int k = 0; k < kWindowKindCount; ++k) {
      if (app->window(static_cast<WindowKind>(k))) out.push_back(static_cast<WindowKind>(k));
    }
    return out;
  }

  QTemporaryDir dir;
  QString previous_;
  FakeAccountService account;
  libs_test::FakeService runs;
  ConnectSettings connect{"", nullptr};
  ClientData client;
  QtMainThread mainThread;
  ScriptedPresenter* presenter;  // owned by alerts
  std::unique_ptr<AlertQueue> alerts;
  FakeWindowFactory windows;
  FakeWebPages web;
  FakeFolderChooser chooser;
  FixedClock clock{1800000000};
  RecordingSleeper sleeper;
  std::unique_ptr<ORBAppDelegate> app;
};
