/*
 * Builds the top window's buttons from one static table and opens each entry's window as a child.
 * When a child closes, its form id picks the next window from the same table, closes this window
 * on 5, or leaves it shown. The table is the one place that links a button, its form id and its
 * window class. Dropped local files go to the host, and logout runs a confirm-then-logout chain of
 * callbacks, each guarded by a QPointer.
 */
#include "ui/ORBTopWindowController.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QPushButton>

#include "records/LoginData.h"
#include "ui/AppHost.h"
#include "ui/ORBAboutWindowController.h"
#include "ui/ORBBackupSettingsWindowController.h"
#include "ui/ORBBackupStateWindowController.h"
#include "ui/ORBConnectionSettingsWindowController.h"
#include "ui/ORBNoticeSettingsWindowController.h"
#include "ui/ORBRestoreSettingsWindowController.h"
#include "ui/ORBRestoreStateWindowController.h"
#include "ui/ORBWidgetSettingsWindowController.h"
#include "ui/RunWindowView.h"  // the state windows keep a QPointer to it
#include "ui/StartAtLoginSwitch.h"
#include "ui/UriListDrop.h"
#include "ui/WindowParts.h"
#include "ui_ORBTopWindow.h"

namespace {

// Factory stored in each Entry, so a window is built only when its button is pressed or its form
// id is asked for.
template <typename W>
ORBWindowController* make(AppHost& host) {
  return new W(host);
}

constexpr int kButtonsPerRow = 2;

}  // namespace

// A function-local static built once. References to its entries stay valid for the rest of the
// program, which the button lambdas and open() rely on.
const std::vector<ORBTopWindowController::Entry>& ORBTopWindowController::entries() {
  // One line per window.
  static const std::vector<Entry> kEntries = {
      {"btnBackupSettings", "バックアップ設定", 1, make<ORBBackupSettingsWindowController>},
      {"btnBackupState", "バックアップ状況", 2, make<ORBBackupStateWindowController>},
      {"btnRestoreSettings", "復元", 3, make<ORBRestoreSettingsWindowController>},
      {"btnRestoreState", "復元状況", 4, make<ORBRestoreStateWindowController>},
      {"btnNoticeSettings", "お知らせ設定", 0, make<ORBNoticeSettingsWindowController>},
      {"btnUploadSettings", "アップロード設定", 0, make<ORBWidgetSettingsWindowController>},
      {"btnConnectionSettings", "接続設定", 0, make<ORBConnectionSettingsWindowController>},
      {"btnAbout", "バージョン情報", 0, make<ORBAboutWindowController>},
  };
  return kEntries;
}

ORBTopWindowController::ORBTopWindowController(AppHost& host, QWidget* parent)
    : ORBExWindowController(host, parent), ui_(std::make_unique<Ui::ORBTopWindow>()) {
  ui_->setupUi(this);
  setAcceptDrops(true);
  WindowParts::styleTitle(ui_->lblTitle);
  WindowParts::styleAsLink(ui_->lnkLogout);
  QWidget* previous = nullptr;
  int index = 0;
  for (const Entry& entry : entries()) {
    auto* button = new QPushButton(QString::fromUtf8(entry.text), this);
    button->setObjectName(QString::fromLatin1(entry.objectName));
    button->setMinimumHeight(40);
    // Fills the grid two per row, row by row: the fifth entry (index 4) lands at row 4 / 2 = 2,
    // column 4 % 2 = 0.
    ui_->layoutWindows->addWidget(button, index / kButtonsPerRow, index % kButtonsPerRow);
    // The entry is captured by reference into the static table, so each button keeps pointing at
    // its own row.
    connect(button, &QPushButton::clicked, this, [this, &entry] { open(entry); });
    // Tab order follows the table order, then the start-at-login switch if there is one, then the
    // logout link.
    if (previous) setTabOrder(previous, button);
    previous = button;
    ++index;
  }
  // Automatic backups run only while the program runs: whether it starts with the session.
  if (const auto entry = StartAtLoginSwitch::forThisProgram()) {
    auto* startAtLogin = new StartAtLoginSwitch(host_, *entry, this);
    // Placed directly after the buttons' grid in the main layout.
    ui_->layoutMain->insertWidget(ui_->layoutMain->indexOf(ui_->layoutWindows) + 1, startAtLogin);
    if (previous) setTabOrder(previous, startAtLogin);
    previous = startAtLogin;
  }
  if (previous) setTabOrder(previous, ui_->lnkLogout);
  connect(ui_->lnkLogout, &QPushButton::clicked, this, [this] { logout(); });
}

ORBTopWindowController::~ORBTopWindowController() = default;

void ORBTopWindowController::showSelf() {
  const std::string loginId =
      loginData_ ? loginData_->getLoginId().value_or(std::string()) : std::string();
  ui_->lblLoginId->setText(QStringLiteral("ログインID：") + WindowParts::qs(loginId));
  ORBWindowController::showSelf();
}

void ORBTopWindowController::open(const Entry& entry) { openChild(entry.make(host_)); }

void ORBTopWindowController::childClosed(ORBWindowController& child) {
  const int formId = child.getOpenFormId();
  // A child asking for the sign-in closes this window with 5 as well, without close-parent.
  if (formId == 5) {
    closeSelf(5, false);
    return;
  }
  // Ids 1 to 4 open the matching table entry. For example, id 3 opens a new restore settings
  // window.
  if (formId < 1 || formId > 4) return;  // 6 and the rest: this window is shown again
  for (const Entry& entry : entries()) {
    if (entry.formId == formId) {
      open(entry);
      return;
    }
  }
}

void ORBTopWindowController::dragEnterEvent(QDragEnterEvent* event) {
  // The drag is accepted only when localPaths finds local paths in the MIME data; every other drag
  // is refused.
  if (UriListDrop::localPaths(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void ORBTopWindowController::dropEvent(QDropEvent* event) {
  const auto paths = UriListDrop::localPaths(event->mimeData());
  if (!paths) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  host_.openFiles(*paths);
}

void ORBTopWindowController::logout() {
  QPointer<ORBTopWindowController> self(this);
  host_.confirmLogout([self](bool confirmed) {
    // Nothing happens if the user declines or if the window was destroyed while the confirmation
    // was open.
    if (!self || !confirmed) return;
    self->showProcessing(QStringLiteral("ログアウト中"));
    self->host_.runLogout([self] {
      // The window may also be destroyed during the logout itself, so the guard is checked again
      // before touching it.
      if (!self) return;
      self->hideProcessing();
      self->closeSelf(5, false);
    });
  });
}
