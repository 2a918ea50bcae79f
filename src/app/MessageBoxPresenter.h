#pragma once
#include <QMessageBox>
#include <QPointer>

#include "app/AlertPresenter.h"

// Presents alerts as application-modal message boxes that do not block the caller (no nested
// event loop): the answer comes from the box's finished signal. A box still open when the
// presenter goes is closed without an answer. Main thread only.
class MessageBoxPresenter : public AlertPresenter {
 public:
  MessageBoxPresenter() = default;
  ~MessageBoxPresenter() override;
  void present(const AlertRequest& request, std::function<void(int chosen)> chosen) override;

 private:
  QPointer<QMessageBox> box_;
};
