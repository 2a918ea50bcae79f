#pragma once
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class AppHost;
class BackupSettings;
class ClientData;
class ConnectSettings;
class LoginData;
class LoginSettings;
class NoticeSettings;
class QLabel;
class SharedHistoryList;
class WidgetSettings;

// A top-level window of the program. The opener hands it the shared records (never owned by
// the window) before showSelf, and learns of its closing through the closing report, which
// carries the follow-up form id the window asked for. The window deletes itself after its
// report has run. Main thread only.
class ORBWindowController : public QWidget {
  Q_OBJECT

 public:
  using ClosedHandler = std::function<void(ORBWindowController& closed)>;

  explicit ORBWindowController(AppHost& host, QWidget* parent = nullptr);
  ~ORBWindowController() override;

  // Runs once, on the main thread, when the window has closed (by closeSelf, the window
  // manager or its opener).
  void setClosedEvent(ClosedHandler handler);

  // Where the window is shown; positions are neither stored nor applied on Wayland.
  void setLocation(QPoint location);
  // The window's origin now; (0, 0) once it has closed.
  QPoint getLocation() const;

  virtual void showSelf();
  // Brings the window to the front; a hidden window passes this on to the child it shows.
  virtual void activateSelf();
  // Closes without changing the follow-up form id.
  void closeSelf();
  // Records the follow-up (a negative id leaves it unchanged) and whether the opener should
  // close too, hides at once and closes on the next pass of the event loop.
  void closeSelf(int openFormId, bool closeParent);
  int getOpenFormId() const { return openFormId_; }
  bool getCloseParent() const { return closeParent_; }
  bool isClosing() const { return closing_; }

  void setLoginData(LoginData* v) { loginData_ = v; }
  void setLoginSettings(LoginSettings* v) { loginSettings_ = v; }
  void setBackupSettings(BackupSettings* v) { backupSettings_ = v; }
  void setWidgetSettings(WidgetSettings* v) { widgetSettings_ = v; }
  void setNoticeSettings(NoticeSettings* v) { noticeSettings_ = v; }
  void setConnectSettings(ConnectSettings* v) { connectSettings_ = v; }
  void setClientData(ClientData* v) { clientData_ = v; }
  void setBackupHistoryList(SharedHistoryList* v) { backupHistory_ = v; }
  void setRestoreHistoryList(SharedHistoryList* v) { restoreHistory_ = v; }

  void exitApplication();

 protected:
  // Opens `child` as a step of this window: at this window's origin, with this window hidden.
  // When the child closes, this window moves to where the child was and either closes too
  // (the child asked its parent to close: same form id, close-parent passed on) or shows
  // again. The child gets this window's records.
  void openChild(ORBWindowController* child);
  ORBWindowController* child() const { return child_; }
  // Called after a child has closed and this window is shown again.
  virtual void childClosed(ORBWindowController& child) { (void)child; }
  // Whether this window, closing because its child asked, asks its own opener to close too.
  // The first window of a chain of steps answers no: its opener routes the form id.
  virtual bool passesCloseUp() const { return true; }
  // Whether a child that asks this window to close too with `formId` only ends its own step:
  // this window then shows again (childClosed follows) instead of closing.
  virtual bool keepsOpenAfterChild(int formId) const {
    (void)formId;
    return false;
  }
  virtual void passRecordsTo(ORBWindowController& other) const;

  // Runs `work` on a worker (it must not touch widgets or the window), then `done` with its
  // result on the main thread, only while this window still exists and has not closed.
  void runWindowJob(std::function<int()> work, std::function<void(int rc)> done);

  // A screen over the controls with `text` ("ログイン中", "ログアウト中", "処理中") while a
  // service call runs; the controls below are disabled meanwhile (no click, no Tab reaches
  // them) and get their own enabled state back afterwards.
  void showProcessing(const QString& text);
  void hideProcessing();
  bool isProcessing() const;

  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  AppHost& host_;
  LoginData* loginData_ = nullptr;
  LoginSettings* loginSettings_ = nullptr;
  BackupSettings* backupSettings_ = nullptr;
  WidgetSettings* widgetSettings_ = nullptr;
  NoticeSettings* noticeSettings_ = nullptr;
  ConnectSettings* connectSettings_ = nullptr;
  ClientData* clientData_ = nullptr;
  SharedHistoryList* backupHistory_ = nullptr;
  SharedHistoryList* restoreHistory_ = nullptr;

 private:
  void reportClosed();

  ClosedHandler closed_;
  QPoint location_;
  int openFormId_ = 0;
  bool closeParent_ = false;
  bool closing_ = false;
  bool reported_ = false;
  QPointer<ORBWindowController> child_;
  QPointer<QLabel> processing_;
  QList<QPointer<QWidget>> disabledByProcessing_;
};
