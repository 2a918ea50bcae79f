// The alert queue: exact titles and buttons, one alert at a time in order, no modal loop in
// the caller, identical pending errors shown once.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/AlertQueue.h"
#include "foundation/Error.h"

class AlertQueueTest : public QObject {
  Q_OBJECT

 private slots:
  void titlesAndButtons_data();
  void titlesAndButtons();
  void answersFollowTheButtonChosen_data();
  void answersFollowTheButtonChosen();
  void errorsFromATimerWaitTheirTurnInOrder();
  void errorsWithoutMessageShowNothing();
  void messageBoxesCarryTheButtonsAndDefault();
};

// Each row pairs a kind with its exact title and its buttons in order; the default-no kind lists
// いいえ before はい.
void AlertQueueTest::titlesAndButtons_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QStringList>("buttons");
  using K = AlertRequest::Kind;
  QTest::newRow("error") << int(K::Error) << "エラー" << QStringList{"OK"};
  QTest::newRow("info") << int(K::Info) << "インフォメーション" << QStringList{"OK"};
  QTest::newRow("warning") << int(K::Warning) << "ワーニング" << QStringList{"OK"};
  QTest::newRow("warning confirm")
      << int(K::WarningConfirm) << "ワーニング" << QStringList{"はい", "いいえ"};
  QTest::newRow("warning confirm, default no")
      << int(K::WarningConfirmDefaultNo) << "ワーニング" << QStringList{"いいえ", "はい"};
  QTest::newRow("confirm") << int(K::Confirm) << "確認" << QStringList{"はい", "いいえ"};
}

void AlertQueueTest::titlesAndButtons() {
  QFETCH(int, kind);
  QFETCH(QString, title);
  QFETCH(QStringList, buttons);
  // request() only builds the AlertRequest, so titles and buttons are checked without showing
  // anything.
  const AlertRequest r = AlertQueue::request(static_cast<AlertRequest::Kind>(kind), "text");
  QCOMPARE(QString::fromStdString(r.title), title);
  QStringList got;
  for (const auto& b : r.buttons) got << QString::fromStdString(b);
  QCOMPARE(got, buttons);
}

void AlertQueueTest::answersFollowTheButtonChosen_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("choice");
  QTest::addColumn<bool>("yes");
  using K = AlertRequest::Kind;
  // Each confirming kind gets two rows, named by the kind's integer value, for example "3 yes" and
  // "3 no" if the kind's value were 3.
  for (int k : {int(K::WarningConfirm), int(K::WarningConfirmDefaultNo), int(K::Confirm)}) {
    QTest::addRow("%d yes", k) << k << "はい" << true;
    QTest::addRow("%d no", k) << k << "いいえ" << false;
  }
}

void AlertQueueTest::answersFollowTheButtonChosen() {
  QFETCH(int, kind);
  QFETCH(QString, choice);
  QFETCH(bool, yes);
  // The queue owns the presenter through the unique_ptr; the raw pointer is kept so the test can
  // script the answer, which the presenter gives from a zero-delay timer.
  auto* presenter = new ScriptedPresenter;
  AlertQueue queue{std::unique_ptr<AlertPresenter>(presenter)};
  presenter->script.push_back(choice.toStdString());
  int answer = -1;
  auto record = [&](bool y) { answer = y ? 1 : 0; };
  using K = AlertRequest::Kind;
  switch (static_cast<K>(kind)) {
    case K::WarningConfirm:
      queue.displayWarningConfirm("q", record);
      break;
    case K::WarningConfirmDefaultNo:
      queue.displayWarningConfirmDefaultNo("q", record);
      break;
    default:
      queue.displayConfirm("q", record);
      break;
  }
  // Right after the display call the callback has not run, so the answer cannot come from a nested
  // event loop inside the caller.
  QCOMPARE(answer, -1);  // never inside the caller
  // QTRY_COMPARE spins the event loop until the scripted button answers: 1 for はい, 0 for いいえ.
  QTRY_COMPARE(answer, yes ? 1 : 0);
}

void AlertQueueTest::errorsFromATimerWaitTheirTurnInOrder() {
  auto* presenter = new ScriptedPresenter;
  AlertQueue queue{std::unique_ptr<AlertPresenter>(presenter)};
  queue.displayInfo("first");
  // With an empty script the first alert stays open, which keeps the queue busy while the timer
  // fires.
  QTRY_VERIFY(presenter->open());
  // Three errors from a timer while the first alert is open; one of them twice.
  bool timerReturned = false;
  QTimer::singleShot(0, [&] {
    queue.displayError(1101);
    queue.displayError(1203);
    queue.displayError(1101);
    queue.displayError(9007);
    timerReturned = true;
  });
  QTRY_VERIFY(timerReturned);
  // After the timer returns, only "first" has been presented; the four errors are queued rather
  // than shown inside the timer.
  QCOMPARE(presenter->shown.size(), std::size_t(1));
  // The second 1101 is left out because an identical error was already pending, so four alerts are
  // expected in all.
  const std::vector<std::string> expected = {"first", Error::getErrorMessage(1101),
                                             Error::getErrorMessage(1203),
                                             Error::getErrorMessage(9007)};
  // Each OK closes the open alert and the next one is presented: shown grows to 2, 3 and then 4
  // across the three passes.
  for (std::size_t i = 1; i < expected.size(); ++i) {
    presenter->choose("OK");
    QTRY_COMPARE(presenter->shown.size(), i + 1);
    QVERIFY(presenter->open());
  }
  presenter->choose("OK");
  // The wait gives the queue time to present anything more; the texts must still equal the four
  // expected.
  QTest::qWait(20);
  QCOMPARE(presenter->texts(), expected);
  QVERIFY(!queue.isShowing());
  // Once shown, the same error may come again.
  queue.displayError(1101);
  QTRY_COMPARE(presenter->shown.size(), expected.size() + 1);
}

void AlertQueueTest::errorsWithoutMessageShowNothing() {
  auto* presenter = new ScriptedPresenter;
  AlertQueue queue{std::unique_ptr<AlertPresenter>(presenter)};
  // Neither code 0 nor 123456 may produce an alert, even after the event loop has run.
  queue.displayError(0);
  queue.displayError(123456);
  QTest::qWait(20);
  QVERIFY(presenter->shown.empty());
}

void AlertQueueTest::messageBoxesCarryTheButtonsAndDefault() {
  // With no presenter given, the queue shows a real QMessageBox, which the test looks for among
  // the top-level widgets.
  AlertQueue queue;
  bool answer = true;
  bool answered = false;
  queue.displayWarningConfirmDefaultNo("続けますか？", [&](bool yes) {
    answer = yes;
    answered = true;
  });
  QMessageBox* box = nullptr;
  // box is assigned during the scan, so it points at the first visible message box once this
  // returns true.
  auto findBox = [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if ((box = qobject_cast<QMessageBox*>(w)) && w->isVisible()) return true;
    }
    return false;
  };
  QTRY_VERIFY(findBox());
  QCOMPARE(box->windowTitle(), QStringLiteral("ワーニング"));
  QCOMPARE(box->text(), QStringLiteral("続けますか？"));
  QCOMPARE(box->defaultButton()->text(), QStringLiteral("いいえ"));
  QCOMPARE(box->buttons().size(), 2);
  // Clicking the default button, いいえ, must call back with false.
  box->defaultButton()->click();
  QTRY_VERIFY(answered);
  QVERIFY(!answer);
}

QTEST_MAIN(AlertQueueTest)
#include "AlertQueueTest.moc"
