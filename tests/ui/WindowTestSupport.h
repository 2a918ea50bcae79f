#pragma once
#include <QDir>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <memory>

#include "records/LoginData.h"
#include "settings/BackupSettings.h"
#include "settings/ConnectSettings.h"
#include "settings/LoginSettings.h"
#include "ui/FakeAppHost.h"
#include "ui/ORBWindowController.h"

namespace ui_test {

// The shared records a window is handed, kept in the host's data directory, which is also the
// working directory (the login settings and the log live there).
struct Records {
  explicit Records(FakeAppHost& host) : backup("acct-1", host.dirPath), connect(host.dirPath) {
    QDir::setCurrent(QString::fromStdString(host.dirPath));
    login.setSessionId("session-1");
    login.setAccountId("acct-1");
    login.setLoginId("demo");
  }
  void handTo(ORBWindowController& window) {
    window.setLoginData(&login);
    window.setLoginSettings(&loginSettings);
    window.setBackupSettings(&backup);
    window.setConnectSettings(&connect);
  }

  LoginData login;
  LoginSettings loginSettings;
  BackupSettings backup;
  ConnectSettings connect;
};

// What the closing report said.
struct Closing {
  bool closed = false;
  int formId = -1;
  bool closeParent = false;

  void watch(ORBWindowController& window) {
    window.setClosedEvent([this](ORBWindowController& w) {
      closed = true;
      formId = w.getOpenFormId();
      closeParent = w.getCloseParent();
    });
  }
};

// Object names of the controls Tab reaches, in order, starting at `first`.
inline QStringList tabOrder(QWidget* first) {
  QStringList names;
  QWidget* w = first;
  do {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible())
      names << w->objectName();
    w = w->nextInFocusChain();
  } while (w && w != first);
  return names;
}

// Clicks a radio button or check box on its indicator (a click beside its text does nothing).
inline void clickIndicator(QWidget* button) {
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

inline bool processingShown(QWidget* window, const QString& text) {
  auto* label = window->findChild<QLabel*>(QStringLiteral("lblProcessing"));
  return label && label->isVisible() && label->text() == text;
}

}  // namespace ui_test
