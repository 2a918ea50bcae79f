// The hand-over message between a second start and the running program.
#include <QTest>

#include "app/InstanceMessage.h"
#include "app/InstanceServer.h"

class InstanceMessageTest : public QObject {
  Q_OBJECT

 private slots:
  void roundTrips_data();
  void roundTrips();
  void partialAndDamagedBytes();
  void onlyAbsoluteExistingPathsPass();
  void socketLivesInAPrivateRuntimeDirectory();
};

void InstanceMessageTest::roundTrips_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QStringList>("paths");
  // Paths with spaces and non-ASCII letters check that encoding keeps them intact; the other two
  // kinds carry no paths.
  QTest::newRow("open") << int(InstanceMessage::Kind::Open)
                        << QStringList{"/tmp/a b.txt", "/home/ユーザー/写真 1"};
  QTest::newRow("reopen") << int(InstanceMessage::Kind::Reopen) << QStringList();
  QTest::newRow("upload window") << int(InstanceMessage::Kind::UploadWindow) << QStringList();
}

void InstanceMessageTest::roundTrips() {
  QFETCH(int, kind);
  QFETCH(QStringList, paths);
  InstanceMessage m;
  m.kind = static_cast<InstanceMessage::Kind>(kind);
  m.paths = paths;
  // Four extra bytes after the message check that decoding stops at the message's end and reports
  // only the bytes it used.
  const QByteArray bytes = m.encode() + QByteArray("next");
  qsizetype used = 0;
  auto back = InstanceMessage::decode(bytes, used);
  QVERIFY(back);
  QCOMPARE(int(back->kind), kind);
  QCOMPARE(back->paths, paths);
  QCOMPARE(used, bytes.size() - 4);
}

void InstanceMessageTest::partialAndDamagedBytes() {
  InstanceMessage m;
  m.kind = InstanceMessage::Kind::Open;
  m.paths = {"/x"};
  const QByteArray whole = m.encode();
  // Every strict prefix of a valid message must decode to nothing with used set to 0, meaning more
  // bytes are needed; used starts at 5 so the reset is visible.
  for (qsizetype n = 0; n < whole.size(); ++n) {
    qsizetype used = 5;
    QVERIFY(!InstanceMessage::decode(whole.left(n), used));
    QCOMPARE(used, qsizetype(0));
  }
  struct Damage {
    qsizetype at;
    char value;
  } damages[] = {{4, 2}, {5, 9}, {5, 0}, {0, 0x7f}};
  // Each damage overwrites one byte of a valid message; decoding must refuse it and set used to
  // -1, unlike the 0 of a short read.
  for (const Damage& d : damages) {
    QByteArray bad = whole;
    bad[d.at] = d.value;
    qsizetype used = 0;
    QVERIFY(!InstanceMessage::decode(bad, used));
    QCOMPARE(used, qsizetype(-1));
  }
  QByteArray lying = whole;
  lying[9] = 0x10;  // a path count beyond the bytes
  qsizetype used = 0;
  QVERIFY(!InstanceMessage::decode(lying, used));
  QCOMPARE(used, qsizetype(-1));
}

void InstanceMessageTest::onlyAbsoluteExistingPathsPass() {
  QTemporaryDir dir;
  const QString exists = dir.path() + "/写真 1.jpg";
  QFile(exists).open(QIODevice::WriteOnly);
  // Only absolute paths that exist pass, directories included, in their input order; the relative
  // name and the missing path are dropped.
  QCOMPARE(
      InstanceServer::checkedPaths({exists, "relative.txt", dir.path() + "/missing", dir.path()}),
      (QStringList{exists, dir.path()}));
}

void InstanceMessageTest::socketLivesInAPrivateRuntimeDirectory() {
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  const QString a = InstanceMessage::socketPath("/data/one");
  // The socket sits under the runtime directory's tessara folder and differs for each data
  // directory, so two data directories never share one.
  QVERIFY(a.startsWith(runtime.path() + "/tessara/"));
  QVERIFY(a != InstanceMessage::socketPath("/data/two"));
  QVERIFY(InstanceMessage::prepareSocketDir(a));
  QFile::Permissions p = QFileInfo(runtime.path() + "/tessara").permissions();
  QVERIFY(p & QFile::ExeOwner);
  // The folder must be owner-only, with no read for group or others and no search for others.
  QVERIFY(!(p & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther)));
  qputenv("XDG_RUNTIME_DIR", "");
  // With an empty runtime directory variable there is no socket path at all.
  QVERIFY(InstanceMessage::socketPath("/data/one").isEmpty());
}

QTEST_MAIN(InstanceMessageTest)
#include "InstanceMessageTest.moc"
