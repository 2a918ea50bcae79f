#pragma once
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/ORBExWindowController.h"

class ORBBackupState2WindowController;
class QPushButton;

namespace Ui {
class ORBBackupSettingsWindow;
}

// The backup settings window (form id 1), opened from the top window: the automatic-backup and
// hidden-file switches, the timing, the destination (its path loaded from the service as a
// job), and one row per backup folder with its state, run now / interrupt and remove. No
// change passes while a backup of a configured folder runs (8005; 8004 for run now and
// remove). The timing, destination and add-folder steps open as children; their end reloads
// this window. Section buttons close it with form id 6, 2, 3 or 4. Main thread only.
class ORBBackupSettingsWindowController : public ORBExWindowController {
  Q_OBJECT

 public:
  static constexpr int kRefreshMs = 5000;
  static constexpr int kRowHeight = 44;
  static constexpr int kVisibleRows = 6;

  explicit ORBBackupSettingsWindowController(AppHost& host, QWidget* parent = nullptr);
  ~ORBBackupSettingsWindowController() override;

  void showSelf() override;

  // The 5-second refresh of the rows' run state (tests call it directly).
  void tmrRefresh_Tick();
  // The manual run of folder `index`: 0 or a code, which the caller shows.
  int backup(int index);
  // A run started here has ended.
  void completedBackup(ORBBackupState2WindowController& run);

  // What is drawn (tests and screenshots).
  int rowCount() const { return static_cast<int>(rows_.size()); }
  QWidget* row(int index) const;
  bool toFolderLoaded() const { return toFolderLoaded_; }
  bool refreshing() const { return timer_.isActive(); }

 protected:
  bool keepsOpenAfterChild(int formId) const override { return formId == 1; }
  void childClosed(ORBWindowController& child) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void dispScreen();
  void buildRows();
  void showRow(int index, bool running);
  void showAutoBackup(bool on);
  void showHideFile(bool on);

  void changeAutoBackup();
  void changeHideFile();
  void changeTiming();
  void changeToFolder();
  void addFolder();
  void execClicked(int index);
  void removeClicked(int index);
  // Saves the settings as a job (with the next due time) under the processing screen; `done`
  // gets the result on the main thread while the window is open.
  void saveSettings(std::function<void(int rc)> done);
  // Saves without the processing screen; a failure is shown.
  void saveSettingsQuietly();
  bool backupRunning() const { return isConfiguredBackupRunning(); }
  char folderAnswer(int index) const;

  // The destination's path on the service, after the session check.
  void asyncLoadToFolder();
  void bwLoadToFolder_RunWorkerCompleted(int rc, const std::string& path);

  std::unique_ptr<Ui::ORBBackupSettingsWindow> ui_;
  std::vector<QWidget*> rows_;
  QTimer timer_;
  bool displayed_ = false;
  bool toFolderLoaded_ = false;
  std::atomic<bool> m_bLoadToFolderIsBusy{false};
  // Shared with the worker, which may outlive the window.
  std::shared_ptr<std::atomic<bool>> m_bLoadToFolderCancellationPending;
  std::atomic<int> m_iLoadToFolderErrorCode{0};
};
