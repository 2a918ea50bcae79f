/*
 * Builds the menu once, with one action per Command in enum order, and each action re-emits
 * triggered with its own command. text() gives the labels, and the version label adds
 * AppVersion::kText.
 */
#include "app/StatusMenu.h"

#include "foundation/AppVersion.h"

StatusMenu::StatusMenu(QObject* parent) : QObject(parent), menu_(new QMenu()) {
  menu_->setTitle(QString());
  // Relies on the Command values running 0 to 4, so that kCount covers each of them.
  for (int i = 0; i < kCount; ++i) {
    const auto command = static_cast<Command>(i);
    QAction* action = menu_->addAction(text(command));
    connect(action, &QAction::triggered, this, [this, command] { emit triggered(command); });
  }
}

StatusMenu::~StatusMenu() { delete menu_; }

QString StatusMenu::text(Command command) {
  switch (command) {
    case ShowApp:
      return QStringLiteral("アプリを表示する");
    case ConnectSettings:
      return QStringLiteral("接続設定を表示する");
    case Web:
      return QStringLiteral("Webページを開く");
    case Version:
      return QStringLiteral("バージョン：v") + QString::fromUtf8(AppVersion::kText);
    case Exit:
      return QStringLiteral("終了する");
  }
  return {};
}
