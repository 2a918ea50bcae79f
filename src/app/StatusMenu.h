#pragma once
#include <QMenu>
#include <QObject>
#include <functional>

// The five commands of the status menu, in their order, built once: "アプリを表示する",
// "接続設定を表示する", "Webページを開く", "バージョン：v…" (does nothing) and "終了する". The tray
// icon shows the menu and the status window shows the same commands as buttons. Main thread.
class StatusMenu : public QObject {
  Q_OBJECT

 public:
  enum Command { ShowApp, ConnectSettings, Web, Version, Exit };
  static constexpr int kCount = 5;

  explicit StatusMenu(QObject* parent = nullptr);
  ~StatusMenu() override;

  QMenu* menu() { return menu_; }
  static QString text(Command command);

 signals:
  void triggered(StatusMenu::Command command);

 private:
  QMenu* menu_;  // owned; QMenu takes no QObject parent that is not a widget
};
