// The drop window: which drops it takes, where it sits, and what a drop hands on.
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTest>

#include "settings/WidgetSettings.h"
#include "ui/ORBDropWindowController.h"
#include "ui/UriListDrop.h"
#include "ui/WindowTestSupport.h"

using namespace ui_test;

using Paths = std::vector<std::string>;
// QTest data columns need their type registered with the meta-type system, and a vector of strings
// is not registered by default.
Q_DECLARE_METATYPE(Paths)

class DropWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void uriLists_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<Paths>("paths");
    // The percent-encoded UTF-8 bytes decode to the non-Latin folder name in the expected path.
    QTest::newRow("two local entries, CR LF")
        << QByteArray("file:///home/a/x.txt\r\nfile:///home/a/%E5%86%99%E7%9C%9F\r\n") << true
        << Paths{"/home/a/x.txt", "/home/a/写真"};
    QTest::newRow("comment lines are no entries")
        << QByteArray("# from the file manager\r\nfile:///tmp/f\r\n") << true << Paths{"/tmp/f"};
    QTest::newRow("localhost") << QByteArray("file://localhost/tmp/f") << true << Paths{"/tmp/f"};
    // A single non-file entry rejects the whole list rather than just being skipped.
    QTest::newRow("one web address refuses all")
        << QByteArray("file:///tmp/f\r\nhttps://example.test/x\r\n") << false << Paths{};
    QTest::newRow("another host") << QByteArray("file://server/share/f") << false << Paths{};
    // A list with no entries left after removing comments is refused, not taken as empty.
    QTest::newRow("nothing") << QByteArray("# only a comment\r\n") << false << Paths{};
  }
  void uriLists() {
    QFETCH(QByteArray, list);
    QFETCH(bool, taken);
    QFETCH(Paths, paths);
    const auto got = UriListDrop::localPaths(list);
    QCOMPARE(got.has_value(), taken);
    if (taken) QCOMPARE(*got, paths);
  }

  // With a 1000x800 area and a 100x100 window, the spots keep a 16-pixel margin. '3' lands at
  // 1000-100-16=884 and 800-100-16=684. The digits follow a keypad: 7 is top-left, 9 top-right, 1
  // bottom-left. An unknown key like 'x' falls back to the '1' spot.
  void spotsFollowTheKeypad() {
    const QRect area(0, 0, 1000, 800);
    const QSize size(100, 100);
    QCOMPARE(ORBDropWindowController::spotPosition('7', area, size), QPoint(16, 16));
    QCOMPARE(ORBDropWindowController::spotPosition('3', area, size), QPoint(884, 684));
    QCOMPARE(ORBDropWindowController::spotPosition('1', area, size), QPoint(16, 684));
    QCOMPARE(ORBDropWindowController::spotPosition('x', area, size), QPoint(16, 684));
    // (850,30) is nearest the top-right spot, and (420,380) is nearest the centre spot, '5'.
    QCOMPARE(ORBDropWindowController::nearestSpot(QPoint(850, 30), area, size), '9');
    QCOMPARE(ORBDropWindowController::nearestSpot(QPoint(420, 380), area, size), '5');
  }

  void placedFromTheSettingsAndHandsDropsOn() {
    FakeAppHost host;
    WidgetSettings widget("acct-1", host.dirPath);
    widget.setWidgetPos('9');
    ORBDropWindowController window(host, &widget);
    Paths dropped;
    window.setDropped([&](const Paths& paths) { dropped = paths; });
    // The position is read from the settings only when applySettings is called, before the window
    // is shown.
    window.applySettings();
    window.show();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(window.pos(), ORBDropWindowController::spotPosition('9', area, window.size()));
    QVERIFY(window.acceptDrops());
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);

    QMimeData mime;
    mime.setData("text/uri-list", "file:///tmp/a\r\nfile:///tmp/b\r\n");
    // A drag of local files is accepted on enter, and the drop hands the decoded paths to the
    // setDropped callback in list order.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(dropped, (Paths{"/tmp/a", "/tmp/b"}));

    dropped.clear();
    QMimeData web;
    web.setData("text/uri-list", "https://example.test/a\r\n");
    // A web address is refused on enter. Even when the drop is sent anyway, no paths reach the
    // callback.
    QDragEnterEvent webEnter(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &webEnter);
    QVERIFY(!webEnter.isAccepted());
    QDropEvent refused(QPointF(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &refused);
    QVERIFY(dropped.empty());
  }

  void movedItSettlesOnTheNearestSpotAndSavesIt() {
    FakeAppHost host;
    WidgetSettings widget("acct-1", host.dirPath);
    ORBDropWindowController window(host, &widget);
    window.applySettings();
    window.show();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint target = ORBDropWindowController::spotPosition('9', area, window.size());
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The move has the cursor released 20 pixels left of and 25 below the '9' spot, close enough
    // that the window snaps to that spot on release.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(target + QPoint(-20, 25)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(window.pos(), target);
    // The in-memory setting changes at once. The saved file is read back only after finishJobs
    // runs the host's queued jobs.
    QCOMPARE(widget.getWidgetPos(), '9');
    host.finishJobs();
    WidgetSettings saved("acct-1", host.dirPath);
    saved.load();
    QCOMPARE(saved.getWidgetPos(), '9');
  }
};

QTEST_MAIN(DropWindowTest)
#include "DropWindowTest.moc"
