/*
 * Tests the restore wizard's four windows against fake services. WizardService answers the restore
 * file list from a preset entries vector and marks each entry as present if it exists under the
 * destination; Wizard bundles a RunWindowsWorld with that service and a chooser answering a preset
 * folder. The first test picks a source with no restore points and expects error 8007 with step 1
 * left open. The second walks source chooser, restore point, destination and the two questions,
 * then checks the saved history record, the destination passed to the service and the files left
 * once the hidden run ends.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>

#include "records/BackupFileData.h"
#include "records/BackupFileList.h"
#include "records/HistoryList.h"
#include "support/FakeAccountService.h"
#include "ui/FolderChooser.h"
#include "ui/ORBRestoreSettings2WindowController.h"
#include "ui/ORBRestoreSettings3WindowController.h"
#include "ui/ORBRestoreSettings4WindowController.h"
#include "ui/ORBRestoreSettingsWindowController.h"
#include "ui/support/RunWindowsWorld.h"

using namespace ui_test;

namespace {

// The service's file list for a restore: what `entries` names, with the target flag set as the
// service answer's reader sets it (the file is there locally).
class WizardService : public FakeAccountService {
 public:
  // One file-list entry; relativePath uses ':' between levels.
  struct Entry {
    std::string id;
    std::string relativePath;
    bool folder;
  };
  std::vector<Entry> entries;
  std::string askedDestination;

  // Records the destination asked for, then builds one BackupFileData per entry in order: folders
  // get size 0, files 4, matching the four-byte contents used below. The ':' separators become '/'
  // to test local presence: "photos:a.jpg" checks destination/photos/a.jpg.
  int getRestoreFileList(BackupFileList& out, const std::string&, const std::string&,
                         const std::string&, const std::string& toFolder) override {
    askedDestination = toFolder;
    for (const Entry& e : entries) {
      BackupFileData f;
      f.setFileId(e.id);
      f.setFileRelativePath(e.relativePath);
      f.setFolderFlg(e.folder);
      f.setFileSize(e.folder ? 0 : 4);
      std::string local = e.relativePath;
      std::replace(local.begin(), local.end(), ':', '/');
      f.setTarget(std::filesystem::exists(toFolder + "/" + local));
      f.setStatus('5');
      out.addBackupFileData(f);
    }
    return 0;
  }
};

// Answers every folder request at once with the preset path.
class AnsweringChooser : public FolderChooser {
 public:
  std::string path;
  void chooseFolder(QWidget*, std::function<void(const std::string&)> chosen) override {
    chosen(path);
  }
};

// First visible top-level window of the given type, or null.
template <class Window>
Window* topLevel() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* found = qobject_cast<Window*>(w); found && found->isVisible()) return found;
  }
  return nullptr;
}

}  // namespace

class RestoreWizardTest : public QObject {
  Q_OBJECT

 private:
  // Fixture: folder "p" and file "m" under the backup area, "a.jpg" inside "p", and two restore
  // points for "p" only, so choosing "m" gives a source with no points.
  struct Wizard {
    RunWindowsWorld world;
    WizardService service;
    AnsweringChooser chooser;
    Wizard() {
      world.login.setAccountId("acct-1");
      world.host.accountService = &service;
      world.host.chooser = &chooser;
      service.files["p"] =
          FakeAccountService::file("p", "photos", "/自動バックアップ/photos", true);
      service.files["m"] =
          FakeAccountService::file("m", "memo.txt", "/自動バックアップ/memo.txt", false);
      service.children["auto"] = {service.files["p"], service.files["m"]};
      service.children["p"] = {
          FakeAccountService::file("a", "a.jpg", "/自動バックアップ/photos/a.jpg", false)};
      service.points["p"] = {"20261130120000", "20261201083000"};
    }
    // Wires a new step 1 window to the world's lists and shows it; callers hold it in a QPointer,
    // since it is destroyed when the wizard ends.
    ORBRestoreSettingsWindowController* open() {
      auto* step1 = new ORBRestoreSettingsWindowController(world.host);
      step1->setLoginData(&world.login);
      step1->setRestoreHistoryList(&world.restoreHistory);
      step1->setBackupHistoryList(&world.backupHistory);
      step1->setRestoreManagement(&world.restores);
      step1->setBackupManagement(&world.backups);
      step1->showSelf();
      return step1;
    }
  };

  static QPushButton* button(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // Returns an empty string when no label has that name.
  static QString label(QWidget* w, const char* name) {
    auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QString();
  }

 private slots:
  void sourceWithoutRestorePointIs8007AndStep1Stays();
  void restoreFromTheWizardAsksAboutMissingFiles();
};

void RestoreWizardTest::sourceWithoutRestorePointIs8007AndStep1Stays() {
  Wizard w;
  QPointer<ORBRestoreSettingsWindowController> step1 = w.open();
  // Next stays disabled until a source is set.
  QVERIFY(!button(step1, "btnNext")->isEnabled());
  step1->setSource("m");
  QTRY_VERIFY(button(step1, "btnNext")->isEnabled());
  QCOMPARE(label(step1, "lblSourcePath"), QStringLiteral("/自動バックアップ/memo.txt"));
  // "m" has no restore points, so Next reports error 8007 instead of opening step 2.
  button(step1, "btnNext")->click();
  QTRY_COMPARE(w.world.host.alerts_.errors, std::vector<int>{8007});
  QVERIFY(step1->isVisible());
  QVERIFY(!topLevel<ORBRestoreSettings2WindowController>());
  step1->close();
}

void RestoreWizardTest::restoreFromTheWizardAsksAboutMissingFiles() {
  Wizard w;
  const std::string destination = w.world.root + "/restore-to";
  // a.jpg exists locally with "old!" while b.jpg does not, so only b.jpg is missing and the
  // missing-file question is asked.
  std::filesystem::create_directories(destination + "/photos");
  libs_test::writeFile(destination + "/photos/a.jpg", "old!");
  w.chooser.path = destination;
  w.service.entries = {
      {"p", "photos", true}, {"a", "photos:a.jpg", false}, {"b", "photos:b.jpg", false}};
  // Contents the run downloads for a.jpg and b.jpg.
  w.world.service.files["a"] = "AAAA";
  w.world.service.files["b"] = "BBBB";

  QPointer<ORBRestoreSettingsWindowController> step1 = w.open();
  int formId = -1;
  bool closeParent = false;
  // Captures the closing window's form id and close-parent flag for the checks after the wizard
  // ends.
  step1->setClosedEvent([&](ORBWindowController& closed) {
    formId = closed.getOpenFormId();
    closeParent = closed.getCloseParent();
  });
  screenshot(*step1, QStringLiteral("restore-wizard-1-source"));

  // The source chooser: the area's contents, a folder's children when it is expanded.
  button(step1, "btnSelectSource")->click();
  ORBRestoreSettings4WindowController* chooser = nullptr;
  QTRY_VERIFY((chooser = topLevel<ORBRestoreSettings4WindowController>()));
  // Step 1 hides while the chooser is shown.
  QVERIFY(step1->isHidden());
  QTRY_COMPARE(chooser->tree()->topLevelItemCount(), 2);
  QTreeWidgetItem* photos = chooser->tree()->topLevelItem(0);
  QCOMPARE(photos->text(0), QStringLiteral("photos"));
  // Folder and file items must carry different icons.
  QVERIFY(photos->icon(0).cacheKey() != chooser->tree()->topLevelItem(1)->icon(0).cacheKey());
  photos->setExpanded(true);
  // Expanding "p" loads its single child.
  QTRY_COMPARE(photos->childCount(), 1);
  // With no current item Next is disabled.
  chooser->tree()->setCurrentItem(nullptr);
  QVERIFY(!button(chooser, "btnNext")->isEnabled());  // nothing chosen
  chooser->tree()->setCurrentItem(photos);
  QVERIFY(button(chooser, "btnNext")->isEnabled());
  screenshot(*chooser, QStringLiteral("restore-wizard-1-chooser"));
  button(chooser, "btnNext")->click();

  QTRY_VERIFY(step1->isVisible());
  QTRY_COMPARE(label(step1, "lblSourcePath"), QStringLiteral("/自動バックアップ/photos"));
  QTRY_VERIFY(button(step1, "btnNext")->isEnabled());
  screenshot(*step1, QStringLiteral("restore-wizard-1-chosen"));
  button(step1, "btnNext")->click();

  ORBRestoreSettings2WindowController* step2 = nullptr;
  QTRY_VERIFY((step2 = topLevel<ORBRestoreSettings2WindowController>()));
  // Both points of "p" are listed as formatted labels in the order given.
  QCOMPARE(step2->restorePoints()->count(), 2);
  QCOMPARE(step2->restorePoints()->itemText(0), QStringLiteral("2026年11月30日 12時00分 時点"));
  QCOMPARE(step2->restorePoints()->itemText(1), QStringLiteral("2026年12月01日 08時30分 時点"));
  QVERIFY(button(step2, "btnNext")->isEnabled());
  screenshot(*step2, QStringLiteral("restore-wizard-2-point"));
  button(step2, "btnNext")->click();

  ORBRestoreSettings3WindowController* step3 = nullptr;
  QTRY_VERIFY((step3 = topLevel<ORBRestoreSettings3WindowController>()));
  // Next waits for a destination; the chooser supplies it synchronously on the click.
  QVERIFY(!button(step3, "btnNext")->isEnabled());  // no destination yet
  button(step3, "btnSelectFolder")->click();
  QCOMPARE(label(step3, "lblDestination"), QString::fromStdString(destination));
  QVERIFY(button(step3, "btnNext")->isEnabled());
  screenshot(*step3, QStringLiteral("restore-wizard-3-destination"));

  w.world.host.alerts_.answers = {true, false};  // run it; do not fetch the missing file
  button(step3, "btnNext")->click();
  QTRY_VERIFY(!step1);
  QCOMPARE(formId, 4);
  QVERIFY(!closeParent);  // the opener of the wizard routes form id 4
  const std::vector<std::string> asked = {
      "復元を実行してよろしいですか？（MWPCE022）",
      "復元するファイルの中に、このパソコンに存在しないファイルが含まれています。\n"
      "ダウンロードしてよろしいですか？(MWPCE023)"};
  QCOMPARE(w.world.host.alerts_.texts, asked);
  // The service must be asked for the list with the chosen destination.
  QCOMPARE(w.service.askedDestination, destination);

  HistoryData* record = w.world.restoreList.getHistoryData(0);
  QVERIFY(record);
  QCOMPARE(record->getFromFolder(), std::string("/自動バックアップ/photos"));
  QCOMPARE(record->getFromFileId(), std::string("p"));
  QCOMPARE(record->getToFolder(), destination);
  // The target date is the first point, the one selected by default.
  QCOMPARE(record->getTargetDate(), std::string("20261130120000"));
  // False because the missing-file question was answered no.
  QVERIFY(!record->getNotExistDownloadFlg());
  QCOMPARE(record->getClientRestoreId().size(), std::size_t{32});
  // The record is in the store before the run ends.
  QCOMPARE(w.world.store.restoreList.getHistoryDataCount(), 1);  // saved before the run

  QTRY_COMPARE(w.world.restores.getControllerCount(), 0);  // hidden, closed at its end
  // After the run, b.jpg was not fetched and a.jpg was replaced, "old!" becoming "AAAA".
  QCOMPARE(record->getStatus(), '1');
  QVERIFY(!std::filesystem::exists(destination + "/photos/b.jpg"));
  std::ifstream replaced(destination + "/photos/a.jpg");
  std::string content((std::istreambuf_iterator<char>(replaced)), {});
  QCOMPARE(content, std::string("AAAA"));
}

QTEST_MAIN(RestoreWizardTest)
#include "RestoreWizardTest.moc"
