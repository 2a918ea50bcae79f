/*
 * Builds one non-blocking QMessageBox per alert, picks the icon from the alert kind and adds a
 * button for each text. When the box finishes, the callback gets the chosen button's index. The
 * presenter tracks only the most recent box; its destructor disconnects and deletes that box.
 */
#include "app/MessageBoxPresenter.h"

#include <QAbstractButton>
#include <QPushButton>
#include <vector>

MessageBoxPresenter::~MessageBoxPresenter() {
  if (box_) {
    // Disconnecting first cuts every connection from this box, the callback's included, before it
    // is deleted.
    box_->disconnect();
    delete box_.data();
  }
}

void MessageBoxPresenter::present(const AlertRequest& request,
                                  std::function<void(int chosen)> chosen) {
  using Kind = AlertRequest::Kind;
  auto* box = new QMessageBox();
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(QString::fromStdString(request.title));
  box->setText(QString::fromStdString(request.text));
  switch (request.kind) {
    case Kind::Error:
      box->setIcon(QMessageBox::Critical);
      break;
    case Kind::Info:
      box->setIcon(QMessageBox::Information);
      break;
    case Kind::Confirm:
      box->setIcon(QMessageBox::Question);
      break;
    default:
      box->setIcon(QMessageBox::Warning);
      break;
  }
  std::vector<QPushButton*> buttons;
  for (const std::string& text : request.buttons) {
    // A button with exactly this text gets NoRole and becomes the escape button; when there is
    // only one button, that button becomes the escape button.
    const bool no = text == "いいえ";
    buttons.push_back(box->addButton(QString::fromStdString(text),
                                     no ? QMessageBox::NoRole : QMessageBox::AcceptRole));
    if (no || request.buttons.size() == 1) box->setEscapeButton(buttons.back());
  }
  if (!buttons.empty()) box->setDefaultButton(buttons.front());
  box->setWindowModality(Qt::ApplicationModal);
  QObject::connect(box, &QMessageBox::finished, box, [box, buttons, chosen = std::move(chosen)] {
    // Closed from the title bar with two buttons whose second is the escape button: clicked is
    // null, so the second loop sets index to 1.
    int index = 0;  // closed by the window manager: the escape button's answer below
    QAbstractButton* clicked = box->clickedButton();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      // Comparing pointers with the buttons added above yields the index in request.buttons order.
      if (buttons[i] == clicked) index = static_cast<int>(i);
    }
    if (!clicked) {
      for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i] == box->escapeButton()) index = static_cast<int>(i);
      }
    }
    chosen(index);
  });
  box_ = box;
  box->show();
  box->raise();
  box->activateWindow();
}
