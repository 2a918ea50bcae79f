// The notice poll: which notice is shown, what OK records, when nothing is fetched.
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "settings/NoticeList.h"
#include "settings/NoticeSettings.h"
#include "ui/NoticeFlow.h"
#include "ui/ORBNoticeWindowController.h"
#include "ui/WindowTestSupport.h"

using namespace ui_test;

namespace {

// A message-type notice ('2') with a small area; only the id varies, and the title is built from
// it.
NoticeData message(const std::string& id) {
  NoticeData n;
  n.setNoticeId(id);
  n.setNoticeType('2');
  n.setTitle("お知らせ " + id);
  n.setArea("small");
  return n;
}

// A usage-type notice ('1') that always has id 202612. next is set when threshold is 1 or more, so
// usage(1) gives a warning that needs its confirm box ticked and usage(-1) a plain monthly notice.
NoticeData usage(int threshold) {
  NoticeData n;
  n.setNoticeId("202612");
  n.setNoticeType('1');
  n.setThreshold(threshold);
  n.setNext(threshold >= 1);
  n.setArea("large");
  return n;
}

// host.jobsAtOnce makes every job run when it is queued, so each asyncLoadNotice has fetched and
// shown a notice by the time it returns. The destructor's afterLogout keeps any notice window from
// outliving the test.
struct Fixture {
  FakeAppHost host;
  Records records{host};
  NoticeSettings settings{"acct-1", host.dirPath};
  std::unique_ptr<NoticeList> list = std::make_unique<NoticeList>("acct-1", host.dirPath);
  NoticeFlow flow{host};

  Fixture() {
    host.jobsAtOnce = true;
    // bind ties the flow to the login data, the notice list and the notice settings; the callback
    // hands the shared records to each window the flow opens.
    flow.bind(&records.login, list.get(), &settings,
              [this](ORBWindowController& w) { records.handTo(w); });
  }
  ~Fixture() { flow.afterLogout(); }
  // The id of the notice on screen, "" when none.
  std::string shown() {
    ORBNoticeWindowController* w = flow.window();
    if (!w || !w->isVisible()) return {};
    // The id comes from the list entry at the flow's display index, so this relies on that index
    // matching the window on screen.
    return list->getNoticeData(flow.getDisplayNoticeIdx())->getNoticeId();
  }
  void ok(bool tick = false) {
    ORBNoticeWindowController* w = flow.window();
    QVERIFY(w);
    if (auto* box = child<QCheckBox>(w, "chkConfirm")) box->setChecked(tick);
    QTest::mouseClick(child<QPushButton>(w, "btnOK"), Qt::LeftButton);
    // Three event-loop passes let the window's close and the flow's choice of the next notice run
    // before the caller checks.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
};

}  // namespace

class NoticeFlowTest : public QObject {
  Q_OBJECT

 private slots:
  // m2 is marked read first, so the poll shows m1, OK moves on to m3, and the next OK leaves
  // nothing, with index -1.
  void threeMessagesSecondReadShowFirstThenThirdThenNone() {
    Fixture f;
    QCOMPARE(f.list->readNotice("m2"), 0);
    f.host.fakeService.notices = {message("m1"), message("m2"), message("m3")};
    f.flow.asyncLoadNotice();
    QCOMPARE(f.shown(), std::string("m1"));
    f.ok();
    QCOMPARE(f.shown(), std::string("m3"));
    f.ok();
    QCOMPARE(f.shown(), std::string());
    QCOMPARE(f.flow.getDisplayNoticeIdx(), -1);
    f.flow.asyncLoadNotice();
    QCOMPARE(f.shown(), std::string());  // all read now

    // After a restart of the program the read-notice file still holds them.
    NoticeList reloaded("acct-1", f.host.dirPath);
    QCOMPARE(reloaded.load(), 0);
    QVERIFY(reloaded.checkRead("m1"));
    QVERIFY(reloaded.checkRead("m3"));
  }

  // The second poll, made while m1 is still open, must not contact the service at all.
  void aPollWhileANoticeIsOpenFetchesNothing() {
    Fixture f;
    f.host.fakeService.notices = {message("m1")};
    f.flow.asyncLoadNotice();
    QCOMPARE(f.host.fakeService.noticeFetches, 1);
    f.flow.asyncLoadNotice();
    QCOMPARE(f.host.fakeService.noticeFetches, 1);
    QCOMPARE(f.shown(), std::string("m1"));
  }

  // Two polls with the box unticked bring the warning back. The third poll's OK with the box
  // ticked marks it read, so the fourth poll fetches but shows nothing: four fetches in all.
  void aWarningComesBackAtEachPollUntilTicked() {
    Fixture f;
    f.host.fakeService.notices = {usage(1)};
    for (int poll = 0; poll < 2; ++poll) {
      f.flow.asyncLoadNotice();
      QCOMPARE(f.shown(), std::string("202612"));
      f.ok(false);
    }
    f.flow.asyncLoadNotice();
    f.ok(true);
    f.flow.asyncLoadNotice();
    QCOMPARE(f.shown(), std::string());
    QCOMPARE(f.host.fakeService.noticeFetches, 4);
  }

  // With the usage flag off only m1 is shown. Once the flag is on, the monthly notice appears
  // without a confirm box and is not shown again after OK.
  void monthlyUsageFollowsTheUsageFlag() {
    Fixture f;
    f.host.fakeService.notices = {usage(-1), message("m1")};
    f.settings.setUsageFlg(false);
    f.flow.asyncLoadNotice();
    QCOMPARE(f.shown(), std::string("m1"));
    f.ok();
    f.settings.setUsageFlg(true);
    f.flow.asyncLoadNotice();
    QCOMPARE(f.shown(), std::string("202612"));
    QVERIFY(!child<QCheckBox>(f.flow.window(), "chkConfirm"));
    f.ok();  // shown once a month
    f.flow.asyncLoadNotice();
    QCOMPARE(f.shown(), std::string());
  }

  // A failing fetch code shows one error alert and leaves the flow idle. With the session invalid,
  // the next poll reopens the login form instead of fetching, so the fetch count stays at 1.
  void failuresAndALostSession() {
    Fixture f;
    f.host.fakeService.noticeCode = 1301;
    f.flow.asyncLoadNotice();
    QCOMPARE(f.host.fakeAlerts.shown, std::vector<std::string>{"error:1301"});
    QVERIFY(!f.flow.isBusy());
    f.host.sessionValid = false;
    f.flow.asyncLoadNotice();
    QCOMPARE(f.host.loginFormsReopened, 1);
    QCOMPARE(f.host.fakeService.noticeFetches, 1);
  }

  // afterLogout closes the open window, empties the list and resets the display index, all without
  // marking m1 read.
  void logoutClosesTheWindowAndLeavesTheNoticeUnread() {
    Fixture f;
    f.host.fakeService.notices = {message("m1")};
    f.flow.asyncLoadNotice();
    QPointer<ORBNoticeWindowController> window = f.flow.window();
    f.flow.afterLogout();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QVERIFY(!window);
    QCOMPARE(f.list->getNoticeDataCount(), 0);
    QVERIFY(!f.list->checkRead("m1"));
    QCOMPARE(f.flow.getDisplayNoticeIdx(), -1);
  }

  // Here jobs are queued rather than run at once. Logging out before the poll's job runs means the
  // service is never asked, login is never reopened even with the session invalid, and nothing is
  // shown.
  void aPollAnsweredAfterLogoutDoesNothing() {
    Fixture f;
    f.host.jobsAtOnce = false;
    f.host.fakeService.notices = {message("m1")};
    f.flow.asyncLoadNotice();
    f.flow.afterLogout();
    f.host.sessionValid = false;
    f.host.finishJobs();
    QCOMPARE(f.host.fakeService.noticeFetches, 0);
    QCOMPARE(f.host.loginFormsReopened, 0);
    QVERIFY(!f.flow.isBusy());
    QCOMPARE(f.shown(), std::string());
  }
};

QTEST_MAIN(NoticeFlowTest)
#include "NoticeFlowTest.moc"
