/*
 * Drives the scrapbook form as a user would, with mouse clicks, key presses and scripted
 * message-box answers, then checks the grids, dialogs, messages and help contexts that result.
 * Each test builds its own ScrapbookFixture, whose user is "3", as the reloads and temp-folder
 * paths show. Tests that need the form opened by another window register factories on f.windows
 * and open it through openFromBrowser or openFromCompose instead of f.open(). The fixture records
 * each message box in f.box, plain messages in f.plain, help requests in f.helps, file-dialog
 * requests and started programs, so results are read back from those records. Lists, stored items
 * and the scratchpad go to the fixture's temporary folder and are reloaded to prove what reached
 * disk.
 */
#include "formkit.h"

#include "scrapbook/forms/frmadd.h"
#include "scrapbook/forms/frmviewer.h"
#include "scrapbook/forms/scrapbookui.h"
#include "scrapbook/forms/scrapbookwindows.h"
#include "scrapbook/scrapbooklists.h"

#include "dialogs/applicationhelp.h"
#include "platform/registry.h"
#include "session/forms/suitecontext.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace hv;
using namespace hv::scrapbook;

namespace {

QString cellText(QTableWidget* grid, int row, int column) {
    auto* item = grid->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// "<missing>" in place of the content makes a file that was never written fail an equality check,
// even against empty expected bytes.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The modal add/change dialog the form has open.
template <class Dialog> Dialog* openDialog(QWidget* form) {
    // findChildren searches every descendant, and only a visible instance counts, so a dialog
    // hidden by an earlier step is skipped. The click has already returned while the dialog is
    // shown, so the dialog does not block the test. Returns nullptr when none is shown, which
    // every caller asserts against.
    for (Dialog* d : form->findChildren<Dialog*>()) {
        if (d->isVisible())
            return d;
    }
    return nullptr;
}

TEST(Scrapbook, LoadsTheListsWithCaptionBalloonsAndTheOpenersButtonsHidden) {
    ScrapbookFixture f;
    // BalloonsOn is read when the form is shown, so it must be false before open() for the
    // tooltips to stay empty.
    f.session.state.BalloonsOn = false;
    f.open();
    EXPECT_EQ(f.form->windowTitle(), QStringLiteral("Brindell's Halvoran 3.0 - [Scrapbook]"));
    // Opening the form alone leaves ScrapbookChanged set.
    EXPECT_TRUE(f.session.state.ScrapbookChanged);
    EXPECT_EQ(f.form->Scapbook->currentIndex(), 0);
    EXPECT_EQ(f.form->Scapbook->tabText(0), QStringLiteral("&E-Mail Addresses"));
    ASSERT_EQ(f.form->grdEmail->rowCount(), 2);
    EXPECT_EQ(cellText(f.form->grdEmail, 1, 1), QStringLiteral("bob@example.org"));
    EXPECT_EQ(cellText(f.form->grdWeb, 0, 1), QStringLiteral("Example"));
    EXPECT_EQ(f.form->txtNotePad->toPlainText(), QStringLiteral("remember"));
    // The To, Cc and Go buttons appear only when another window opens the scrapbook; opened
    // directly, all three stay hidden.
    for (QPushButton* b : {f.form->cmdScap1[0], f.form->cmdScap1[1], f.form->cmdScap2[0]})
        EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
    // Object names carry the button's array index in brackets, as in "cmdScap3(0)".
    EXPECT_EQ(f.form->findChild<QPushButton*>(QStringLiteral("cmdScap3(0)"))->accessibleName(),
              QStringLiteral("View"));
    EXPECT_TRUE(f.form->cmdScap1[2]->toolTip().isEmpty()) << "balloons off";

    // Tooltips are applied on each show, so hiding and showing again picks up the changed setting.
    // Even with balloons on, the Help button on the web tab gets none.
    f.session.state.BalloonsOn = true;
    f.form->hide();
    f.form->show();
    EXPECT_EQ(f.form->cmdScap4[3]->toolTip(), QStringLiteral("Click to Exit the Scrapbook."));
    EXPECT_TRUE(f.form->cmdScap2[4]->toolTip().isEmpty()) << "Help has no balloon";

    // F1 asks for help on the current tab: tabs 0 to 3 give 1110, 1120, 1130 and 1140 in turn.
    for (int tab = 0; tab < 4; ++tab) {
        f.form->Scapbook->setCurrentIndex(tab);
        QTest::keyClick(f.form.get(), Qt::Key_F1);
    }
    EXPECT_EQ(f.helps, (QList<int>{1110, 1120, 1130, 1140}));
}

TEST(Scrapbook, AddressesAreAddedChangedAndRemovedWithThePartsMessages) {
    ScrapbookFixture f;
    f.open();
    // cmdScap1[2] is Add on the address tab.
    QTest::mouseClick(f.form->cmdScap1[2], Qt::LeftButton);
    auto* add = openDialog<frmAddEmail>(f.form.get());
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->windowTitle(), QStringLiteral("Brindell's Halvoran - [Add E-mail Addresses]"));
    // With only the name typed, Add still refuses and the dialog stays open, so a row needs the
    // address as well. Help context 3044 goes with that message.
    QTest::keyClicks(add->txtName, QStringLiteral("Cy"));
    QTest::mouseClick(add->cmdAdd, Qt::LeftButton);
    EXPECT_EQ(f.lastMessage(),
              QStringLiteral("A name or an address must be filled in before adding."));
    EXPECT_EQ(f.box.last().helpContext, QStringLiteral("3044"));
    ASSERT_TRUE(add->isVisible());
    QTest::keyClicks(add->txtAddress, QStringLiteral("cy@example.org"));
    QTest::keyClick(add->txtAddress, Qt::Key_Return); // the default button
    // The new row is appended: row 2, after Ann and Bob.
    ASSERT_EQ(f.form->grdEmail->rowCount(), 3);
    EXPECT_EQ(cellText(f.form->grdEmail, 2, 1), QStringLiteral("cy@example.org"));

    // Change (cmdScap1[3]) with nothing selected refuses with help context 3021 and opens no
    // dialog.
    f.form->grdEmail->clearSelection();
    QTest::mouseClick(f.form->cmdScap1[3], Qt::LeftButton);
    EXPECT_EQ(f.lastMessage(), QStringLiteral("No item(s) selected."));
    EXPECT_EQ(f.box.last().helpContext, QStringLiteral("3021"));

    // The same dialog class serves Change. Its title and button switch to the update wording, and
    // the fields are filled from the selected row.
    f.form->grdEmail->selectRow(0);
    QTest::mouseClick(f.form->cmdScap1[3], Qt::LeftButton);
    auto* change = openDialog<frmAddEmail>(f.form.get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->windowTitle(),
              QStringLiteral("Brindell's Halvoran - [Update E-mail Addresses]"));
    EXPECT_EQ(change->cmdAdd->text(), QStringLiteral("Update"));
    EXPECT_EQ(change->txtName->text(), QStringLiteral("Ann"));
    // Emptying the address refuses again, this time with the update wording.
    change->txtAddress->clear();
    QTest::mouseClick(change->cmdAdd, Qt::LeftButton);
    EXPECT_EQ(f.lastMessage(),
              QStringLiteral("A name or an address must be filled in before updating."));
    change->txtAddress->setText(QStringLiteral("ann@example.net"));
    QTest::mouseClick(change->cmdAdd, Qt::LeftButton);
    EXPECT_EQ(cellText(f.form->grdEmail, 0, 1), QStringLiteral("ann@example.net"));

    // Both Delete on the grid and Remove (cmdScap1[4]) ask first. No keeps all three rows; Yes
    // drops the selected row 1 (Bob).
    f.form->grdEmail->selectRow(1);
    f.box.scriptAnswer(dialogs::AnswerNo);
    QTest::keyClick(f.form->grdEmail, Qt::Key_Delete);
    EXPECT_EQ(f.lastMessage(), QStringLiteral("Are you sure you want to delete this address ?"));
    EXPECT_EQ(f.box.last().helpContext, QStringLiteral("3022"));
    EXPECT_EQ(f.form->grdEmail->rowCount(), 3);
    f.box.scriptAnswer(dialogs::AnswerYes);
    QTest::mouseClick(f.form->cmdScap1[4], Qt::LeftButton);
    EXPECT_EQ(f.form->grdEmail->rowCount(), 2);

    // SaveScrapbook writes the rows in grid order, so the reload gives Ann with her changed
    // address, then Cy.
    ASSERT_TRUE(f.form->SaveScrapbook().ok());
    auto saved = loadScrapbook(f.session.layout, QStringLiteral("3"));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->addresses,
              (QList<ListRow>{{QStringLiteral("Ann"), QStringLiteral("ann@example.net")},
                              {QStringLiteral("Cy"), QStringLiteral("cy@example.org")}}));
}

TEST(Scrapbook, FavouritesAndGoHandTheAddressToTheBrowser) {
    ScrapbookFixture f;
    QWidget main;
    // main is registered as the main screen, so the test can see whether closing the scrapbook
    // shows it again.
    f.windows.setMainScreen(&main);
    QPointer<QWidget> browser;
    int browserShows = 0;
    // The Browser entry has a factory that also records the new widget in browser, an empty second
    // part, and a show callback that counts how often the scrapbook asks for the browser.
    f.windows.registerWindow(session::SuiteWindow::Browser, {[&] { return browser = new QWidget; },
                                                             {},
                                                             [&](QWidget* w) {
                                                                 ++browserShows;
                                                                 w->show();
                                                             }});
    f.open();
    f.form->Scapbook->setCurrentIndex(1);
    // cmdScap2[1] is Add on the favourites tab. A description alone is refused because the address
    // is required.
    QTest::mouseClick(f.form->cmdScap2[1], Qt::LeftButton);
    auto* add = openDialog<frmAddWeb>(f.form.get());
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->windowTitle(),
              QStringLiteral("Brindell's Halvoran - [Add Web Site to Scapbook]"));
    QTest::keyClicks(add->txtDesc, QStringLiteral("no address"));
    QTest::mouseClick(add->cmdAdd, Qt::LeftButton);
    EXPECT_EQ(f.lastMessage(),
              QStringLiteral("The Address box must be filled in before adding or updating."));
    add->txtAddress->setText(QStringLiteral("http://kids.example/"));
    QTest::mouseClick(add->cmdAdd, Qt::LeftButton);
    ASSERT_EQ(f.form->grdWeb->rowCount(), 2);

    // Without Go a double-click changes the row.
    f.form->grdWeb->selectRow(1);
    // The clicks go to the viewport at the centre of row 1's first cell, where a real double-click
    // would land.
    const QRect row1 = f.form->grdWeb->visualRect(f.form->grdWeb->model()->index(1, 0));
    QTest::mouseClick(f.form->grdWeb->viewport(), Qt::LeftButton, {}, row1.center());
    QTest::mouseDClick(f.form->grdWeb->viewport(), Qt::LeftButton, {}, row1.center());
    auto* change = openDialog<frmAddWeb>(f.form.get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->windowTitle(),
              QStringLiteral("Brindell's Halvoran - [Change Web Site in Scapbook]"));
    EXPECT_EQ(change->txtAddress->text(), QStringLiteral("http://kids.example/"));
    // Escape closes the change dialog and keeps the row as it was.
    QTest::keyClick(change, Qt::Key_Escape);
    EXPECT_FALSE(change->isVisible());

    // Opened by the browser: the favourites with Go.
    f.windows.registerWindow(session::SuiteWindow::Scrapbook,
                             [&]() -> QWidget* { return f.form.get(); });
    browser = f.windows.load(session::SuiteWindow::Browser);
    browser->show();
    // CurrentWindow is 2 here and 0 later; the closing checks below show which window comes back
    // in each case.
    f.session.state.CurrentWindow = 2;
    f.form->hide();
    // Putting the notebook on tab 0 first proves that openFromBrowser itself switches to the
    // favourites tab and shows Go.
    f.form->setNotebookTab(0);
    ASSERT_TRUE(openFromBrowser(f.windows));
    EXPECT_EQ(f.form->Scapbook->currentIndex(), 1);
    EXPECT_TRUE(f.form->cmdScap2[0]->isVisible());
    // Go refuses when nothing is selected. With row 1 selected, it stores the address in
    // BrowserGoAddress, shows the browser once through the show callback, hides the scrapbook, and
    // hides Go again.
    f.form->grdWeb->clearSelection();
    QTest::mouseClick(f.form->cmdScap2[0], Qt::LeftButton);
    EXPECT_EQ(f.lastMessage(), QStringLiteral("No item(s) selected."));
    f.form->grdWeb->selectRow(1);
    QTest::mouseClick(f.form->cmdScap2[0], Qt::LeftButton);
    EXPECT_EQ(f.session.state.BrowserGoAddress, QStringLiteral("http://kids.example/"));
    EXPECT_EQ(browserShows, 1);
    EXPECT_FALSE(f.form->isVisible());
    // isVisibleTo is used because the form itself is hidden, so isVisible would report false for
    // any child.
    EXPECT_FALSE(f.form->cmdScap2[0]->isVisibleTo(f.form.get())) << "Go is hidden again";
    EXPECT_FALSE(main.isVisible()) << "closing returns to the browser, not the main screen";

    // Opened from the main screen, closing shows it again.
    f.session.state.CurrentWindow = 0;
    f.form->show();
    // cmdScap2[5] closes the scrapbook from the favourites tab.
    QTest::mouseClick(f.form->cmdScap2[5], Qt::LeftButton);
    EXPECT_FALSE(f.form->isVisible());
    EXPECT_TRUE(main.isVisible());
    // The browser widget has no parent, so the test deletes it itself.
    delete browser.data();
}

TEST(Scrapbook, ToAndCcAppendToTheComposeWindowsLines) {
    ScrapbookFixture f;
    // The factory builds the form on first load and keeps it in f.form, so the test can reach the
    // widgets of the window the registry opened.
    f.windows.registerWindow(session::SuiteWindow::Scrapbook, [&]() -> QWidget* {
        f.form = std::make_unique<frmScapbook>(f.ports());
        return f.form.get();
    });
    QLineEdit to, cc;
    to.setText(QStringLiteral("zed@example.org"));
    // openFromCompose keeps the two line edits as targets and shows the To and Cc buttons.
    ASSERT_TRUE(openFromCompose(f.windows, &to, &cc));
    ASSERT_TRUE(f.form->isVisible());
    EXPECT_TRUE(f.form->cmdScap1[0]->isVisible());
    EXPECT_TRUE(f.form->cmdScap1[1]->isVisible());
    f.form->grdEmail->clearSelection();
    QTest::mouseClick(f.form->cmdScap1[0], Qt::LeftButton);
    EXPECT_EQ(f.lastMessage(), QStringLiteral("No item(s) selected."));
    f.form->grdEmail->selectRow(0);
    QTest::mouseClick(f.form->cmdScap1[0], Qt::LeftButton);
    EXPECT_EQ(to.text(), QStringLiteral("zed@example.org,ann@example.org"));
    EXPECT_EQ(f.lastMessage(), QStringLiteral("The address has been added to the message."));
    EXPECT_EQ(f.box.last().helpContext, QStringLiteral("3020"));
    QTest::mouseClick(f.form->cmdScap1[1], Qt::LeftButton);
    EXPECT_EQ(cc.text(), QStringLiteral("ann@example.org"));

    // Enter on a row appends to To without a message and closes the scrapbook.
    const int shown = int(f.box.shown().size());
    f.form->grdEmail->selectRow(1);
    QTest::keyClick(f.form->grdEmail, Qt::Key_Return);
    EXPECT_EQ(to.text(), QStringLiteral("zed@example.org,ann@example.org,bob@example.org"));
    EXPECT_EQ(f.box.shown().size(), shown);
    EXPECT_FALSE(f.form->isVisible());

    // addEmailAddress and addFavourite reach the loaded form through the registry and append to
    // its grids. Dee lands at row 2 after Ann and Bob, and the favourite's description X goes in
    // column 1 of row 1.
    ASSERT_TRUE(
        addEmailAddress(f.windows, QStringLiteral("Dee"), QStringLiteral("dee@example.org")));
    ASSERT_TRUE(addFavourite(f.windows, QStringLiteral("http://x.example/"), QStringLiteral("X")));
    EXPECT_EQ(cellText(f.form->grdEmail, 2, 0), QStringLiteral("Dee"));
    EXPECT_EQ(cellText(f.form->grdWeb, 1, 1), QStringLiteral("X"));
    // deleteLater leaves the destruction to the event loop instead of the unique_ptr.
    f.form.release()->deleteLater(); // the registry's window
}

TEST(Scrapbook, TheScratchpadKeepsItsLinesIntoTheNextSessionAndPrintsAndClears) {
    const QString text = QStringLiteral("line one\nline two\n\n\tindented four");
    {
        ScrapbookFixture f;
        // A full SuiteContext, with help, launcher and a Registry file, lets installWindows
        // register the real windows, including the saveScrapbook hook.
        dialogs::ApplicationHelp help(f.dir.path());
        platform::Registry internet(f.dir.filePath(QStringLiteral("reg.ini")));
        session::SuiteContext context{f.session, f.box,      f.plain, f.windows,
                                      help,      f.launcher, internet};
        installWindows(context);
        ASSERT_TRUE(f.windows.open(session::SuiteWindow::Scrapbook));
        auto* book = qobject_cast<frmScapbook*>(f.windows.loaded(session::SuiteWindow::Scrapbook));
        ASSERT_NE(book, nullptr);
        book->txtNotePad->setPlainText(text);
        // saveScrapbook is a callable that installWindows installs, so it must be set before it is
        // invoked.
        ASSERT_TRUE(f.windows.saveScrapbook);
        f.windows.saveScrapbook(); // what the exit does

        // The next session reads it back whole.
        session::Session next(f.dir.path());
        next.CurrentUser.Number = QStringLiteral("3");
        f.form = std::make_unique<frmScapbook>(
            ScrapbookPorts{next, f.box, f.plain, f.windows, f.launcher, {}, {}, {}, {}, {}});
        EXPECT_EQ(f.form->txtNotePad->toPlainText(), text);
        book->setEnding();
        delete book;
    }

    ScrapbookFixture f;
    f.open();
    f.form->Scapbook->setCurrentIndex(3);
    // Print (cmdScap4[1]) on an empty scratchpad only reports, with help context 3027.
    f.form->txtNotePad->clear();
    QTest::mouseClick(f.form->cmdScap4[1], Qt::LeftButton);
    EXPECT_EQ(f.lastMessage(), QStringLiteral("The Scratchpad is empty."));
    EXPECT_EQ(f.box.last().helpContext, QStringLiteral("3027"));

    QString many;
    for (int i = 0; i < 200; ++i)
        many += QStringLiteral("line %1\n").arg(i);
    f.form->txtNotePad->setPlainText(many);
    // Printing goes to the file named by printTo. The "%PDF" signature at its start shows a PDF
    // document was written.
    f.printTo = f.dir.filePath(QStringLiteral("pad.pdf"));
    QTest::mouseClick(f.form->cmdScap4[1], Qt::LeftButton);
    EXPECT_EQ(f.lastMessage(), QStringLiteral("Scratchpad has been sent to the printer."));
    EXPECT_EQ(f.box.last().helpContext, QStringLiteral("3026"));
    EXPECT_TRUE(readFile(f.printTo).startsWith("%PDF"));

    // Clear (cmdScap4[0]) asks first. No leaves all 200 lines; Yes empties the pad.
    f.box.scriptAnswer(dialogs::AnswerNo);
    QTest::mouseClick(f.form->cmdScap4[0], Qt::LeftButton);
    EXPECT_EQ(f.lastMessage(), QStringLiteral("Are you sure you want to clear the Scratchpad ?"));
    EXPECT_EQ(f.form->txtNotePad->toPlainText(), many);
    f.box.scriptAnswer(dialogs::AnswerYes);
    QTest::mouseClick(f.form->cmdScap4[0], Qt::LeftButton);
    EXPECT_TRUE(f.form->txtNotePad->toPlainText().isEmpty());
}

TEST(Scrapbook, AListThatCouldNotBeReadIsNeverWrittenBackEmpty) {
    ScrapbookFixture f;
    {
        // Holding the user file exclusively makes the form's read fail. The form reports this with
        // help context 2999 and shows no rows.
        auto held = store::StorageFile::open(f.userFile(), store::Mode::ReadWriteExclusive);
        ASSERT_TRUE(held.ok());
        f.open();
        EXPECT_EQ(f.box.last().helpContext, QStringLiteral("2999"));
        EXPECT_EQ(f.form->grdEmail->rowCount(), 0);
    }
    // Once the hold ends, the file could be written, yet SaveScrapbook refuses because the lists
    // were never read. The file therefore keeps its two addresses instead of being overwritten
    // with an empty list.
    EXPECT_FALSE(f.form->SaveScrapbook().ok());
    auto lists = loadScrapbook(f.session.layout, QStringLiteral("3"));
    ASSERT_TRUE(lists.ok());
    EXPECT_EQ(lists->addresses.size(), 2);
}

TEST(Scrapbook, StoredFilesAreListedViewedSavedAndRemoved) {
    ScrapbookFixture f;
    const QByteArray gif = QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!"
                                      "\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01"
                                      "\x00\x00\x02\x02\x44\x01\x00;",
                                      43);
    // An x86-64 ELF executable's header, whatever its name says.
    QByteArray elf = QByteArray("\x7f"
                                "ELF\x02\x01\x01",
                                7) +
                     QByteArray(2000, '\0');
    elf[16] = 2;
    elf[18] = 0x3e;
    // All four items are stored before open(), so the download grid is filled when the form loads.
    f.storeItem(QStringLiteral("dot.gif"), gif);
    f.storeItem(QStringLiteral("README"), "Read me first.\n");
    f.storeItem(QStringLiteral("tool.txt"), elf); // a program whatever its name says
    f.storeItem(QStringLiteral("setup.sh"), "echo hi\n");
    f.open();
    f.form->Scapbook->setCurrentIndex(2);
    QTableWidget* grid = f.form->grdDownloads;
    // Rows follow name order without regard to case: dot.gif, README, setup.sh, tool.txt. Sizes
    // are in tenths of a kilobyte with no leading zero: 43 bytes give ".0 k", and 2007 bytes give
    // "2.0 k".
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(cellText(grid, 0, 1), QStringLiteral("GIF File"));
    EXPECT_EQ(cellText(grid, 1, 1), QStringLiteral("Unknown"));
    EXPECT_EQ(cellText(grid, 0, 2), QStringLiteral(".0 k"));
    EXPECT_EQ(cellText(grid, 3, 0), QStringLiteral("tool.txt")) << "the file's own order, by name";
    EXPECT_EQ(cellText(grid, 3, 2), QStringLiteral("2.0 k"));

    // View needs exactly one selected row; two rows get the same refusal as none.
    ScrapbookFixture::selectRows(grid, {0, 1});
    QTest::mouseClick(f.form->cmdScap3[0], Qt::LeftButton);
    EXPECT_EQ(f.lastMessage(), QStringLiteral("No item(s) selected.")) << "View takes one row";

    // setup.sh and tool.txt are only offered for saving. No viewer opens, nothing is launched, and
    // the working copy of tool.txt is not executable, although its name looks like text.
    for (int row : {2, 3}) {
        grid->selectRow(row);
        // Clearing the box records makes lastMessage belong to this row's click.
        f.box.clear();
        QTest::mouseClick(f.form->cmdScap3[0], Qt::LeftButton);
        EXPECT_EQ(f.lastMessage(), saveOnlyText()) << row;
        EXPECT_EQ(ScrapbookFixture::visibleWindow<frmViewer>(), nullptr);
    }
    EXPECT_TRUE(f.launcher.started.isEmpty()) << "nothing received is started";
    EXPECT_FALSE(
        QFileInfo(f.session.layout.userTmpFolder(QStringLiteral("3")) + QStringLiteral("/tool.txt"))
            .isExecutable());

    // README, of type Unknown, opens in a read-only text viewer from a working copy in the user's
    // own temp folder.
    grid->selectRow(1);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                       grid->visualRect(grid->model()->index(1, 0)).center());
    auto* viewer = ScrapbookFixture::visibleWindow<frmViewer>();
    ASSERT_NE(viewer, nullptr);
    auto* text = viewer->findChild<QPlainTextEdit*>(QStringLiteral("txtView"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Read me first.\n"));
    EXPECT_TRUE(QFileInfo::exists(f.session.layout.userTmpFolder(QStringLiteral("3")) +
                                  QStringLiteral("/README")))
        << "working copies go to the user's own folder";
    viewer->close();

    // The GIF opens in the picture view instead of the text view.
    grid->selectRow(0);
    QTest::mouseClick(f.form->cmdScap3[0], Qt::LeftButton);
    viewer = ScrapbookFixture::visibleWindow<frmViewer>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_NE(viewer->findChild<QWidget*>(QStringLiteral("picView")), nullptr);
    viewer->close();

    // Save: the chosen file holds exactly the item's bytes. A worker copies it.
    const auto save = [&] {
        // The spy is created before the click, so a saveEnded emitted by the worker is not missed;
        // the wait allows up to ten seconds.
        QSignalSpy ended(f.form.get(), &frmScapbook::saveEnded);
        QTest::mouseClick(f.form->cmdScap3[1], Qt::LeftButton);
        EXPECT_TRUE(ended.wait(10000));
    };
    f.saveAs = f.dir.filePath(QStringLiteral("saved.bin"));
    grid->selectRow(3);
    save();
    // The file dialog proposes the item's own name, and the saved file must equal the stored bytes
    // exactly.
    ASSERT_EQ(f.fileRequests.size(), 1);
    EXPECT_EQ(f.fileRequests[0].title, QStringLiteral("Save File As"));
    EXPECT_EQ(f.fileRequests[0].mode, dialogs::FileDialogRequest::Save);
    EXPECT_EQ(f.fileRequests[0].proposedName, QStringLiteral("tool.txt"));
    EXPECT_EQ(readFile(f.saveAs), elf);
    // Writes to /dev/full fail for lack of space, which gives "Disk is full". A missing folder
    // gives the write error. Both go to f.plain, in order.
    f.saveAs = QStringLiteral("/dev/full");
    save();
    EXPECT_EQ(f.plain.shown.value(0), QStringLiteral("Disk is full"));
    f.saveAs = f.dir.filePath(QStringLiteral("no/such/folder/x"));
    save();
    EXPECT_EQ(f.plain.shown.value(1), QStringLiteral("Error writing to destination disk"));

    // Remove: asks, then the list is rebuilt from the file.
    ScrapbookFixture::selectRows(grid, {1, 2});
    // No keeps all four rows. The rows are selected again before Yes, so Remove acts on README and
    // setup.sh, leaving dot.gif and tool.txt.
    f.box.scriptAnswer(dialogs::AnswerNo);
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(f.lastMessage(), QStringLiteral("Are you sure you want to delete the file(s)?"));
    EXPECT_EQ(f.box.last().helpContext, QStringLiteral("3024"));
    EXPECT_EQ(grid->rowCount(), 4);
    ScrapbookFixture::selectRows(grid, {1, 2});
    f.box.scriptAnswer(dialogs::AnswerYes);
    QTest::mouseClick(f.form->cmdScap3[2], Qt::LeftButton);
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(cellText(grid, 0, 0), QStringLiteral("dot.gif"));
    EXPECT_EQ(cellText(grid, 1, 0), QStringLiteral("tool.txt"));

    // An item stored by another window while the scrapbook is hidden shows when it comes back.
    f.form->hide();
    f.storeItem(QStringLiteral("later.txt"), "x");
    f.form->show();
    EXPECT_EQ(grid->rowCount(), 3);
}

TEST(Scrapbook, ADocumentGoesToTheDesktopsViewerByArgumentList) {
    ScrapbookFixture f;
    // An Ogg stream's first page header is enough for the content check.
    QByteArray ogg("OggS\x00\x02", 6);
    ogg += QByteArray(22, '\0') + QByteArray("\x01\x1e\x01vorbis", 9) + QByteArray(200, '\0');
    // The name holds a semicolon and shell words. xdg-open must receive the working copy's path as
    // one argument, so no part of the name is run as a command.
    f.storeItem(QStringLiteral("song; rm -rf ~.ogg"), ogg);
    f.open();
    f.form->Scapbook->setCurrentIndex(2);
    f.form->grdDownloads->selectRow(0);
    QTest::mouseClick(f.form->cmdScap3[0], Qt::LeftButton);
    // The last message is printed so that a refusal explains why nothing started.
    ASSERT_EQ(f.launcher.started.size(), 1) << f.lastMessage().toStdString();
    EXPECT_EQ(f.launcher.started[0].value(0), QStringLiteral("xdg-open"));
    EXPECT_EQ(f.launcher.started[0].size(), 2) << "one argument: the working copy's path";
    EXPECT_TRUE(f.launcher.started[0].value(1).endsWith(QStringLiteral("/3/song; rm -rf ~.ogg")));
}

} // namespace
