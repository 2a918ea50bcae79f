/*
 * Provides the shared base for history-state windows. build() lays out a fixed header and a scroll
 * area whose rows draw() keeps in step with the shared history list. On first show a background
 * job marks entries left running and saves them; its completion draws the list and only then
 * starts the timer. After that, each refresh() ends leftover running entries in memory and
 * redraws. draw() copies the entries under the list's read lock into Shown values before it
 * touches any widget. A row's detail button reads its entry again by index and opens a run window
 * as a child.
 */
#include "ui/HistoryStateWindow.h"
#include "ui/WindowParts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "engine/SharedHistoryList.h"
#include "foundation/Common.h"
#include "records/HistoryData.h"
#include "records/HistoryList.h"
#include "runs/StatusLabelText.h"
#include "ui/Alerts.h"
#include "ui/AppHost.h"
#include "ui/ORBStatusLabel.h"
#include "ui/RunWindowView.h"
#include "ui/SectionButtons.h"

namespace {

// The header and the rows use the same widths so their columns line up. kDetailWidth is a plain
// spacing in the header but the button width in each row.
constexpr int kDateWidth = 96;
constexpr int kCountWidth = 90;
constexpr int kSizeWidth = 80;
constexpr int kStatusWidth = 150;
constexpr int kDetailWidth = 64;

// "YYYY/MM/DD" over "hh:mm:ss".
QString twoLineDate(const std::string& datetime14) {
  std::string out;
  // Empty input, or a conversion that returns nonzero, gives an empty QString, so the cell stays
  // blank instead of showing partial text.
  if (datetime14.empty() || Common::convDatetimeToDatetimestr(out, datetime14) != 0) return {};
  return QString::fromStdString(out).replace(QLatin1Char(' '), QLatin1Char('\n'));
}

// The object name is how fill() finds the label again with findChild. A width of 0 leaves the cell
// unfixed, so its layout stretch decides the size.
QLabel* cell(QWidget* parent, const QString& text, int width, const char* name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  if (width > 0) label->setFixedWidth(width);
  return label;
}

}  // namespace

HistoryStateWindow::HistoryStateWindow(AppHost& host, QWidget* parent)
    : ORBExWindowController(host, parent) {
  // The timer is only configured here. startHistoryJob's completion starts it, so refresh never
  // runs before the repair job has finished.
  timer_.setInterval(kRefreshMs);
  connect(&timer_, &QTimer::timeout, this, &HistoryStateWindow::refresh);
}

HistoryStateWindow::~HistoryStateWindow() = default;

void HistoryStateWindow::build(int section, const QString& title, const QString& fromCaption) {
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(10);
  // Each section button closes this window with the form id it carries.
  layout->addWidget(new SectionButtons(
      section, [this](int formId) { closeSelf(formId, false); }, this));

  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("lblTitle"));
  WindowParts::styleTitle(heading, 1.25);
  layout->addWidget(heading);

  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("listHeader"));
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(8, 0, 8, 0);
  headerLayout->addWidget(cell(header, QStringLiteral("開始日時"), kDateWidth, "hdrStartAt"));
  headerLayout->addWidget(cell(header, QStringLiteral("終了日時"), kDateWidth, "hdrEndAt"));
  // The from-folder column is the only one with no fixed width and stretch 1, so it takes whatever
  // width is left.
  headerLayout->addWidget(cell(header, fromCaption, 0, "hdrFromFolder"), 1);
  // makeRow must decide with the same showsCounts() answer, or the header and row columns would
  // not match.
  if (showsCounts()) {
    headerLayout->addWidget(cell(header, QStringLiteral("ファイル数"), kCountWidth, "hdrCount"));
    headerLayout->addWidget(cell(header, QStringLiteral("サイズ"), kSizeWidth, "hdrSize"));
  }
  headerLayout->addWidget(cell(header, QStringLiteral("状態"), kStatusWidth, "hdrStatus"));
  // Blank space over the detail buttons, so the status header stays above the status cells.
  headerLayout->addSpacing(kDetailWidth);
  layout->addWidget(header);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("scrHistory"));
  // widgetResizable makes rowsHost_ follow the viewport width; the horizontal bar is off because
  // rows never need to scroll sideways.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFrameShape(QFrame::StyledPanel);
  rowsHost_ = new QWidget(scroll_);
  rowsLayout_ = new QVBoxLayout(rowsHost_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(0);
  // The trailing stretch keeps the rows packed at the top. draw() inserts each new row at index
  // rows_.size(), which is always just before this stretch.
  rowsLayout_->addStretch(1);
  scroll_->setWidget(rowsHost_);
  // Starts one row high; draw() sets the real height once the entries are known.
  scroll_->setFixedHeight(kRowHeight + 2 * scroll_->frameWidth());
  layout->addWidget(scroll_);
  layout->addStretch(1);
  setMinimumWidth(900);
  resize(900, 200);
}

void HistoryStateWindow::showSelf() {
  ORBExWindowController::showSelf();
  // jobStarted_ makes the job run once per window, however often the window is shown again.
  if (!jobStarted_) startHistoryJob();
}

// Runs on the main thread, where running() can ask the run managers. It returns the ids
// HistoryRepair::leftRunning picks for this client, reading the list under its read lock.
std::vector<std::string> HistoryStateWindow::leftRunning() {
  std::vector<std::string> ids;
  if (SharedHistoryList* list = history()) {
    list->read([&](const HistoryList& l) {
      ids = HistoryRepair::leftRunning(l, clientId(),
                                       [this](const std::string& id) { return running(id); });
    });
  }
  return ids;
}

void HistoryStateWindow::startHistoryJob() {
  // Set before the null check, so a missing list is not retried at every show. In that case
  // jobDone_ stays false and the timer never starts.
  jobStarted_ = true;
  SharedHistoryList* list = history();
  if (!list) return;
  showProcessing(QStringLiteral("処理中"));
  // Which entries to repair is decided here, where the run managers live; the worker only
  // changes those, so a run that starts meanwhile keeps its "実行中".
  auto ids = std::make_shared<std::vector<std::string>>(leftRunning());
  // Shared pointers let the worker and the completion exchange the ids and the result code without
  // touching the window, which may be gone by then.
  auto code = std::make_shared<int>(0);
  const HistoryRepair::ClientId id = clientId();
  // The completion tests this pointer and does nothing if the window has been destroyed.
  QPointer<HistoryStateWindow> self(this);
  host_.runJob(
      [list, ids, code, id] {
        // The changed flag is not used afterwards; only the returned code matters.
        bool changed = false;
        *code = HistoryRepair::markInterruptedAndSave(*list, id, *ids, changed);
      },
      [self, code] {
        // A window that is closing draws nothing and never starts its timer.
        if (!self || self->isClosing()) return;
        self->hideProcessing();
        self->jobDone_ = true;
        // A failed save is reported, but the list is still drawn and the timer still starts.
        if (*code != 0) self->host_.alerts().displayError(*code);
        self->draw();
        self->timer_.start();
      });
}

void HistoryStateWindow::refresh() {
  SharedHistoryList* list = history();
  if (!list) return;
  // Unlike the startup job, this path does not save: it ends the entries through the list's change
  // lock and then redraws.
  const std::vector<std::string> ids = leftRunning();
  // Taking the change lock is skipped when nothing needs ending.
  if (!ids.empty()) {
    list->change([&](HistoryList& l) { HistoryRepair::markEnded(l, clientId(), ids); });
  }
  draw();
}

QWidget* HistoryStateWindow::row(int index) const {
  // An index outside 0 to rowCount()-1 gives null instead of reading past rows_.
  return index >= 0 && index < rowCount() ? rows_[index] : nullptr;
}

namespace {

// A plain copy of one entry, so the read lock can be released before any widget is touched.
struct Shown {
  std::string startAt;
  std::string endAt;
  std::string from;
  std::int32_t count = 0;
  long long size = 0;
  char status = 0;
  char errorStatus = 0;
};

// Puts one entry's values into its row.
void fill(QWidget* row, const Shown& s, bool shaded) {
  // Alternate rows are shaded, except a running one, which keeps the plain background.
  row->setBackgroundRole(shaded && s.status != '0' ? QPalette::AlternateBase : QPalette::Base);
  // Entries with status '3' get blank count and size cells and no detail button.
  const bool notRun = s.status == '3';
  row->findChild<QLabel*>(QStringLiteral("lblStartAt"))->setText(twoLineDate(s.startAt));
  row->findChild<QLabel*>(QStringLiteral("lblEndAt"))->setText(twoLineDate(s.endAt));
  auto* from = row->findChild<QLabel*>(QStringLiteral("lblFromFolder"));
  from->setText(QString::fromStdString(s.from));
  from->setToolTip(from->text());
  // The count and size labels exist only when showsCounts() holds, so these lookups may return
  // null. The other labels are always created.
  if (auto* count = row->findChild<QLabel*>(QStringLiteral("lblFileCount"))) {
    // For example, a count of 12 reads "12ファイル".
    count->setText(notRun ? QString() : QStringLiteral("%1ファイル").arg(s.count));
  }
  if (auto* size = row->findChild<QLabel*>(QStringLiteral("lblFileSize"))) {
    std::string text;
    Common::getSizeText(text, s.size);
    size->setText(notRun ? QString() : QString::fromStdString(text));
  }
  // The error status is passed only when historyShowsError accepts this status; otherwise the
  // label gets 0.
  row->findChild<ORBStatusLabel*>(QStringLiteral("lblStatus"))
      ->setStatus(StatusLabelText::forHistory(s.status),
                  StatusLabelText::historyShowsError(s.status) ? s.errorStatus : 0);
  auto* detail = row->findChild<QPushButton*>(QStringLiteral("btnDetail"));
  // Adding the start date gives each row's button its own accessible name.
  detail->setAccessibleName(QStringLiteral("詳細 %1").arg(twoLineDate(s.startAt)));
  // Hiding the button leaves its space in place, because makeRow set retainSizeWhenHidden.
  detail->setVisible(!notRun);
}

}  // namespace

QWidget* HistoryStateWindow::makeRow(int index) {
  auto* row = new QFrame(rowsHost_);
  // Rows are named row0, row1, … by position, matching the index the detail button captures.
  row->setObjectName(QStringLiteral("row%1").arg(index));
  row->setFixedHeight(kRowHeight);
  // Without autoFillBackground, the background role set in fill() would not be painted.
  row->setAutoFillBackground(true);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(8, 0, 8, 0);
  rowLayout->addWidget(cell(row, QString(), kDateWidth, "lblStartAt"));
  rowLayout->addWidget(cell(row, QString(), kDateWidth, "lblEndAt"));
  auto* from = cell(row, QString(), 0, "lblFromFolder");
  from->setMinimumWidth(120);
  // The Ignored horizontal policy keeps a long path from widening the row or the window; the label
  // still keeps at least 120 pixels.
  from->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  rowLayout->addWidget(from, 1);
  if (showsCounts()) {
    rowLayout->addWidget(cell(row, QString(), kCountWidth, "lblFileCount"));
    rowLayout->addWidget(cell(row, QString(), kSizeWidth, "lblFileSize"));
  }
  auto* label = new ORBStatusLabel(row);
  label->setObjectName(QStringLiteral("lblStatus"));
  label->setFixedWidth(kStatusWidth);
  rowLayout->addWidget(label);
  auto* detail = new QPushButton(QStringLiteral("詳細"), row);
  detail->setObjectName(QStringLiteral("btnDetail"));
  detail->setFixedWidth(kDetailWidth);
  // Keeps the row's columns in place when the button is left out.
  QSizePolicy keep = detail->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  detail->setSizePolicy(keep);
  // The index is captured when the row is made. Rows are reused by position, so row i always opens
  // whatever entry sits at index i when it is clicked.
  connect(detail, &QPushButton::clicked, this, [this, index] { openDetail(index); });
  rowLayout->addWidget(detail);
  return row;
}

void HistoryStateWindow::draw() {
  std::vector<Shown> shown;
  if (SharedHistoryList* list = history()) {
    list->read([&](const HistoryList& l) {
      for (std::int32_t i = 0; i < l.getHistoryDataCount(); ++i) {
        const HistoryData* h = l.getHistoryData(i);
        if (!h) continue;
        shown.push_back({h->getStartAt(), h->getEndAt(), h->getFromFolder(), h->getFileCount(),
                         h->getFileSize(), h->getStatus(), h->getErrorStatus()});
      }
    });
  }

  // Rows are kept while their number stays, so focus and the scroll position stay too.
  const int scrollValue = scroll_->verticalScrollBar()->value();
  // Surplus rows are deleted from the end, so the remaining ones keep their indices.
  while (rows_.size() > shown.size()) {
    delete rows_.back();
    rows_.pop_back();
  }
  while (rows_.size() < shown.size()) {
    QWidget* row = makeRow(static_cast<int>(rows_.size()));
    // The new row goes just before the trailing stretch.
    rowsLayout_->insertWidget(static_cast<int>(rows_.size()), row);
    // The row is shown at once, so it is visible in the same pass instead of on a later turn of
    // the event loop.
    row->show();  // the layout would show it on a later turn of the loop only
    rows_.push_back(row);
  }
  // Odd positions (1, 3, 5, …) are shaded.
  for (std::size_t i = 0; i < shown.size(); ++i) fill(rows_[i], shown[i], i % 2 == 1);
  // For example, 0 entries still give room for 1 row, 7 entries give 7 rows, and 35 entries give
  // kVisibleRows (20) with a scroll bar.
  const int visible = std::clamp(static_cast<int>(shown.size()), 1, kVisibleRows);
  scroll_->setFixedHeight(visible * kRowHeight + 2 * scroll_->frameWidth());
  // The layout is activated first, so sizeHint() already includes the new scroll height; the
  // window's width is left as it is.
  if (layout()) layout()->activate();
  resize(width(), sizeHint().height());
  // The resize can move the scroll bar, so the value saved before the rebuild is put back.
  scroll_->verticalScrollBar()->setValue(scrollValue);
}

void HistoryStateWindow::openDetail(int index) {
  HistoryData* record = nullptr;
  if (SharedHistoryList* list = history()) {
    list->read([&](const HistoryList& l) { record = l.getHistoryData(index); });
  }
  // Entries with status '3' have no detail, the same rule that hides their button in fill().
  if (!record || record->getStatus() == '3') return;
  RunWindowView* view = makeRunWindow(record);
  if (!view) return;
  // runWindow_ is a QPointer, so runWindow() returns null again once that window is destroyed.
  runWindow_ = view;
  openChild(view);
  view->refresh();
}

void HistoryStateWindow::closeEvent(QCloseEvent* event) {
  // Stopping the timer keeps refresh() from running on a window that is going away.
  timer_.stop();
  // The job's completion finds the window closing and draws nothing.
  ORBExWindowController::closeEvent(event);
}
