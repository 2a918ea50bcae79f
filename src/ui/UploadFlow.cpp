/*
 * Takes dropped paths through a session check and a whole-drop check, then either opens the upload
 * input window or starts the upload at once, depending on the widget settings. The upload runs as
 * a job on copies of the session id, destination, paths and tags, with a fresh cancellation flag
 * that logout can set. The busy and uploading flags and the icon change bracket it from start to
 * completion.
 */
#include "ui/UploadFlow.h"

#include <QDir>

#include "engine/UploadJob.h"
#include "records/LoginData.h"
#include "records/TagText.h"
#include "settings/UploadDropCheck.h"
#include "settings/WidgetSettings.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/ORBUploadInputWindowController.h"

namespace {
// The form id with which the upload input window closes when the session has ended.
constexpr int kLoggedOut = 5;
}  // namespace

UploadFlow::UploadFlow(AppHost& host, OpenInputForm openInputForm)
    : host_(host),
      openInputForm_(std::move(openInputForm)),
      m_bUploadCancellationPending(std::make_shared<std::atomic<bool>>(false)) {}

void UploadFlow::bind(LoginData* login, WidgetSettings* widgetSettings) {
  login_ = login;
  widgetSettings_ = widgetSettings;
}

void UploadFlow::application_openFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  host_.checkLoginAsync([this, paths](bool valid) {
    if (!valid) {
      host_.openLoginFormNotReLogin();  // the drop is forgotten
      return;
    }
    // A drop that arrives while an upload runs is discarded without a message.
    if (isUploading()) return;
    accept(paths);
  });
}

void UploadFlow::accept(const std::vector<std::string>& paths) {
  // The whole list is checked against the home directory; any failure rejects every path and keeps
  // the previous list.
  const int rc = UploadDropCheck::checkDrop(paths, QDir::homePath().toStdString());
  if (rc != 0) {
    host_.alerts().displayError(rc);
    return;
  }
  m_pa_sPathList = paths;
  // Only upload setting '2' uploads straight away; any other value, or no bound settings, opens
  // the input window first.
  if (!widgetSettings_ || widgetSettings_->getUploadSetting() != '2') {
    openInputForm_();
    return;
  }
  asyncUpload();
}

void UploadFlow::closedUploadInputForm(ORBUploadInputWindowController& window, int formId) {
  // The tag text is kept even when the window closed for logout or without running the upload.
  m_sTag = window.getTag();
  const bool exec = window.getUploadExec();
  if (formId == kLoggedOut) {
    host_.openLoginFormNotReLogin();
    return;
  }
  if (exec) asyncUpload();
}

void UploadFlow::asyncUpload() {
  host_.checkLoginAsync([this](bool valid) {
    if (!valid) {
      host_.openLoginFormNotReLogin();
      return;
    }
    if (m_bUploadIsBusy.load() || !login_) return;
    m_bUploadFlg = true;
    host_.dispTransmittingIcon();
    if (changed_) changed_(true);
    m_bUploadIsBusy = true;
    // Each upload gets a new flag, so a cancel set for an earlier run cannot stop this one.
    m_bUploadCancellationPending = std::make_shared<std::atomic<bool>>(false);
    // The worker gets copies: the main thread keeps its records to itself.
    auto cancel = m_bUploadCancellationPending;
    auto destination =
        std::make_shared<std::string>(widgetSettings_ ? widgetSettings_->getToFolderId() : "");
    // With no destination set, whatever the job leaves in `destination` is passed on as filled;
    // otherwise an empty string is passed and the setting is left alone.
    const bool hadDestination = !destination->empty();
    auto errorCode = std::make_shared<int>(0);
    AccountService& service = host_.service();
    host_.runJob(
        [&service, cancel, destination, errorCode, sessionId = login_->getSessionId().value_or(""),
         paths = m_pa_sPathList, tags = TagText::split(m_sTag)] {
          *errorCode = UploadJob::run(service, sessionId, *destination, paths, tags, *cancel);
        },
        [this, destination, errorCode, hadDestination] {
          bwUpload_RunWorkerCompleted(*errorCode, hadDestination ? std::string() : *destination);
        });
  });
}

void UploadFlow::bwUpload_RunWorkerCompleted(int errorCode, const std::string& filledDestination) {
  // The user's own folder, found for want of a destination, is kept in memory only.
  if (!filledDestination.empty() && widgetSettings_ && widgetSettings_->getToFolderId().empty())
    widgetSettings_->setToFolderId(filledDestination);
  // Runs on the main thread; the flags are cleared and the icon restored whether or not the upload
  // failed.
  if (errorCode != 0) host_.alerts().displayError(errorCode);
  m_bUploadFlg = false;
  m_bUploadIsBusy = false;
  host_.dispNormalIcon();
  if (changed_) changed_(false);
}

void UploadFlow::afterLogout() {
  if (m_bUploadIsBusy.load()) m_bUploadCancellationPending->store(true);
}
