#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AppHost;
class LoginData;
class ORBUploadInputWindowController;
class WidgetSettings;

// Drop-to-upload in the shell: a drop (or paths from the command line or a later start) is
// checked whole, then either the upload input window opens (upload setting '1') or the upload
// job starts at once. One upload at a time; a drop during an upload is ignored. The
// controller owns it, binds it to the account's records after login, routes the upload input
// window (form id 7) and reports its closing here. Main thread only.
class UploadFlow {
 public:
  // Opens the upload input window through the controller's routing (openForm: 7).
  using OpenInputForm = std::function<void()>;
  // Told when an upload starts and ends (icons, the tray's tooltip).
  using UploadingChanged = std::function<void(bool uploading)>;

  UploadFlow(AppHost& host, OpenInputForm openInputForm);

  void bind(LoginData* login, WidgetSettings* widgetSettings);
  void setUploadingChanged(UploadingChanged changed) { changed_ = std::move(changed); }

  // `application:openFiles:`. Absolute paths, in the order given.
  void application_openFiles(const std::vector<std::string>& paths);
  // The upload input window has closed with `formId`; its tag text is kept for the next drop.
  void closedUploadInputForm(ORBUploadInputWindowController& window, int formId);
  // Starts the upload job unless one runs (after a session check).
  void asyncUpload();
  // Logout: a running upload stops before its next path.
  void afterLogout();

  bool isUploading() const { return m_bUploadFlg.load(); }
  // The tag text last entered (`m_sTag`), for the next upload input window.
  const std::string& tag() const { return m_sTag; }
  const std::vector<std::string>& pathList() const { return m_pa_sPathList; }

 private:
  void accept(const std::vector<std::string>& paths);
  void bwUpload_RunWorkerCompleted(int errorCode, const std::string& filledDestination);

  AppHost& host_;
  OpenInputForm openInputForm_;
  UploadingChanged changed_;
  LoginData* login_ = nullptr;
  WidgetSettings* widgetSettings_ = nullptr;
  std::vector<std::string> m_pa_sPathList;
  std::string m_sTag;
  std::atomic<bool> m_bUploadFlg{false};
  std::atomic<bool> m_bUploadIsBusy{false};
  std::shared_ptr<std::atomic<bool>> m_bUploadCancellationPending;
};
