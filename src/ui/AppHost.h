#pragma once
#include <functional>
#include <string>
#include <vector>

class AccountService;
class Alerts;
class Clock;
class FolderChooser;
class WebPages;

// What a window may ask of the application shell (ORBAppDelegate implements it; tests give a
// fake). The shell outlives every window. Main thread only, except where said.
class AppHost {
 public:
  virtual ~AppHost() = default;

  // Runs `work` on a worker thread, then `done` on the main thread. `done` is dropped when the
  // program is shutting down; it must not assume its window still exists (hold a QPointer).
  // `work` must not touch widgets.
  virtual void runJob(std::function<void()> work, std::function<void()> done) = 0;

  // The session check with a sign-in again on 9997, as a job; `done` gets whether the session
  // is valid, on the main thread.
  virtual void checkLoginAsync(std::function<void(bool valid)> done) = 0;

  virtual bool isBackuping() = 0;
  virtual bool isRestoring() = 0;
  virtual bool isUploading() = 0;
  virtual void openLoginFormNotReLogin() = 0;

  // Logout from the top window, in two steps so that the window can show "ログアウト中"
  // between them. confirmLogout asks 9008 / 9009 / 9015 for the work that runs (default
  // "いいえ"; any "いいえ" answers no), or "ログアウトしますか？" when nothing runs.
  virtual void confirmLogout(std::function<void(bool confirmed)> answer) = 0;
  // On a worker: cancels the running backups and restores, logs out of the service (result
  // ignored) and clears the session; `done` runs on the main thread afterwards. The window
  // then closes with form id 5.
  virtual void runLogout(std::function<void()> done) = 0;
  virtual void dispTransmittingIcon() = 0;
  virtual void dispNormalIcon() = 0;
  // Ends the program at once (running work is not cancelled first).
  virtual void exitApplication() = 0;
  // Local files and folders dropped on a window: the same as opening them with the program
  // (the drop-to-upload checks, then the upload window or the upload at once).
  virtual void openFiles(const std::vector<std::string>& paths) = 0;

  virtual Alerts& alerts() = 0;
  // The service operations; callable from worker threads.
  virtual AccountService& service() = 0;
  virtual WebPages& webPages() = 0;
  virtual FolderChooser& folderChooser() = 0;
  // Wall-clock time for dates the windows stamp (tests set it).
  virtual Clock& clock() = 0;
  // The data directory (absolute), which is also the working directory.
  virtual const std::string& dataDir() = 0;
};
