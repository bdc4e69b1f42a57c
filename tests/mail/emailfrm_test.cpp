/*
 * Drives the e-mail window EMailFrm through its real widgets. The MailWindow fixture logs on user
 * 1, creates that user's mail file, files file and user file, and supplies a scripted message box
 * that records each message and returns queued answers. Ports stand in for input boxes, the folder
 * chooser and printing. Tests fill folders with put before calling open, then click folders, rows
 * and buttons and check grid cells, letter text and recorded messages. The last test fetches a
 * message through frmCheckMail from a locally started test mail server.
 */
#include "mail/forms/emailfrm.h"
#include "mail/forms/frmcheckmail.h"

#include "../servers/dovecot/dovecotserver.h"
#include "mail/mailtext.h"
#include "platform/registry.h"
#include "session/forms/windowregistry.h"
#include "store/layout.h"
#include "support/menus.h"
#include "support/scriptedmessagebox.h"
#include "support/suiteports.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace hv;
using namespace hv::mail;

namespace {

using hv::testsupport::PlainLog;
using hv::testsupport::NoLauncher;

// A logged-on user 1 with a real mail file, and the mail window over it.
struct MailWindow {
    // Declared first because session, help and the files created in the constructor all take their
    // paths from it, and members are built in declaration order.
    QTemporaryDir dir;
    session::Session session{dir.path()};
    PlainLog plain;
    dialogs::ScriptedMessageBox box;
    session::WindowRegistry windows;
    dialogs::ApplicationHelp help{dir.path()};
    NoLauncher launcher;
    platform::Registry internet{dir.filePath(QStringLiteral("internet.ini"))};
    // Holds references to the members above it, so it must stay declared after them.
    session::SuiteContext context{session, box, plain, windows, help, launcher, internet};
    QStringList inputs; // answers of input boxes, in order
    // The chooseFolder port returns this whatever list it is offered. It stays empty until a test
    // sets a target folder.
    QString chosenFolder;
    // Counts calls to the print port, so tests can check that nothing reached the printer.
    int printed = 0;
    // Owned by the fixture. open turns WA_DeleteOnClose off, so closing the window leaves the
    // object for the destructor or the test to delete.
    EMailFrm* form = nullptr;

    // Sets the current user and creates the three per-user files the window and retrieval open.
    // EXPECT is used because gtest's fatal ASSERT cannot be used in a constructor.
    MailWindow() {
        session.CurrentUser.Number = QStringLiteral("1");
        EXPECT_TRUE(
            store::createUserMailFile(session.layout.userMailFile(QStringLiteral("1"))).ok());
        EXPECT_TRUE(store::StorageFile::create(session.layout.userFilesFile(QStringLiteral("1")),
                                               store::Mode::CreateWrite)
                        .ok());
        EXPECT_TRUE(store::StorageFile::create(session.layout.userFile(QStringLiteral("1")),
                                               store::Mode::CreateWrite)
                        .ok());
    }
    ~MailWindow() { delete form; }

    // Puts messages into a folder before the window opens.
    void put(const QString& folder, const QString& name, const QString& from,
             const QString& subject) {
        // Each put opens the mail file afresh, creates the folder if it is missing and writes one
        // message under the given name. The same name may be reused in another folder.
        auto f = MailFile::open(session.layout.userMailFile(QStringLiteral("1")));
        ASSERT_TRUE(f.ok());
        if (!f->mail().exists(folder)) {
            ASSERT_TRUE(f->createFolder(folder).ok());
        }
        auto storage = f->mail().openStorage(folder, store::Mode::ReadWriteExclusive);
        ASSERT_TRUE(storage.ok());
        StoredMessage m;
        m.correspondent = from;
        m.subject = subject;
        m.date = QStringLiteral("Tue, 01 Dec 2026 10:00:00 +0000");
        // These headers supply the To line that the letter view shows before From and Subject.
        m.headers = QStringLiteral("To: kid@example.org\r\n");
        m.body = QStringLiteral("Body of ") + subject;
        ASSERT_TRUE(writeMessage(*storage, name, m).ok());
    }

    void open() {
        auto f = MailFile::open(session.layout.userMailFile(QStringLiteral("1")));
        ASSERT_TRUE(f.ok());
        MailWindowPorts ports;
        // Returns queued answers in order, then an empty string once the queue runs out.
        ports.input = [this](const QString&, const QString&, const QString&) {
            return inputs.isEmpty() ? QString() : inputs.takeFirst();
        };
        ports.chooseFolder = [this](const QStringList&) { return chosenFolder; };
        ports.print = [this](const QString&) {
            ++printed;
            return true;
        };
        // The window is built over the mail file opened just above, so any messages must already
        // be in it.
        form = new EMailFrm(context, *f, ports);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->show();
    }

    // Folder names in display order, which the tests compare with an exact list.
    QStringList folders() const {
        QStringList out;
        for (int i = 0; i < form->FilesList->topLevelItemCount(); ++i)
            out << form->FilesList->topLevelItem(i)->text(0);
        return out;
    }
    // Clicks at the centre of the item so selection goes through the same mouse path a user takes.
    // An unknown folder adds a failure but lets the test continue.
    void clickFolder(const QString& name) {
        for (int i = 0; i < form->FilesList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = form->FilesList->topLevelItem(i);
            if (item->text(0) == name) {
                const QRect r = form->FilesList->visualItemRect(item);
                QTest::mouseClick(form->FilesList->viewport(), Qt::LeftButton, {}, r.center());
                return;
            }
        }
        ADD_FAILURE() << "no folder " << name.toStdString();
    }
    // Column 2 holds the subject. Column 0 holds the message names, which the trashcan test reads.
    QStringList rows(int column = 2) const {
        QStringList out;
        for (int r = 0; r < form->grdContentsList->rowCount(); ++r)
            out << form->grdContentsList->item(r, column)->text();
        return out;
    }
    // The Ctrl modifier adds a row to the selection, and Shift extends it to a range.
    void clickRow(int row, Qt::KeyboardModifiers mods = {}) {
        QTableWidget* g = form->grdContentsList;
        const QRect r = g->visualRect(g->model()->index(row, 2));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, mods, r.center());
    }
    // Indexes the buttons by EMailFrm's button enum values.
    void button(int i) { form->cmdMail[size_t(i)]->click(); }
};

// modalOpenedBy reports the class of the modal dialog that a named menu entry opens. Opening print
// setup must not call the print port.
TEST(MailWindowTest, MenusShowThePrinterSetupAndTheAboutBox) {
    MailWindow w;
    w.open();
    EXPECT_EQ(test::modalOpenedBy(w.form, QStringLiteral("Print &Setup")),
              QStringLiteral("QPrintDialog"));
    EXPECT_EQ(test::modalOpenedBy(w.form, QStringLiteral("&About")), QStringLiteral("frmAbout"));
    EXPECT_EQ(w.printed, 0);
}

// A name equal to a system folder, ignoring case ("trashcan"), is refused with a message and not
// added. A user folder is listed before Trashcan.
TEST(MailWindowTest, EmptyFileListsThreeFoldersAndUserFoldersComeBeforeTrashcan) {
    MailWindow w;
    w.open();
    EXPECT_EQ(w.folders(), (QStringList{QStringLiteral("Received"), QStringLiteral("Sent"),
                                        QStringLiteral("Trashcan")}));
    EXPECT_EQ(w.form->grdContentsList->rowCount(), 0);
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Brindell's Halvoran 3.0 - [E-Mail]"));
    // Compose arrives with its own window; until then its buttons stay off.
    EXPECT_FALSE(w.form->cmdMail[EMailFrm::Compose]->isEnabled());
    EXPECT_FALSE(w.form->cmdMail[EMailFrm::Reply]->isEnabled());
    EXPECT_TRUE(w.form->cmdMail[EMailFrm::GetMail]->isEnabled());

    w.inputs << QStringLiteral("Family");
    w.form->newFolder();
    w.inputs << QStringLiteral("trashcan");
    w.form->newFolder();
    EXPECT_EQ(w.box.last().line1,
              QStringLiteral("The folder you want to create is a system folder."));
    EXPECT_EQ(w.folders(), (QStringList{QStringLiteral("Received"), QStringLiteral("Sent"),
                                        QStringLiteral("Family"), QStringLiteral("Trashcan")}));
}

// The column 1 header reads From in Received and To in Sent. Clicking a row shows the stored
// headers followed by From and Subject, and sets column 4 to Read.
TEST(MailWindowTest, ListingShowsAMessageAndTheSentFolderSaysTo) {
    MailWindow w;
    w.put(QStringLiteral("Received"), QStringLiteral("1"), QStringLiteral("Ann <ann@example.org>"),
          QStringLiteral("Hello"));
    w.put(QStringLiteral("Sent"), QStringLiteral("1"), QStringLiteral("bob@example.org"),
          QStringLiteral("Out"));
    w.open();
    w.clickFolder(QStringLiteral("Received"));
    ASSERT_EQ(w.rows(), QStringList{QStringLiteral("Hello")});
    EXPECT_EQ(w.form->grdContentsList->horizontalHeaderItem(1)->text(), QStringLiteral("From"));
    w.clickRow(0);
    EXPECT_TRUE(w.form->txtLetter->toPlainText().startsWith(
        QStringLiteral("To: kid@example.org\nFrom: Ann <ann@example.org>\nSubject: Hello\n")));
    EXPECT_EQ(w.form->grdContentsList->item(0, 4)->text(), Read);
    w.clickFolder(QStringLiteral("Sent"));
    EXPECT_EQ(w.form->grdContentsList->horizontalHeaderItem(1)->text(), QStringLiteral("To"));
    EXPECT_EQ(w.rows(), QStringList{QStringLiteral("Out")});
}

// Trashcan already holds a message named 5, and two more messages named 5 are deleted into it.
// Each arriving name is changed so that all three differ. The names are sorted before comparing
// because grid order is not what is being checked.
TEST(MailWindowTest, DeleteRenamesThroughTheTrashcanChain) {
    MailWindow w;
    w.put(QStringLiteral("Trashcan"), QStringLiteral("5"), QStringLiteral("a@example.org"),
          QStringLiteral("sent five"));
    w.put(QStringLiteral("Received"), QStringLiteral("5"), QStringLiteral("b@example.org"),
          QStringLiteral("received five"));
    w.put(QStringLiteral("Old"), QStringLiteral("5"), QStringLiteral("c@example.org"),
          QStringLiteral("old five"));
    w.open();
    for (const QString& folder : {QStringLiteral("Received"), QStringLiteral("Old")}) {
        w.clickFolder(folder);
        w.clickRow(0);
        w.box.scriptAnswer(dialogs::AnswerYes);
        w.button(EMailFrm::Delete);
        EXPECT_TRUE(w.rows().isEmpty());
    }
    w.clickFolder(QStringLiteral("Trashcan"));
    // In Trashcan the Delete button reads Empty.
    EXPECT_EQ(w.form->cmdMail[EMailFrm::Delete]->text(), QStringLiteral("Empty"));
    QStringList ids = w.rows(0);
    ids.sort();
    EXPECT_EQ(ids,
              (QStringList{QStringLiteral("05"), QStringLiteral("5"), QStringLiteral("9191915")}));
}

// Emptying an empty trash still asks for confirmation, then shows a second message with help
// context 3034. The window is then closed and deleted, one message is put into Trashcan, and the
// window reopens so it reads the new content.
TEST(MailWindowTest, EmptyingTheTrashcan) {
    MailWindow w;
    w.open();
    w.clickFolder(QStringLiteral("Trashcan"));
    w.box.scriptAnswer(dialogs::AnswerYes);
    w.button(EMailFrm::Delete);
    ASSERT_EQ(w.box.shown().size(), 2);
    EXPECT_EQ(w.box.shown()[0].line1, QStringLiteral("Are you sure you want to dump the trash ?"));
    EXPECT_EQ(w.box.shown()[1].line1,
              QStringLiteral("No Trash to dump. Fill me and come back later."));
    EXPECT_EQ(w.box.shown()[1].helpContext, QStringLiteral("3034"));

    w.form->close();
    delete w.form;
    w.form = nullptr;
    w.put(QStringLiteral("Trashcan"), QStringLiteral("3"), QStringLiteral("x@example.org"),
          QStringLiteral("junk"));
    w.open();
    w.clickFolder(QStringLiteral("Trashcan"));
    ASSERT_EQ(w.rows().size(), 1);
    // Answering No keeps the row, and the Yes that follows removes it.
    w.box.scriptAnswer(dialogs::AnswerNo);
    w.button(EMailFrm::Delete);
    EXPECT_EQ(w.rows().size(), 1);
    w.box.scriptAnswer(dialogs::AnswerYes);
    w.button(EMailFrm::Delete);
    EXPECT_TRUE(w.rows().isEmpty());
}

// sortBy(0) fixes the row order before rows are clicked. With two rows selected, the letter view
// keeps what it showed, and Print and Add refuse. Move sends both rows to chosenFolder, leaving
// "three". A shift-click range delete then moves all three rows of Keep to Trashcan.
TEST(MailWindowTest, TwoSelectedRows) {
    MailWindow w;
    w.put(QStringLiteral("Received"), QStringLiteral("1"), QStringLiteral("Ann <ann@example.org>"),
          QStringLiteral("one"));
    w.put(QStringLiteral("Received"), QStringLiteral("2"), QStringLiteral("bob@example.org"),
          QStringLiteral("two"));
    w.put(QStringLiteral("Received"), QStringLiteral("3"), QStringLiteral("cy@example.org"),
          QStringLiteral("three"));
    w.put(QStringLiteral("Keep"), QStringLiteral("9"), QStringLiteral("d@example.org"),
          QStringLiteral("kept"));
    w.open();
    w.clickFolder(QStringLiteral("Received"));
    w.form->sortBy(0);
    ASSERT_EQ(w.rows(),
              (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    w.clickRow(0);
    const QString shown = w.form->txtLetter->toPlainText();
    w.clickRow(1, Qt::ControlModifier);
    EXPECT_EQ(w.form->txtLetter->toPlainText(), shown); // nothing new with two rows

    for (int b : {int(EMailFrm::Print), int(EMailFrm::Add)}) {
        // Clears earlier messages so that exactly one message per button is counted.
        w.box.clear();
        w.button(b);
        ASSERT_EQ(w.box.shown().size(), 1);
        EXPECT_EQ(w.box.last().line1, QStringLiteral("No item(s) selected."));
        EXPECT_EQ(w.box.last().helpContext, QStringLiteral("3021"));
    }
    EXPECT_EQ(w.printed, 0);

    w.chosenFolder = QStringLiteral("Keep");
    w.button(EMailFrm::Move);
    EXPECT_EQ(w.rows(), QStringList{QStringLiteral("three")});
    w.clickFolder(QStringLiteral("Keep"));
    QStringList kept = w.rows();
    kept.sort();
    EXPECT_EQ(kept,
              (QStringList{QStringLiteral("kept"), QStringLiteral("one"), QStringLiteral("two")}));
    w.clickRow(0);
    w.clickRow(2, Qt::ShiftModifier);
    w.box.scriptAnswer(dialogs::AnswerYes);
    w.button(EMailFrm::Delete);
    EXPECT_TRUE(w.rows().isEmpty());
    w.clickFolder(QStringLiteral("Trashcan"));
    EXPECT_EQ(w.rows().size(), 3);
}

TEST(MailWindowTest, AddSplitsTheSenderIntoNameAndAddress) {
    MailWindow w;
    w.put(QStringLiteral("Received"), QStringLiteral("1"),
          QStringLiteral("Ann Lee <ann@example.org>"), QStringLiteral("one"));
    w.put(QStringLiteral("Received"), QStringLiteral("2"), QStringLiteral("bob@example.org"),
          QStringLiteral("two"));
    w.open();
    w.clickFolder(QStringLiteral("Received"));
    w.form->sortBy(0);
    w.clickRow(0);
    w.button(EMailFrm::Add);
    EXPECT_EQ(w.box.last().line1, QStringLiteral("Address added to the Scrapbook."));
    w.clickRow(1);
    w.box.scriptAnswer(dialogs::AnswerYes);
    w.inputs << QStringLiteral("Bob");
    w.button(EMailFrm::Add);
    auto root = store::StorageFile::open(w.session.layout.userFile(QStringLiteral("1")),
                                         store::Mode::ReadExclusive);
    ASSERT_TRUE(root.ok());
    EXPECT_EQ(store::readLines(*root, QStringLiteral("Scapbook\\Email")).valueOr({}),
              (QStringList{QStringLiteral("Ann Lee \tann@example.org"),
                           QStringLiteral("Bob\tbob@example.org")}));
}

// Starts a local test mail server with user kid and one delivered message, then runs the retrieval
// window against user 1's files. It waits up to 30 seconds for retrievalFinished. Afterwards one
// message is stored, the labels show 1 and 100%, the summary message gives both counts, and the
// server mailbox is empty.
TEST(MailWindowTest, RetrievalWindowFetchesFromDovecotAndReports) {
    testserver::DovecotServer server;
    const QString why = server.start({});
    // An empty string means the server started; otherwise it holds the reason, which is printed.
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    server.addUser(QStringLiteral("kid"), QStringLiteral("secret"));
    ASSERT_TRUE(server.deliver(QStringLiteral("kid"),
                               "From: a@example.org\r\nSubject: hi\r\n\r\nhello\r\n"));
    MailWindow w;
    Pop3Account account =
        makeAccount(server.host(), server.port(), QStringLiteral("kid@example.org"),
                    QStringLiteral("secret"), true);
    RetrievalTarget target;
    target.mailFile = w.session.layout.userMailFile(QStringLiteral("1"));
    target.filesFile = w.session.layout.userFilesFile(QStringLiteral("1"));
    target.userFile = w.session.layout.userFile(QStringLiteral("1"));
    target.workFolder = w.session.layout.userTmpFolder(QStringLiteral("1"));
    target.now = [] { return QDateTime::currentDateTime(); };
    frmCheckMail check(account, target, QStringLiteral("kid@example.org"), QStringLiteral("1"),
                       w.box, w.plain);
    check.show();
    QSignalSpy finished(&check, &frmCheckMail::retrievalFinished);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(check.report().stored, 1);
    EXPECT_EQ(check.lbNM->text(), QStringLiteral("1"));
    EXPECT_EQ(check.lnNMD->text(), QStringLiteral("100%"));
    EXPECT_EQ(w.box.last().line1, QStringLiteral("Number of New Messages: 1"));
    EXPECT_EQ(w.box.last().line2, QStringLiteral("Number of New Files: 0"));
    EXPECT_EQ(server.messageCount(QStringLiteral("kid")), 0);
}

} // namespace
