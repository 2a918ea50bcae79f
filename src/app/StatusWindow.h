#pragma once
#include <QStringList>
#include <QWidget>
#include <functional>

class StatusMenu;

// The program's window where there is no tray: the status menu's five commands as buttons, and
// the drop target for files and folders to upload. Closing it only minimises it; the program
// ends through "終了する". Main thread only.
class StatusWindow : public QWidget {
  Q_OBJECT

 public:
  explicit StatusWindow(StatusMenu& menu, QWidget* parent = nullptr);

  // Told with the local paths of a drop that holds only local files and folders.
  void setDroppedEvent(std::function<void(const QStringList&)> dropped) {
    dropped_ = std::move(dropped);
  }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  std::function<void(const QStringList&)> dropped_;
};
