/*
 * Tests the archive window reached by viewing a zip item in the scrapbook, and the extraction
 * dialog that window opens. Unzipping builds a zip with writeZip, stores it as an item, opens the
 * scrapbook on the download tab and views row 0, leaving the archive window in unzip. extract()
 * then drives the extraction dialog into the dest folder and waits for extraction to end. The
 * tests cover member listing, viewing, selection order, the overwrite and folder options, refused
 * members, making folders, and archives that cannot be opened, and they read results from the
 * fixture's message records and the files written.
 */
#include "formkit.h"
#include "ziptestkit.h"

#include "scrapbook/forms/frmunzip.h"
#include "scrapbook/forms/frmviewer.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>

using namespace hv;
using namespace hv::scrapbook;

namespace {

// "<missing>" makes a file that was never extracted fail comparison against any expected content.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The scrapbook with one zip item, viewed: the archive window is open.
struct Unzipping : ScrapbookFixture {
    // Stays null when viewing did not open the archive window; each test asserts on it first.
    frmUnZip* unzip = nullptr;
    QString dest;

    explicit Unzipping(const QList<TestMember>& members) {
        const QString zip = dir.filePath(QStringLiteral("made.zip"));
        EXPECT_TRUE(writeZip(zip, members));
        QFile f(zip);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // The upper-case ".ZIP" in the item name still opens the archive window.
        storeItem(QStringLiteral("Pack.ZIP"), f.readAll());
        dest = dir.filePath(QStringLiteral("out"));
        // dest exists before any extraction, so the folder chooser can return it.
        QDir().mkpath(dest);
        open();
        form->Scapbook->setCurrentIndex(2);
        form->grdDownloads->selectRow(0);
        QTest::mouseClick(form->cmdScap3[0], Qt::LeftButton);
        unzip = visibleWindow<frmUnZip>();
    }

    // UnZip in the archive window, then the extraction dialog set up by setUp and run.
    frmUnZipFiles* extract(const std::function<void(frmUnZipFiles*)>& setUp) {
        QTest::mouseClick(unzip->cmdExtract, Qt::LeftButton);
        auto* files = visibleWindow<frmUnZipFiles>();
        // Returns null when no dialog appeared, leaving the caller to assert.
        if (!files)
            return nullptr;
        EXPECT_FALSE(unzip->isVisible());
        // folderAnswer is what the fixture hands back to the folder chooser that cmdFolder opens,
        // so the dialog's folder becomes dest.
        folderAnswer = dest;
        QTest::mouseClick(files->cmdFolder, Qt::LeftButton);
        setUp(files);
        // The spy is attached before the click. If extraction already ended during the click, the
        // signal is recorded and no wait is needed; otherwise the wait allows ten seconds.
        QSignalSpy ended(files, &frmUnZipFiles::extractionEnded);
        QTest::mouseClick(files->cmdExtract, Qt::LeftButton);
        if (ended.isEmpty()) {
            EXPECT_TRUE(ended.wait(10000));
        }
        return files;
    }
};

TEST(Unzip, TheArchiveWindowListsTheMembersInPlaceOfTheScrapbook) {
    Unzipping u(
        {{QStringLiteral("a.txt"), QByteArray(3000, 'a')}, {QStringLiteral("docs/b.txt"), "bee"}});
    ASSERT_NE(u.unzip, nullptr);
    EXPECT_FALSE(u.form->isVisible());
    EXPECT_EQ(u.unzip->windowTitle(), QStringLiteral("Brindell's Halvoran 3.0 - [Unzipper]"));
    // Columns: name, size (3000), a compressed size below 3000 because the repeated 'a'
    // compresses, and a non-empty column 3.
    ASSERT_EQ(u.unzip->grdZip->rowCount(), 2);
    EXPECT_EQ(u.unzip->grdZip->item(1, 0)->text(), QStringLiteral("docs/b.txt"));
    EXPECT_EQ(u.unzip->grdZip->item(0, 1)->text(), QStringLiteral("3000"));
    EXPECT_LT(u.unzip->grdZip->item(0, 2)->text().toInt(), 3000);
    EXPECT_FALSE(u.unzip->grdZip->item(0, 3)->text().isEmpty());

    u.unzip->grdZip->clearSelection();
    QTest::mouseClick(u.unzip->cmdView, Qt::LeftButton);
    EXPECT_EQ(u.lastMessage(), QStringLiteral("No item(s) selected."));
    // Viewing a member writes it to the user's temp folder under its base name, b.txt without
    // docs/, and shows that copy.
    u.unzip->grdZip->selectRow(1);
    QTest::mouseClick(u.unzip->cmdView, Qt::LeftButton);
    auto* viewer = ScrapbookFixture::visibleWindow<frmViewer>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->findChild<QPlainTextEdit*>()->toPlainText(), QStringLiteral("bee"));
    EXPECT_EQ(
        readFile(u.session.layout.userTmpFolder(QStringLiteral("3")) + QStringLiteral("/b.txt")),
        "bee");
    viewer->close();

    QTest::mouseClick(u.unzip->cmdHelp, Qt::LeftButton);
    // Help in the archive window asks for context 1200.
    EXPECT_EQ(u.helps.value(0), 1200);
    QTest::keyClick(u.unzip, Qt::Key_Escape);
    // processEvents lets the close handling run before the scrapbook is checked.
    QApplication::processEvents();
    EXPECT_TRUE(u.form->isVisible()) << "closing the archive window brings the scrapbook back";
}

TEST(Unzip, SelectedFilesInSelectionOrderWithOverwriteOffAndOn) {
    Unzipping u({{QStringLiteral("a.txt"), "new a"},
                 {QStringLiteral("sub/b.txt"), "new b"},
                 {QStringLiteral("c.txt"), "new c"},
                 {QStringLiteral("d.txt"), "new d"}});
    ASSERT_NE(u.unzip, nullptr);
    // selectedMembers keeps the selection order c, a, b rather than row order.
    ScrapbookFixture::selectRows(u.unzip->grdZip, {2, 0, 1});
    EXPECT_EQ(u.unzip->selectedMembers(),
              (QStringList{QStringLiteral("c.txt"), QStringLiteral("a.txt"),
                           QStringLiteral("sub/b.txt")}));
    // An a.txt with old content already in dest tests whether the overwrite option is obeyed.
    QFile old(u.dest + QStringLiteral("/a.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old a");
    old.close();

    // The dialog opens with opWhich[0] and overwrite checked. Choosing opWhich[1] with overwrite
    // off extracts only the three selected members, keeps the old a.txt, and leaves d.txt out.
    auto* files = u.extract([](frmUnZipFiles* d) {
        EXPECT_TRUE(d->opWhich[0]->isChecked());
        EXPECT_TRUE(d->chkOverwrite->isChecked());
        EXPECT_EQ(d->chkOverwrite->text(), QStringLiteral("Overwite Existing Files"));
        d->opWhich[1]->setChecked(true);
        d->chkOverwrite->setChecked(false);
    });
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(u.lastMessage(), QStringLiteral("Files have been unzipped to:") + u.dest);
    EXPECT_EQ(u.box.last().helpContext, QStringLiteral("3100"));
    EXPECT_EQ(readFile(u.dest + QStringLiteral("/a.txt")), "old a");
    EXPECT_EQ(readFile(u.dest + QStringLiteral("/sub/b.txt")), "new b");
    EXPECT_EQ(readFile(u.dest + QStringLiteral("/c.txt")), "new c");
    EXPECT_FALSE(QFile::exists(u.dest + QStringLiteral("/d.txt")));
    QApplication::processEvents();
    EXPECT_TRUE(u.unzip->isVisible()) << "the archive window comes back";

    // The next run opens with the defaults again, so all four members are extracted with overwrite
    // on. With chkDir off, sub/b.txt lands as b.txt directly in dest.
    u.extract([](frmUnZipFiles* d) { d->chkDir->setChecked(false); });
    EXPECT_EQ(readFile(u.dest + QStringLiteral("/a.txt")), "new a");
    EXPECT_EQ(readFile(u.dest + QStringLiteral("/b.txt")), "new b") << "without folder names";
    EXPECT_EQ(readFile(u.dest + QStringLiteral("/d.txt")), "new d");

    // With opWhich[1] and nothing selected, the dialog refuses and stays open; Cancel returns to
    // the archive window.
    u.unzip->grdZip->clearSelection();
    QTest::mouseClick(u.unzip->cmdExtract, Qt::LeftButton);
    auto* none = ScrapbookFixture::visibleWindow<frmUnZipFiles>();
    ASSERT_NE(none, nullptr);
    none->opWhich[1]->setChecked(true);
    QTest::mouseClick(none->cmdExtract, Qt::LeftButton);
    EXPECT_EQ(u.lastMessage(), QStringLiteral("No item(s) selected."));
    EXPECT_TRUE(none->isVisible());
    QTest::mouseClick(none->cmdCancel, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(u.unzip->isVisible());
}

TEST(Unzip, RefusedMembersAreReportedAndTheOthersExtract) {
    // The members are one whose path climbs out of the folder, one made as a link (third field),
    // one with a password (fourth field), and one plain file.
    Unzipping u({{QStringLiteral("../escape.txt"), "bad"},
                 {QStringLiteral("link"), "/etc/passwd", true},
                 {QStringLiteral("secret.txt"), "s", false, QStringLiteral("pw")},
                 {QStringLiteral("fine.txt"), "fine"}});
    ASSERT_NE(u.unzip, nullptr);
    u.extract([](frmUnZipFiles*) {});
    EXPECT_EQ(u.lastMessage(), QStringLiteral("Files have been unzipped to:") + u.dest);
    // line2 heads the refused list in line3, which names all three refused members and not
    // fine.txt.
    EXPECT_EQ(u.box.last().line2, QStringLiteral("These files were not unzipped:"));
    const QString refused = u.box.last().line3;
    for (const char* name : {"../escape.txt", "link", "secret.txt"})
        EXPECT_TRUE(refused.contains(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(refused.contains(QStringLiteral("fine.txt")));
    EXPECT_EQ(readFile(u.dest + QStringLiteral("/fine.txt")), "fine");
    // dest is dir/out, so ../escape.txt would have landed at dir/escape.txt.
    EXPECT_FALSE(QFile::exists(u.dir.filePath(QStringLiteral("escape.txt"))));
}

TEST(Unzip, CreateDirMakesTheFolderOrSaysWhyNot) {
    Unzipping u({{QStringLiteral("a.txt"), "a"}});
    ASSERT_NE(u.unzip, nullptr);
    QTest::mouseClick(u.unzip->cmdExtract, Qt::LeftButton);
    auto* files = ScrapbookFixture::visibleWindow<frmUnZipFiles>();
    ASSERT_NE(files, nullptr);
    // setFolder sets the dialog's folder directly; textAnswer is the fixture's reply to the name
    // prompt that cmdMakeDir shows.
    files->setFolder(u.dest);
    u.textAnswer = QStringLiteral("made");
    QTest::mouseClick(files->cmdMakeDir, Qt::LeftButton);
    // The new folder also becomes the dialog's folder.
    EXPECT_TRUE(QDir(u.dest + QStringLiteral("/made")).exists());
    EXPECT_EQ(files->folder(), u.dest + QStringLiteral("/made"));

    files->setFolder(u.dest);
    // The message is the errno number EEXIST as text, with the explanation in line2 and help
    // context 3101.
    QTest::mouseClick(files->cmdMakeDir, Qt::LeftButton); // it exists now
    EXPECT_EQ(u.lastMessage(), QString::number(EEXIST));
    EXPECT_EQ(u.box.last().line2, QStringLiteral("Unable to create directory."));
    EXPECT_EQ(u.box.last().helpContext, QStringLiteral("3101"));

    const int shown = int(u.box.shown().size());
    // An empty name shows no box and leaves the folder unchanged.
    u.textAnswer = QString();
    QTest::mouseClick(files->cmdMakeDir, Qt::LeftButton);
    EXPECT_EQ(u.box.shown().size(), shown) << "an empty answer ends it";
    EXPECT_EQ(files->folder(), u.dest);

    // At the root the name follows the root's "/" directly.
    files->setFolder(QStringLiteral("/"));
    // Joined to the root, the name gives /proc, which already exists, so folder creation fails
    // with EEXIST.
    u.textAnswer = QStringLiteral("proc");
    QTest::mouseClick(files->cmdMakeDir, Qt::LeftButton);
    EXPECT_EQ(u.lastMessage(), QString::number(EEXIST));
    QTest::keyClick(files, Qt::Key_Escape);
}

TEST(Unzip, CorruptAndEmptyArchivesDoNotOpenTheWindow) {
    // Runs once with a damaged archive and once with an empty one.
    for (const bool empty : {false, true}) {
        ScrapbookFixture f;
        const QString zip = f.dir.filePath(QStringLiteral("x.zip"));
        if (empty) {
            ASSERT_TRUE(writeEmptyZip(zip));
        } else {
            ASSERT_TRUE(writeZip(zip, {{QStringLiteral("a.txt"), "a"}}) &&
                        patchFile(zip, -22, "XXXX")); // the end record is gone
        }
        QFile file(zip);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        f.storeItem(QStringLiteral("x.zip"), file.readAll());
        f.open();
        f.form->Scapbook->setCurrentIndex(2);
        f.form->grdDownloads->selectRow(0);
        QTest::mouseClick(f.form->cmdScap3[0], Qt::LeftButton);
        // Each message goes to f.plain; no archive window opens, and the scrapbook stays shown.
        EXPECT_EQ(f.plain.shown.value(0),
                  empty ? QStringLiteral("This zip file is empty.")
                        : QStringLiteral("Cannot open zip file. May be corrupt."));
        EXPECT_EQ(ScrapbookFixture::visibleWindow<frmUnZip>(), nullptr);
        EXPECT_TRUE(f.form->isVisible());
    }
}

} // namespace
