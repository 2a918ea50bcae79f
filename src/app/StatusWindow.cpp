/*
 * Builds the window used where there is no tray: a drop hint, then one button for each status menu
 * command. Each button re-emits the menu's triggered signal, so a click takes the same path as a
 * menu choice. Closing the window only minimises it. Drags are accepted only when every entry is a
 * local path, and a drop hands that path list to dropped_.
 */
#include "app/StatusWindow.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/StatusMenu.h"
#include "ui/UriListDrop.h"

namespace {
// This array is indexed by the integer that the loop casts to StatusMenu::Command. Its order must
// therefore follow the command order, and each entry becomes a button's object name.
const char* const kButtonNames[StatusMenu::kCount] = {"btnShowApp", "btnConnectSettings", "btnWeb",
                                                      "btnVersion", "btnExit"};
}  // namespace

StatusWindow::StatusWindow(StatusMenu& menu, QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("ORBStatusWindow"));
  setWindowTitle(QStringLiteral("tessara"));
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  auto* hint = new QLabel(
      QStringLiteral("ここにファイルやフォルダをドロップするとアップロードします"), this);
  hint->setObjectName(QStringLiteral("lblDropHint"));
  hint->setWordWrap(true);
  layout->addWidget(hint);
  for (int i = 0; i < StatusMenu::kCount; ++i) {
    const auto command = static_cast<StatusMenu::Command>(i);
    auto* button = new QPushButton(StatusMenu::text(command), this);
    button->setObjectName(QString::fromLatin1(kButtonNames[i]));
    if (command == StatusMenu::Version) button->setFlat(true);
    // The menu is both captured and used as the connection's context object, so the connection
    // goes away when the menu is destroyed.
    connect(button, &QPushButton::clicked, &menu,
            [&menu, command] { emit menu.triggered(command); });
    layout->addWidget(button);
  }
}

void StatusWindow::closeEvent(QCloseEvent* event) {
  // The program stays reachable: only "終了する" ends it.
  event->ignore();
  // Ignoring the event keeps the window from closing; it is minimised instead.
  showMinimized();
}

namespace {
// A drop is taken only when every entry is a local file or folder.
QStringList droppedPaths(const QMimeData* data) {
  QStringList out;
  const auto paths = UriListDrop::localPaths(data);
  // When localPaths yields no value, the result is an empty list, and both handlers treat that as
  // a refusal.
  if (!paths) return out;
  for (const std::string& p : *paths) out << QString::fromStdString(p);
  return out;
}
}  // namespace

void StatusWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Leaving the event unaccepted refuses the drag. The same helper as dropEvent decides, so a drag
  // that is accepted here is also taken on drop.
  if (!droppedPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void StatusWindow::dropEvent(QDropEvent* event) {
  const QStringList paths = droppedPaths(event->mimeData());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  // With no handler set, the drop is still accepted but does nothing.
  if (dropped_) dropped_(paths);
}
