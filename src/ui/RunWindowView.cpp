/*
 * Shows one run's details and its files, page by page. A one-second timer calls refresh, which
 * reads the run controller and falls back to the saved history record for this client when the
 * controller has no text for the times or folders. drawRows rebuilds the table only when the shown
 * slice changes, then updates each row's status label and progress bar. Those values come from the
 * controller's live arrays or, on a finished page without them, from the entries themselves. When
 * the controller is gone the view closes itself; closing hides a run that is still going and
 * closes a finished one.
 */
#include "ui/RunWindowView.h"
#include "ui/WindowParts.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/SharedHistoryList.h"
#include "foundation/Common.h"
#include "records/BackupFileData.h"
#include "records/BackupFileList.h"
#include "records/HistoryData.h"
#include "records/HistoryList.h"
#include "runs/RunController.h"
#include "runs/StatusLabelText.h"
#include "ui/ORBStatusLabel.h"

namespace {

// Selectable, so the user can copy the values; the minimum width keeps long paths from squeezing
// the grid.
QLabel* valueLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setMinimumWidth(360);
  return label;
}

QString dateText(const std::string& datetime14) {
  std::string out;
  // An empty value, or one that does not convert, gives empty text rather than an error.
  if (datetime14.empty() || Common::convDatetimeToDatetimestr(out, datetime14) != 0) return {};
  return QString::fromStdString(out);
}

}  // namespace

RunWindowView::RunWindowView(AppHost& host, std::string clientId, QWidget* parent)
    : ORBExWindowController(host, parent), clientId_(std::move(clientId)) {
  // The timer is only set up here; build starts it after the widgets it updates exist.
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &RunWindowView::refresh);
}

RunWindowView::~RunWindowView() = default;

void RunWindowView::build(const QString& title, const QString& fromCaption,
                          const QString& toCaption) {
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(10);

  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("lblTitle"));
  WindowParts::styleTitle(heading, 1.25);
  layout->addWidget(heading);

  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(6);
  startTime_ = valueLabel(this, "lblStartTime");
  endTime_ = valueLabel(this, "lblEndTime");
  fromFolder_ = valueLabel(this, "lblFromFolder");
  toFolder_ = valueLabel(this, "lblToFolder");
  fileCount_ = valueLabel(this, "lblFileCount");
  fileSize_ = valueLabel(this, "lblFileSize");
  const std::pair<QString, QLabel*> rows[] = {
      {QStringLiteral("開始日時"), startTime_},
      {QStringLiteral("終了日時"), endTime_},
      {fromCaption, fromFolder_},
      {toCaption, toFolder_},
      {QStringLiteral("ファイル数"), fileCount_},
      {QStringLiteral("サイズ"), fileSize_},
  };
  int r = 0;
  for (const auto& [caption, value] : rows) {
    auto* name = new QLabel(caption, this);
    // The buddy link ties each caption to its value for mnemonics and accessibility.
    name->setBuddy(value);
    grid->addWidget(name, r, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(value, r, 1);
    ++r;
  }
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);

  status_ = valueLabel(this, "lblStatus");
  time_ = valueLabel(this, "lblTime");
  layout->addWidget(status_);
  layout->addWidget(time_);

  table_ = new QTableWidget(0, 3, this);
  table_->setObjectName(QStringLiteral("tblFileList"));
  table_->setAccessibleName(QStringLiteral("ファイル一覧"));
  table_->setHorizontalHeaderLabels(
      {QStringLiteral("ファイル"), QStringLiteral("状態"), QStringLiteral("進捗")});
  table_->verticalHeader()->setVisible(false);
  table_->verticalHeader()->setDefaultSectionSize(40);
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
  table_->setColumnWidth(1, 170);
  table_->setColumnWidth(2, 130);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideMiddle);
  table_->setMinimumHeight(300);
  layout->addWidget(table_, 1);

  auto* bottom = new QHBoxLayout();
  prev_ = new QPushButton(QStringLiteral("前のページ"), this);
  prev_->setObjectName(QStringLiteral("btnPrevPage"));
  page_ = new QLabel(this);
  page_->setObjectName(QStringLiteral("lblPage"));
  next_ = new QPushButton(QStringLiteral("次のページ"), this);
  next_->setObjectName(QStringLiteral("btnNextPage"));
  close_ = new QPushButton(QStringLiteral("閉じる"), this);
  close_->setObjectName(QStringLiteral("btnClose"));
  bottom->addWidget(prev_);
  bottom->addWidget(page_);
  bottom->addWidget(next_);
  bottom->addStretch(1);
  bottom->addWidget(close_);
  layout->addLayout(bottom);

  connect(prev_, &QPushButton::clicked, this, [this] {
    // showPage ignores pages outside the range, so a click at either end changes nothing.
    if (RunController* run = controller()) showPage(run->getPage() - 1);
  });
  connect(next_, &QPushButton::clicked, this, [this] {
    if (RunController* run = controller()) showPage(run->getPage() + 1);
  });
  connect(close_, &QPushButton::clicked, this, [this] { closeSelf(); });
  resize(760, 640);
  timer_.start();
}

HistoryData RunWindowView::record() const {
  HistoryData copy;
  // The record is copied out inside the list's read callback. With no list, or no record of this
  // kind for this client, the result is an empty record.
  if (SharedHistoryList* list = history()) {
    list->read([&](const HistoryList& l) {
      if (const HistoryData* r = l.getHistoryData(historyKind(), clientId_)) copy = *r;
    });
  }
  return copy;
}

void RunWindowView::showPage(int page) {
  RunController* run = controller();
  // Pages outside 1 to getAllPage() are ignored.
  if (!run || page < 1 || page > run->getAllPage()) return;
  // A finished run without live status arrays has its page loaded through loadPage; otherwise the
  // controller only moves its page.
  if (run->getMode() == RunController::kFinished && run->statusList().empty()) {
    loadPage(page);
  } else {
    run->setPage(page);
  }
  // Redraws at once instead of waiting for the next timer tick.
  refresh();
}

void RunWindowView::refresh() {
  RunController* run = controller();
  if (!run) {
    // The manager dropped the run (it closed after an alert, or its end closed it).
    timer_.stop();
    if (!isClosing()) closeSelf();
    return;
  }
  // While the result text reads "処理中", the busy screen covers the window, the status is blank and
  // the rows are not redrawn.
  const bool loading = run->getResultText() == "処理中";
  if (loading) {
    if (!isProcessing()) showProcessing(QStringLiteral("処理中"));
  } else if (isProcessing()) {
    hideProcessing();
  }

  const HistoryData saved = record();
  const auto orRecord = [](const std::string& shown, const QString& fallback) {
    return shown.empty() ? fallback : QString::fromStdString(shown);
  };
  // Each value prefers the controller's text and falls back to the saved record. Example: with
  // empty start-time text, the record's start time is converted and shown.
  startTime_->setText(orRecord(run->getStartTimeText(), dateText(saved.getStartAt())));
  const bool finished = run->getMode() == RunController::kFinished;
  endTime_->setText(
      orRecord(run->getEndTimeText(), finished ? dateText(saved.getEndAt()) : QString()));
  fromFolder_->setText(
      orRecord(run->getFromFolderText(), QString::fromStdString(saved.getFromFolder())));
  toFolder_->setText(orRecord(run->getToFolderText(), QString::fromStdString(saved.getToFolder())));
  fileCount_->setText(countText());
  fileSize_->setText(sizeText());
  status_->setText(loading ? QString() : statusText());
  time_->setText(QString::fromStdString(run->getTimeText()));
  if (!loading) drawRows(*run);

  page_->setText(QStringLiteral("%1 / %2").arg(run->getPage()).arg(run->getAllPage()));
  // Both page buttons stay disabled while loading, and at the first and last page respectively.
  prev_->setEnabled(!loading && run->getPage() > 1);
  next_->setEnabled(!loading && run->getPage() < run->getAllPage());
}

void RunWindowView::drawRows(RunController& run) {
  const BackupFileList* list = entries();
  // A run's entries may be read only once its arrays exist (the list no longer grows).
  const bool live = !run.statusList().empty();
  // A finished run without arrays shows the loaded list's entries, starting from index 0.
  const bool finishedPage = run.getMode() == RunController::kFinished && !live;
  int first = 0;
  int count = 0;
  if (list && live) {
    first = run.getOffset();
    // Live rows run from the page offset, capped by kPageSize, by the status array and by the
    // list. Example: offset 100 with 130 statuses gives 30 rows when kPageSize is at least 30, or
    // fewer if the list holds fewer than 130 entries.
    count = std::clamp(static_cast<int>(run.statusList().size()) - first, 0, kPageSize);
    count = std::min(count, list->getBackupFileDataCount() - first);
  } else if (list && finishedPage) {
    count = std::min(list->getBackupFileDataCount(), kPageSize);
  }
  // Keeps the count from going negative when the offset lies past the list's end.
  count = std::max(count, 0);
  // The table is rebuilt only when the slice, the list or the page changes; otherwise each tick
  // only updates the existing cells, so widgets are not recreated every second.
  if (first != drawnFirst_ || count != drawnCount_ || list != drawnList_ ||
      run.getPage() != drawnPage_) {
    drawnFirst_ = first;
    drawnCount_ = count;
    drawnList_ = list;
    drawnPage_ = run.getPage();
    // Setting zero rows first drops all old rows and their cell widgets.
    table_->setRowCount(0);
    table_->setRowCount(count);
    for (int row = 0; row < count; ++row) {
      const BackupFileData* entry = list->getBackupFileData(first + row);
      // A missing entry gives an empty path instead of skipping the row.
      auto* path = new QTableWidgetItem(entry ? entryPath(*entry) : QString());
      path->setToolTip(path->text());
      table_->setItem(row, 0, path);
      auto* label = new ORBStatusLabel();
      label->setContentsMargins(6, 0, 6, 0);
      table_->setCellWidget(row, 1, label);
      auto* bar = new QProgressBar();
      bar->setRange(0, 100);
      bar->setTextVisible(true);
      bar->setAccessibleName(QStringLiteral("進捗"));
      // The holder's margins inset the bar within the 40-pixel rows set in build.
      auto* holder = new QWidget();
      auto* box = new QHBoxLayout(holder);
      box->setContentsMargins(6, 8, 6, 8);
      box->addWidget(bar);
      table_->setCellWidget(row, 2, holder);
    }
  }
  for (int row = 0; row < count; ++row) {
    int status = 0;
    char error = 0;
    int percent = 0;
    if (live) {
      const std::size_t i = static_cast<std::size_t>(first + row);
      // The index into the live arrays is the page offset plus the row.
      status = liveStatus(run.statusList()[i]);
      error = run.errorStatusList()[i];
      percent = run.situationList()[i];
    } else if (const BackupFileData* entry = list->getBackupFileData(row)) {
      status = StatusLabelText::forEntry(entry->getStatus());
      error = entry->getErrorStatus();
      // For a stored entry the progress is all or nothing: status '1' gives 100, anything else
      // gives 0.
      percent = entry->getStatus() == '1' ? 100 : 0;
    }
    if (auto* label = qobject_cast<ORBStatusLabel*>(table_->cellWidget(row, 1))) {
      // The error is passed only when showsErrorSuffix allows it, and 0 otherwise.
      label->setStatus(status, showsErrorSuffix() ? error : 0);
    }
    if (QWidget* holder = table_->cellWidget(row, 2)) {
      if (auto* bar = holder->findChild<QProgressBar*>()) {
        bar->setValue(percent);
        // An entry that was not sent or fetched has no progress to show.
        bar->setVisible(status != StatusLabelText::kExcluded &&
                        status != StatusLabelText::kNoDifference &&
                        status != StatusLabelText::kUnexecuted);
      }
    }
  }
}

// The row accessors read back what the table shows, giving 0, an empty path or null when the table
// has not been built.
int RunWindowView::shownRowCount() const { return table_ ? table_->rowCount() : 0; }

QString RunWindowView::rowPath(int row) const {
  const QTableWidgetItem* item = table_ ? table_->item(row, 0) : nullptr;
  return item ? item->text() : QString();
}

ORBStatusLabel* RunWindowView::rowStatus(int row) const {
  return table_ ? qobject_cast<ORBStatusLabel*>(table_->cellWidget(row, 1)) : nullptr;
}

int RunWindowView::rowPercent(int row) const {
  QWidget* holder = table_ ? table_->cellWidget(row, 2) : nullptr;
  auto* bar = holder ? holder->findChild<QProgressBar*>() : nullptr;
  // Returns -1 when the row has no progress bar.
  return bar ? bar->value() : -1;
}

void RunWindowView::closeEvent(QCloseEvent* event) {
  timer_.stop();
  // The controller may already be gone, and then there is nothing to hide or close.
  if (RunController* run = controller()) {
    // A run that goes on is only hidden; a finished one is closed, and its manager drops it.
    if (run->getMode() != RunController::kFinished) {
      run->setVisible(false);
    } else {
      run->close();
    }
  }
  // The base closeEvent runs last, after the run has been hidden or closed, and it sends the
  // closing report.
  ORBExWindowController::closeEvent(event);
}
