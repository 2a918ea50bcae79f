#pragma once
#include <atomic>
#include <memory>

#include "ui/ORBWindowController.h"

namespace Ui {
class ORBLoginWindow;
}

// The sign-in window (form id 1). Signs in by itself once when it opens with a saved login id
// and password. On success it closes with form id 6 and close-parent set, after it has filled
// the shared LoginData and saved the login settings. Main thread only.
class ORBLoginWindowController : public ORBWindowController {
  Q_OBJECT

 public:
  explicit ORBLoginWindowController(AppHost& host, QWidget* parent = nullptr);
  ~ORBLoginWindowController() override;

  void showSelf() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void updateNextEnabled();
  void login();
  void asyncLogin();
  void bwLogin_RunWorkerCompleted(int rc);
  void openConnectionSettings();

  std::unique_ptr<Ui::ORBLoginWindow> ui_;
  bool autoLoginTried_ = false;
  // Shared with the worker, which may outlive the window.
  std::shared_ptr<std::atomic<bool>> m_bLoginCancellationPending;
  std::atomic<bool> m_bLoginIsBusy{false};
  std::atomic<int> m_iLoginErrorCode{0};
};
