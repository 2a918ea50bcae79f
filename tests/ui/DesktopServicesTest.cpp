/*
 * Checks the desktop helpers. Web page addresses are joined onto a base address. A file is passed
 * to the desktop opener as a file URL, which a slot on this test catches. The folder chooser opens
 * a window-modal, directories-only dialog and reports one chosen path.
 */
#include <QDesktopServices>
#include <QFileDialog>
#include <QTest>
#include <QWidget>

#include "ui/DesktopWebPages.h"
#include "ui/DialogFolderChooser.h"

class DesktopServicesTest : public QObject {
  Q_OBJECT

 public slots:
  // setUrlHandler invokes this method by name, so it has to be a slot.
  void capture(const QUrl& url) { captured_.push_back(url); }

 private slots:
  void webPageAddresses() {
    const DesktopWebPages pages("https://tessara.example:8443/");
    const struct {
      WebPage page;
      const char* address;
    } cases[] = {
        {WebPage::Download, "https://tessara.example:8443/download"},
        {WebPage::PasswordHelp, "https://tessara.example:8443/password"},
        {WebPage::SignUp, "https://tessara.example:8443/signup"},
        {WebPage::ProvisionalLogin, "https://tessara.example:8443/provisional"},
    };
    for (const auto& c : cases) QCOMPARE(pages.addressOf(c.page), std::string(c.address));
  }

  // The installer reaches the desktop's opener as a file URL of its exact path.
  void aFileIsHandedToTheOpenerAsAFileUrl() {
    // The handler is removed right after the call, so later code reaches the real opener again.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "capture");
    // The space and the '#' make sure the path survives as a local file, where '#' in URL text
    // would start a fragment.
    DesktopWebPages("https://tessara.example").openFile("/tmp/tessara-installer-Ab12/x y#1.deb");
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(captured_.size(), 1);
    QVERIFY(captured_.front().isLocalFile());
    QCOMPARE(captured_.front().toLocalFile(),
             QStringLiteral("/tmp/tessara-installer-Ab12/x y#1.deb"));
  }

  void folderChooserIsAWindowModalFolderDialog() {
    QWidget window;
    window.show();
    std::string chosen;
    int answers = 0;
    // chooseFolder returns while the dialog is still showing, so the dialog is found as the
    // window's child and answered by emitting fileSelected.
    DialogFolderChooser().chooseFolder(&window, [&](const std::string& path) {
      chosen = path;
      ++answers;
    });
    auto* dialog = window.findChild<QFileDialog*>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
    QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    emit dialog->fileSelected(QStringLiteral("/home/tester/写真/"));
    QCOMPARE(answers, 1);
    // The trailing slash of the selected folder is dropped, and the callback runs exactly once.
    QCOMPARE(chosen, std::string("/home/tester/写真"));
  }

 private:
  QList<QUrl> captured_;
};

QTEST_MAIN(DesktopServicesTest)
#include "DesktopServicesTest.moc"
