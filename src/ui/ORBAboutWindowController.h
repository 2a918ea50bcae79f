#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/VersionData.h"
#include "ui/ORBExWindowController.h"

namespace Ui {
class ORBAboutWindow;
}

// The about window, opened from the top window: the program's version, the download page, and
// the check for a newer version. Once one is offered the check button becomes the update
// button, which downloads the installer, hands it to the desktop's opener and ends the program;
// work that the end would interrupt (backup, restore, upload) is named first and may stop it.
// Both jobs check the session first and close the window with form id 5 when it has ended.
// "トップ" closes it with form id 6. Main thread only.
class ORBAboutWindowController : public ORBExWindowController {
  Q_OBJECT

 public:
  // What the window says when no newer version is offered.
  static constexpr const char* kUpToDate =
      "現在お使いのバックアップツールは最新です。\n"
      "アップデートしていただく必要はございません。(MIPCH001)";
  static constexpr int kUpdateButtonWidth = 162;
  static constexpr int kUpdateButtonHeight = 39;

  explicit ORBAboutWindowController(AppHost& host, QWidget* parent = nullptr);
  ~ORBAboutWindowController() override;

  bool needsUpdate() const { return m_bNeedUpdate; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void btnCheckVersion_Click();
  void asyncVersion();
  void bwVersion_RunWorkerCompleted(int rc, const VersionData& offered);
  void asyncUpdate();
  void bwUpdate_RunWorkerCompleted(int rc, const std::string& installer);
  // Runs `start` once the session is known to be valid; closes with 5 otherwise.
  void afterCheckLogin(std::function<void()> start);
  void showUpdateButton();
  // Asks 9013 / 9014 / 9016 in turn (default "いいえ"); `go` runs when every answer is yes.
  void confirmQuit(std::vector<int> codes, std::function<void()> go);

  std::unique_ptr<Ui::ORBAboutWindow> ui_;
  VersionData m_cVersionData;
  bool m_bNeedUpdate = false;

  // Shared with the workers, which may outlive the window.
  std::shared_ptr<std::atomic<bool>> m_bVersionCancellationPending;
  std::atomic<bool> m_bVersionIsBusy{false};
  std::atomic<int> m_iVersionErrorCode{0};
  std::shared_ptr<std::atomic<bool>> m_bUpdateCancellationPending;
  std::atomic<bool> m_bUpdateIsBusy{false};
  std::atomic<int> m_iUpdateErrorCode{0};
};
