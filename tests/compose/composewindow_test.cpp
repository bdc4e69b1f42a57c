/*
 * Drives the real compose window and its openers through a fixture: a logged-on user with real
 * storage files, one blocked word, and scripted message boxes, input boxes, file dialogs, printing
 * and sending. The fixture's ports record every send request, zip question and printed text, and
 * answer from queued lists, so tests can read back what the window did. The tests cover layout per
 * mode, the reply, forward and compose openers, send refusals with their travel-log lines,
 * attachment zipping, editing keys, scrapbook saves, printing and signature editing.
 */
#include "mail/forms/emailfrm.h"
#include "mail/forms/frmeditsign.h"
#include "mail/forms/frmsendmail.h"

#include "filter/engine.h"
#include "platform/registry.h"
#include "scrapbook/ziparchive.h"
#include "session/forms/windowregistry.h"
#include "store/layout.h"
#include "store/storage.h"
#include "support/accessibility.h"
#include "support/scriptedmessagebox.h"
#include "support/suiteports.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace hv;
using namespace hv::mail;

namespace {

using hv::testsupport::PlainLog;
using hv::testsupport::NoLauncher;

// User number under which every fixture file is created.
const QString User = QStringLiteral("1");

// A logged-on user 1 with real files, one blocked word, and a compose window with scripted
// desktop answers and a fake sending window that records what it is given.
struct Compose {
    QTemporaryDir dir;
    session::Session session{dir.path()};
    PlainLog plain;
    dialogs::ScriptedMessageBox box;
    session::WindowRegistry windows;
    dialogs::ApplicationHelp help{dir.path()};
    NoLauncher launcher;
    platform::Registry internet{dir.filePath(QStringLiteral("internet.ini"))};
    // The context takes the session and the services declared above it. Members are built in
    // declaration order, so it must stay after them.
    session::SuiteContext context{session, box, plain, windows, help, launcher, internet};

    // Every request handed to the fake sending window, in order.
    QList<SendRequest> sent;
    // Returned by the fake sending window. False keeps the letter open for another try.
    bool sendAnswer = true;
    // Answer to the zip question. Each question's text is appended to zipQuestions.
    int zipAnswer = dialogs::AnswerYes;
    QStringList zipQuestions;
    QList<std::optional<QString>> inputs; // input box answers, in order
    QStringList chosenFiles;              // file dialog answers, in order
    QStringList printed;
    // Owned by the fixture and deleted in its destructor, because open turns delete-on-close off.
    frmSendMail* form = nullptr;

    // Turns rating enforcement on for user 1, adds the blocked word and rebuilds the engine from
    // the filter so the word takes effect. It then creates the mail file, the files store, and the
    // user file with a TravelLog storage and stream, so refusals can be logged.
    Compose() {
        session.CurrentUser.Number = User;
        session.CurrentUser.EnforceRatings = QStringLiteral("1");
        session.filter.BlockedWords.append({QStringLiteral("badword"), false});
        session.engine = std::make_unique<filter::MatchEngine>(session.filter);
        EXPECT_TRUE(store::createUserMailFile(session.layout.userMailFile(User)).ok());
        EXPECT_TRUE(
            store::StorageFile::create(session.layout.userFilesFile(User), store::Mode::CreateWrite)
                .ok());
        auto user =
            store::StorageFile::create(session.layout.userFile(User), store::Mode::CreateWrite);
        EXPECT_TRUE(user.ok());
        auto log = user->createStorage(QStringLiteral("TravelLog"), store::Mode::CreateWrite);
        EXPECT_TRUE(log &&
                    log->createStream(QStringLiteral("TravelLog"), store::Mode::CreateWrite));
    }
    ~Compose() { delete form; }

    // Every port captures this fixture, so the fixture must outlive the window it is given to.
    ComposePorts ports() {
        ComposePorts p;
        p.send = [this](QWidget*, const SendRequest& r) {
            sent << r;
            return sendAnswer;
        };
        p.askYesNoCancel = [this](const QString& q) {
            zipQuestions << q;
            return zipAnswer;
        };
        p.input = [this](const QString&, const QString&, const QString&) {
            // An empty queue answers with no value.
            return inputs.isEmpty() ? std::optional<QString>() : inputs.takeFirst();
        };
        p.files = [this](const dialogs::FileDialogRequest&) {
            dialogs::FileDialogAnswer a;
            // An empty queue leaves the answer not accepted. Otherwise each dialog takes one
            // queued path.
            if (!chosenFiles.isEmpty()) {
                a.accepted = true;
                a.files = QStringList{chosenFiles.takeFirst()};
            }
            return a;
        };
        p.print = [this](const QString& text) {
            printed << text;
            return true;
        };
        // A fixed clock keeps any date the window writes the same from run to run.
        p.now = [] { return QDateTime(QDate(2026, 12, 13), QTime(21, 5)); };
        return p;
    }

    // Delete-on-close is turned off so closing only hides the window and tests can still read it.
    // The request is applied before the window is shown.
    void open(const ComposeRequest& request) {
        form = new frmSendMail(context, ports());
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->apply(request);
        form->show();
    }
    void send() { form->cmdMail[frmSendMail::Send]->click(); }

    // Writes a file with the given name into the temporary directory, holding the name followed by
    // 100 'z' bytes, and returns its full path.
    QString file(const QString& name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name.toUtf8() + QByteArray(100, 'z'));
        return f.fileName();
    }
    // Reads the TravelLog stream inside the TravelLog storage. A user file that cannot be opened
    // gives an empty list.
    QStringList travelLog() const {
        auto root =
            store::StorageFile::open(session.layout.userFile(User), store::Mode::ReadExclusive);
        return root ? store::readLines(*root, QStringLiteral("TravelLog\\TravelLog")).valueOr({})
                    : QStringList{};
    }
};

// Sets only the To address and subject; every other field keeps its default.
ComposeRequest mailTo(const QString& to, const QString& subject = QStringLiteral("Hi")) {
    ComposeRequest r;
    r.to = to;
    r.subject = subject;
    return r;
}

} // namespace

TEST(ComposeWindowTest, LayoutFollowsTheModeAndEveryControlIsNamed) {
    Compose c;
    c.session.state.PreviousWindow = 2;
    c.open(mailTo(QStringLiteral("gran@example.org")));
    EXPECT_EQ(c.form->windowTitle(), QStringLiteral("Brindell's Halvoran 3.0 - [Send E-Mail]"));
    // Plain mail shows the CC button and hides the post-to label, and Quote and Spelling are off
    // in both button and menu.
    EXPECT_TRUE(c.form->cmdCC->isVisible());
    EXPECT_FALSE(c.form->lbPostTo->isVisible());
    EXPECT_FALSE(c.form->cmdMail[frmSendMail::Quote]->isEnabled());
    EXPECT_FALSE(c.form->cmdMail[frmSendMail::Spelling]->isEnabled());
    EXPECT_FALSE(c.form->mSpelling->isEnabled());
    EXPECT_EQ(c.form->txtTo->maxLength(), 1000);
    EXPECT_EQ(c.form->cmdMail[frmSendMail::Send]->toolTip(),
              QStringLiteral("Click to send your E-Mail message."));
    // An empty joined report means no accessibility problem was found for any control.
    EXPECT_EQ(test::accessibilityProblems(c.form).join(QLatin1Char('\n')).toStdString(), "");

    // Applying a mode-3 request to the same window lays it out again: the CC button hides, the
    // post-to label shows, Quote turns on and the To field is emptied.
    ComposeRequest post;
    post.mode = 3;
    post.cc = QStringLiteral("rec.pets");
    c.session.state.PreviousWindow = 3;
    c.form->apply(post);
    EXPECT_FALSE(c.form->cmdCC->isVisible());
    EXPECT_TRUE(c.form->lbPostTo->isVisible());
    EXPECT_TRUE(c.form->cmdMail[frmSendMail::Quote]->isEnabled());
    EXPECT_TRUE(c.form->txtTo->text().isEmpty());
    EXPECT_EQ(test::accessibilityProblems(c.form).join(QLatin1Char('\n')).toStdString(), "");
}

TEST(ComposeWindowTest, MailWindowOpenersFillTheirFieldsAndQuoteTakesTheMessage) {
    Compose c;
    // Called before the mail window is created. Each opener below then finds its compose window
    // through the window registry.
    installCompose(c.context, {});
    {
        // The message is written through its own MailFile handle inside a block, so that handle is
        // gone before the mail window opens the file.
        auto f = MailFile::open(c.session.layout.userMailFile(User));
        ASSERT_TRUE(f.ok());
        StoredMessage m;
        m.correspondent = QStringLiteral("Gran <gran@example.org>");
        m.subject = QStringLiteral("Cookies");
        m.date = QStringLiteral("Tue, 01 Dec 2026 10:00:00 +0000");
        m.body = QStringLiteral("Line one\r\n\r\nLine two");
        ASSERT_TRUE(f->addMessage(ReceivedFolder, LastMessageNumber, m).ok());
    }
    auto mailFile = MailFile::open(c.session.layout.userMailFile(User));
    ASSERT_TRUE(mailFile.ok());
    EMailFrm mail(c.context, *mailFile, {});
    mail.setAttribute(Qt::WA_DeleteOnClose, false);
    mail.show();
    mail.listFolder(ReceivedFolder);
    ASSERT_EQ(mail.grdContentsList->rowCount(), 1);
    // Selects row 0 and clicks the centre of its column 2 cell, as a user would.
    auto select = [&] {
        mail.grdContentsList->selectRow(0);
        QTest::mouseClick(
            mail.grdContentsList->viewport(), Qt::LeftButton, {},
            mail.grdContentsList->visualRect(mail.grdContentsList->model()->index(0, 2)).center());
    };
    // Looked up again each time because each opener makes a new compose window and the test
    // deletes it between steps.
    auto compose = [&] {
        return qobject_cast<frmSendMail*>(c.windows.loaded(session::SuiteWindow::Compose));
    };

    select();
    mail.cmdMail_Click(EMailFrm::Reply);
    ASSERT_NE(compose(), nullptr);
    EXPECT_FALSE(mail.isVisible());
    EXPECT_EQ(compose()->composeMode(), 1);
    EXPECT_EQ(compose()->txtTo->text(), QStringLiteral("gran@example.org"));
    EXPECT_EQ(compose()->txtSubject->text(), QStringLiteral("Re: Cookies"));
    EXPECT_TRUE(compose()->wrapLetter());
    EXPECT_TRUE(compose()->cmdMail[frmSendMail::Quote]->isEnabled());
    compose()->txtLetter->setPlainText(QStringLiteral("Thanks!"));
    // Quoting keeps the typed text, adds a "wrote:" line, a From line and the quoted body, and
    // turns wrapping off.
    compose()->cmdMail[frmSendMail::Quote]->click();
    EXPECT_FALSE(compose()->wrapLetter());
    const QString quoted = compose()->txtLetter->toPlainText();
    EXPECT_TRUE(quoted.startsWith(QStringLiteral(
        "\nThanks!Gran <gran@example.org> wrote:\n\n > From: Gran <gran@example.org>\n")))
        << quoted.toStdString();
    EXPECT_TRUE(quoted.contains(QStringLiteral("\n > Line one\n > Line two")))
        << quoted.toStdString();
    // The blank line of the body is dropped, so no quoted line is empty.
    EXPECT_FALSE(quoted.contains(QStringLiteral(" > \n")));
    delete compose();

    // Opening a reply hid the mail window, so it is shown again before the next opener.
    mail.show();
    select();
    // Forward leaves To empty, adds Fwd: to the subject and quotes the message at once with
    // wrapping off.
    mail.cmdMail_Click(EMailFrm::Forward);
    ASSERT_NE(compose(), nullptr);
    EXPECT_TRUE(compose()->txtTo->text().isEmpty());
    EXPECT_EQ(compose()->txtSubject->text(), QStringLiteral("Fwd: Cookies"));
    EXPECT_FALSE(compose()->wrapLetter());
    EXPECT_TRUE(compose()->txtLetter->toPlainText().startsWith(
        QStringLiteral("gran@example.org wrote:\n\n > From: Gran <gran@example.org>\n")));
    EXPECT_TRUE(
        compose()->txtLetter->toPlainText().contains(QStringLiteral("\n > Line one\n > Line two")));
    delete compose();

    mail.show();
    // Compose starts empty with Quote off in both the button and the menu.
    mail.cmdMail_Click(EMailFrm::Compose);
    ASSERT_NE(compose(), nullptr);
    EXPECT_TRUE(compose()->txtTo->text().isEmpty());
    EXPECT_TRUE(compose()->txtLetter->toPlainText().isEmpty());
    EXPECT_FALSE(compose()->cmdMail[frmSendMail::Quote]->isEnabled());
    EXPECT_FALSE(compose()->mQuote->isEnabled());
    // Leaving the compose window shows the window that opened it.
    c.session.state.CurrentWindow = 1;
    compose()->cmdMail[frmSendMail::Exit]->click();
    EXPECT_FALSE(compose()->isVisible());
}

// With enforcement on, the blocked word stops the send. Nothing reaches the fake sender, a message
// box explains, one travel-log line names the recipient, and the window stays open with the letter
// intact.
TEST(ComposeWindowTest, BlockedWordIsLoggedAndRefusedWithNothingSent) {
    Compose c;
    c.open(mailTo(QStringLiteral("pal@example.org")));
    c.form->txtLetter->setPlainText(QStringLiteral("this has a badword in it"));
    c.send();
    EXPECT_TRUE(c.sent.isEmpty());
    EXPECT_EQ(c.box.last().line1,
              QStringLiteral("Messages with unsuitable content cannot be sent."));
    EXPECT_EQ(c.box.last().helpContext, QStringLiteral("3053"));
    ASSERT_EQ(c.travelLog().size(), 1);
    EXPECT_TRUE(c.travelLog().first().startsWith(QStringLiteral(
        "Email: Unsuitable material was attempted to be sent to pal@example.org on ")));
    EXPECT_TRUE(c.form->isVisible());
    EXPECT_EQ(c.form->txtLetter->toPlainText(), QStringLiteral("this has a badword in it"));

    // Not enforced for this user: the same letter goes.
    c.session.CurrentUser.EnforceRatings = QStringLiteral("0");
    c.send();
    ASSERT_EQ(c.sent.size(), 1);
    // The allowed send adds no second travel-log line.
    EXPECT_EQ(c.travelLog().size(), 1);
}

TEST(ComposeWindowTest, MissingAddressStopsAndEmptySubjectGoesAsNoSubject) {
    Compose c;
    // With To and subject both empty, the send stops at the address check.
    c.open(mailTo({}, {}));
    c.send();
    EXPECT_TRUE(c.sent.isEmpty());
    EXPECT_EQ(c.box.last().line1, QStringLiteral("There is no 'To:' address."));
    EXPECT_EQ(c.box.last().helpContext, QStringLiteral("3054"));

    c.form->txtTo->setText(QStringLiteral("pal@example.org"));
    c.form->txtCC->setText(QStringLiteral("other@example.org"));
    c.form->txtLetter->setPlainText(QStringLiteral("Hello"));
    // The fake sender says no, yet the request is still recorded, so the test can read the To, CC,
    // letter and wrap flag the window passed on.
    c.sendAnswer = false;
    c.send();
    ASSERT_EQ(c.sent.size(), 1);
    const SendRequest& r = c.sent.first();
    EXPECT_EQ(r.composeMode, 1);
    EXPECT_EQ(r.to, QStringLiteral("pal@example.org"));
    EXPECT_EQ(r.cc, QStringLiteral("other@example.org"));
    EXPECT_EQ(r.subject, QStringLiteral("(no subject)"));
    EXPECT_EQ(r.letter, QStringLiteral("Hello"));
    EXPECT_TRUE(r.wrapLetter);
    // The "(no subject)" replacement is also written back into the subject field.
    EXPECT_EQ(c.form->txtSubject->text(), QStringLiteral("(no subject)"));
    // The sending window said no: the letter stays open for another try.
    EXPECT_TRUE(c.form->isVisible());
    EXPECT_EQ(c.form->txtLetter->toPlainText(), QStringLiteral("Hello"));

    // The sender accepts this time, so the window closes.
    c.sendAnswer = true;
    c.send();
    EXPECT_EQ(c.sent.size(), 2);
    EXPECT_FALSE(c.form->isVisible());
}

TEST(ComposeWindowTest, PostNeedsOnlyTheGroupAndAsksNoZipQuestion) {
    Compose c;
    ComposeRequest post;
    post.mode = 3;
    post.cc = QStringLiteral("rec.pets");
    c.open(post);
    // cmdAtt opens the scripted file dialog, which gives the queued path.
    c.chosenFiles = {c.file(QStringLiteral("a.txt"))};
    c.form->cmdAtt->click();
    c.send();
    EXPECT_TRUE(c.zipQuestions.isEmpty());
    ASSERT_EQ(c.sent.size(), 1);
    EXPECT_EQ(c.sent.first().cc, QStringLiteral("rec.pets"));
    EXPECT_EQ(c.sent.first().composeMode, 3);
}

TEST(ComposeWindowTest, TwoAttachmentsZippedIntoMutifileInTheUsersFolder) {
    Compose c;
    c.open(mailTo(QStringLiteral("pal@example.org")));
    const QString a = c.file(QStringLiteral("one.txt"));
    const QString b = c.file(QStringLiteral("two.doc"));
    c.chosenFiles = {a};
    c.form->cmdAtt->click();
    c.chosenFiles = {b};
    // The second file comes through the Attach command button. Both routes add a quoted path to
    // the same list.
    c.form->cmdMail[frmSendMail::Attach]->click();
    EXPECT_EQ(c.form->txtAttachedFiles->text(),
              QLatin1Char('"') + a + QStringLiteral("\" \"") + b + QLatin1Char('"'));

    // Cancel at the zip question cancels the whole send.
    c.zipAnswer = AnswerCancel;
    c.send();
    EXPECT_TRUE(c.sent.isEmpty());
    EXPECT_EQ(c.zipQuestions, QStringList{QStringLiteral(
                                  "Would you like to ZIP your file(s) before they are sent ?")});

    c.zipAnswer = dialogs::AnswerYes;
    // One queued empty answer to the archive-name prompt leaves the default name, so mutifile.zip
    // is built in the user's tmp folder.
    c.inputs = {QString()};
    c.send();
    ASSERT_EQ(c.sent.size(), 1);
    const QString archive =
        QDir(c.session.layout.userTmpFolder(User)).filePath(QStringLiteral("mutifile.zip"));
    EXPECT_EQ(c.sent.first().attachedFiles, QLatin1Char('"') + archive + QLatin1Char('"'));
    auto members = scrapbook::listZip(archive);
    ASSERT_TRUE(members.ok());
    ASSERT_EQ(members->size(), 2);
    EXPECT_EQ(members->at(0).name, QStringLiteral("one.txt"));
    EXPECT_EQ(members->at(1).name, QStringLiteral("two.doc"));
}

// A single lower-case .zip is sent without a question. A single .ZIP is asked about, and the No
// answer sends the file unchanged.
TEST(ComposeWindowTest, SingleZipGoesAsItIsButUpperCaseZipIsAsked) {
    for (const char* name : {"pics.zip", "pics.ZIP"}) {
        Compose c;
        c.open(mailTo(QStringLiteral("pal@example.org")));
        c.chosenFiles = {c.file(QString::fromLatin1(name))};
        c.form->cmdAtt->click();
        c.zipAnswer = dialogs::AnswerNo;
        c.send();
        EXPECT_EQ(c.zipQuestions.size(), QByteArray(name).endsWith(".ZIP") ? 1 : 0) << name;
        ASSERT_EQ(c.sent.size(), 1);
        EXPECT_EQ(c.sent.first().attachedFiles,
                  QLatin1Char('"') + c.dir.filePath(QString::fromLatin1(name)) + QLatin1Char('"'));
    }
}

TEST(ComposeWindowTest, BackspaceEmptiesTheListWhichCannotBeTyped) {
    Compose c;
    c.open(mailTo(QStringLiteral("pal@example.org")));
    c.chosenFiles = {c.file(QStringLiteral("a.txt")), c.file(QStringLiteral("b.txt"))};
    c.form->cmdAtt->click();
    c.form->cmdAtt->click();
    c.form->txtAttachedFiles->setFocus();
    // Typed characters are ignored, so the list still ends with the second path.
    QTest::keyClicks(c.form->txtAttachedFiles, QStringLiteral("xyz"));
    EXPECT_TRUE(c.form->txtAttachedFiles->text().endsWith(QStringLiteral("b.txt\"")));
    // Backspace clears the whole list at once, not one character.
    QTest::keyClick(c.form->txtAttachedFiles, Qt::Key_Backspace);
    EXPECT_TRUE(c.form->txtAttachedFiles->text().isEmpty());
}

TEST(ComposeWindowTest, PasteInsertsAtTheCaretAndLeavesItThere) {
    Compose c;
    c.open(mailTo(QStringLiteral("pal@example.org")));
    QApplication::clipboard()->setText(QStringLiteral("[clip]"));
    struct Case {
        int caret;
        const char* result;
    };
    // The caret stays where it was, in front of the pasted text, whether the paste happens at the
    // start or at the end.
    for (const Case& k : {Case{0, "[clip]letter"}, Case{6, "letter[clip]"}}) {
        c.form->txtLetter->setPlainText(QStringLiteral("letter"));
        QTextCursor cursor = c.form->txtLetter->textCursor();
        cursor.setPosition(k.caret);
        c.form->txtLetter->setTextCursor(cursor);
        c.form->pasteText();
        EXPECT_EQ(c.form->txtLetter->toPlainText(), QString::fromLatin1(k.result));
        EXPECT_EQ(c.form->txtLetter->textCursor().position(), k.caret);
    }
}

TEST(ComposeWindowTest, TabInTheLetterTypesATab) {
    Compose c;
    c.open(mailTo(QStringLiteral("pal@example.org")));
    // The window must be active for the key click to reach the focused letter.
    QApplication::setActiveWindow(c.form);
    c.form->txtLetter->setFocus();
    QTest::keyClick(c.form->txtLetter, Qt::Key_Tab);
    EXPECT_EQ(c.form->txtLetter->toPlainText(), QStringLiteral("\t"));
    // The To field starts with click-only focus and takes StrongFocus once it has gained focus.
    EXPECT_EQ(c.form->txtTo->focusPolicy(), Qt::ClickFocus);
    c.form->txtTo->setFocus();
    EXPECT_EQ(c.form->txtTo->focusPolicy(), Qt::StrongFocus);
}

TEST(ComposeWindowTest, SaveInScrapbookCutsLongNamesAndAsksAgainForATakenOne) {
    Compose c;
    c.open(mailTo(QStringLiteral("pal@example.org")));
    // With no letter text, the save stops at a message box.
    c.form->saveInScrapbook();
    EXPECT_EQ(c.box.last().line1, QStringLiteral("There is no text to save."));
    c.form->txtLetter->setPlainText(QStringLiteral("Dear Gran"));
    const QString name31 = QStringLiteral("abcdefghijklmnopqrstuvwxyz12345");
    // Three queued names: the first save stores the long name cut to 29 characters. The second
    // save finds that cut name taken, shows the message, asks again and takes second.txt.
    c.inputs = {name31, name31, QStringLiteral("second.txt")};
    c.form->saveInScrapbook();
    c.form->saveInScrapbook();
    EXPECT_EQ(c.box.last().line1, QStringLiteral("A file with that name already exsits."));
    auto root =
        store::StorageFile::open(c.session.layout.userFilesFile(User), store::Mode::ReadExclusive);
    ASSERT_TRUE(root.ok());
    EXPECT_TRUE(root->exists(name31.left(29)));
    EXPECT_TRUE(root->exists(QStringLiteral("second.txt")));
}

TEST(ComposeWindowTest, AddressBrindellAndPrintCommands) {
    Compose c;
    c.open(mailTo(QStringLiteral("pal@example.org")));
    c.form->emailBrindell();
    // emailBrindell adds the support address to the end of the To line after a comma.
    EXPECT_EQ(c.form->txtTo->text(), QStringLiteral("pal@example.org,support@brindell.example"));
    // With an empty letter, Print only shows a message. With text, the letter goes to the print
    // port and a confirmation is shown.
    c.form->cmdMail[frmSendMail::Print]->click();
    EXPECT_EQ(c.box.last().line1, QStringLiteral("There is no text to print."));
    c.form->txtLetter->setPlainText(QStringLiteral("to paper"));
    c.form->cmdMail[frmSendMail::Print]->click();
    EXPECT_EQ(c.printed, QStringList{QStringLiteral("to paper")});
    EXPECT_EQ(c.box.last().line1, QStringLiteral("The message has been sent to the printer."));

    // Add: the whole To line with the name typed goes to the scrapbook's address list.
    c.box.scriptAnswer(dialogs::AnswerYes);
    c.inputs = {QStringLiteral("Pal")};
    // The Yes answer is scripted before Add is clicked. The queued name and the To line, joined by
    // a tab, go into the Scapbook\\Email stream of the user file.
    c.form->cmdMail[frmSendMail::Add]->click();
    EXPECT_EQ(c.box.last().line1, QStringLiteral("Address added to the Scrapbook."));
    auto root =
        store::StorageFile::open(c.session.layout.userFile(User), store::Mode::ReadExclusive);
    ASSERT_TRUE(root.ok());
    EXPECT_TRUE(store::readLines(*root, QStringLiteral("Scapbook\\Email"))
                    .valueOr({})
                    .contains(QStringLiteral("Pal\tpal@example.org,support@brindell.example")));
}

TEST(ComposeWindowTest, LongLettersPrintOnSeveralPages) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("letter.pdf"));
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1 of a long letter\n").arg(i);
    {
        // 200 lines cannot fit on one page. The writer is scoped so the PDF is finished before it
        // is read.
        QPdfWriter writer(pdf);
        printLetter(writer, text);
    }
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // "/Type /Page" followed by a newline, carriage return, slash or space matches page objects
    // but not "/Type /Pages". At least three page objects are expected.
    EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                  bytes.count("/Type /Page/") + bytes.count("/Type /Page "),
              3);
}

TEST(ComposeWindowTest, SignatureWithABlockedWordIsRefusedAndTheSignatureIsWrittenOnClose) {
    Compose c;
    c.session.state.Signature = QStringLiteral("old");
    frmEditSign editor(c.session.state.Signature, c.session.engine.get(), c.box);
    editor.show();
    editor.txtSign->setPlainText(QStringLiteral("my badword sig"));
    // A blocked word keeps the editor open with a message. A clean signature accepts the dialog
    // and returns the new text.
    editor.cmdUpdate->click();
    EXPECT_EQ(c.box.last().line1, QStringLiteral("Your signature contains unsuitable content."));
    EXPECT_EQ(c.box.last().helpContext, QStringLiteral("3053"));
    EXPECT_TRUE(editor.isVisible());
    editor.txtSign->setPlainText(QStringLiteral("Love, Kid"));
    editor.cmdUpdate->click();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(editor.signature(), QStringLiteral("Love, Kid"));

    // Through the menu's path: Escape keeps the old text, which is written all the same.
    QTimer::singleShot(0, [] {
        if (auto* open = qobject_cast<frmEditSign*>(QApplication::activeModalWidget()))
            QTest::keyClick(open, Qt::Key_Escape);
    });
    // editSignature shows the editor modally, so the Escape press must be queued before the call.
    // Afterwards the signature is read from the user's mail file.
    editSignature(c.context, nullptr);
    auto f = MailFile::open(c.session.layout.userMailFile(User));
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f->signature().valueOr({}), QStringLiteral("old"));
}
