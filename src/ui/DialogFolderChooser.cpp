/*
 * Opens a folder-only file dialog without blocking and reports the chosen folder through a
 * callback.
 */
#include "ui/DialogFolderChooser.h"

#include <QDir>
#include <QFileDialog>

void DialogFolderChooser::chooseFolder(QWidget* parent,
                                       std::function<void(const std::string& path)> chosen) {
  // A child of its window, so it goes when the window goes; deleted once closed.
  auto* dialog = new QFileDialog(parent, QStringLiteral("フォルダを選択"), QDir::homePath());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setWindowModality(Qt::WindowModal);
  // The connection uses the dialog as its context, so the callback cannot fire after the dialog is
  // gone; an empty selection is ignored and cleanPath trims trailing separators.
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [chosen = std::move(chosen)](const QString& path) {
                     if (!path.isEmpty()) chosen(QDir::cleanPath(path).toStdString());
                   });
  dialog->open();
}
