/*
 * Drives the user-list and user-editor screens and the setup menu, then checks the results in the
 * system file, the user's files and real logons made through the fixture. The tests add an account
 * with ratings, a predefined site, hours and a monthly allowance, change its password, check that
 * refusals leave no account behind, remove accounts, and print and clear a travel log. Each click
 * that raises a question has its answer scripted first, and windows are finished closing by
 * running posted deletions.
 */
#include "adminfixture.h"

#include "admin/forms/frmsetupmain.h"
#include "admin/forms/frmuser.h"
#include "admin/forms/frmuserlist.h"
#include "admin/forms/installwindows.h"
#include "filter/ratingstore.h"
#include "filter/sitematch.h"
#include "session/forms/windowregistry.h"
#include "store/travellog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>

using namespace hv;
using namespace hv::admin;
using namespace hv::admin::testing;
using session::LoginOutcome;

namespace {

class UserScreens : public AdminFixture {
protected:
    std::unique_ptr<frmUserList> list;

    void openList() {
        list = std::make_unique<frmUserList>(context);
        list->show();
    }

    // Opens the editor from the list: Add, or Change on the row of name.
    frmUser* openEditor(const QString& name = {}) {
        if (!list)
            openList();
        if (name.isEmpty()) {
            // Button 0 is Add; button 2 is Change, which acts on the selected row.
            list->cmdUsers[0]->click();
        } else {
            const auto found = list->grdUserList->findItems(name, Qt::MatchExactly);
            EXPECT_EQ(found.size(), 1);
            if (found.isEmpty())
                return nullptr;
            list->grdUserList->selectRow(found.first()->row());
            list->cmdUsers[2]->click();
        }
        frmUser* editor = list->editor();
        EXPECT_TRUE(editor);
        if (!editor)
            return nullptr;
        // The editor finishes loading after it opens, so the test waits until it reports itself
        // loaded.
        EXPECT_TRUE(QTest::qWaitFor([editor] { return editor->isLoaded(); }));
        return editor;
    }

    static void check(QTableWidget* grid, int row, bool on) {
        // The check box sits in the grid's last column.
        grid->item(row, grid->columnCount() - 1)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    // Column 1 holds the name; -1 means no row has it.
    static int rowOf(QTableWidget* grid, const QString& name) {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 1)->text() == name)
                return r;
        return -1;
    }

    // Saves and waits for the editor to close; the last message says how it went.
    bool save(frmUser* editor) {
        // The QPointer becomes null if the editor is deleted. A deleted editor and a hidden one
        // both count as saved.
        QPointer<frmUser> watch(editor);
        editor->cmdSave->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watch.isNull() || !watch->isVisible();
    }

    // Adds "Tom": password, a system rating, a predefined site only, Monday's hours, 3 hours.
    void addTom() {
        frmUser* e = openEditor();
        ASSERT_TRUE(e);
        e->txtSIUserName->setText(QStringLiteral("Tom"));
        e->txtSIPassword->setText(QStringLiteral("tom1"));
        e->txtPassword2->setText(QStringLiteral("tom1"));
        // Row 0 is unchecked and Games checked, so the logon below shows the single key " 7 ".
        check(e->grdRatingList, 0, false);
        check(e->grdRatingList, rowOf(e->grdRatingList, QStringLiteral("Games")), true);
        e->chkPredefined->setChecked(true);
        check(e->grdPredefinedSiteList, 0, true);
        e->lbFlip->click();    // every hour was allowed: now none is
        e->lbDays[1]->click(); // Monday, all day
        e->txtPerMonth->setText(QStringLiteral("3"));
        ASSERT_TRUE(save(e));
        EXPECT_EQ(box.last().line1, QStringLiteral("User Profile Saved."));
        // The saved-profile message carries help context 2016.
        EXPECT_EQ(box.last().helpContext, QStringLiteral("2016"));
    }
};

TEST_F(UserScreens, MenuSwitchesHelpAndComesBackFromItsScreens) {
    int unloaded = 0;
    // The callback counts unloads of the menu; it must run only when the menu itself closes, not
    // when one of its screens exits.
    auto* menu = new frmSetupMain(context, [&] { ++unloaded; });
    menu->show();
    // Showing the menu switches help to the administration file, and closing it switches help
    // back.
    EXPECT_EQ(help.currentFile(), dialogs::HelpFile::Admnhelp);
    EXPECT_EQ(menu->windowTitle(), QStringLiteral("Brindell's Halvoran 3.0 - [Setup]"));
    EXPECT_EQ(menu->cmdSetup[0]->toolTip(),
              QStringLiteral("Click to add, remove or change a user's profile."));
    menu->cmdSetupClick(0);
    auto* users = menu->findChild<frmUserList*>();
    ASSERT_TRUE(users);
    // The menu hides while one of its screens is open and shows again when that screen exits.
    EXPECT_FALSE(menu->isVisible());
    users->cmdUsers[4]->click(); // Exit
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(unloaded, 0);
    QPointer<frmSetupMain> watch(menu);
    menu->close(); // the close box does what Exit does
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(unloaded, 1);
    EXPECT_EQ(help.currentFile(), dialogs::HelpFile::Halvoran);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(UserScreens, InstalledAsTheAdministrationWindowThatReturnsToTheMainScreen) {
    struct NoLauncher : platform::Launcher {
        bool start(const QString&, const QStringList&) override { return false; }
    } launcher;
    session::Session s(dir.path());
    session::WindowRegistry windows;
    platform::Registry internet(dir.filePath(QStringLiteral("internet.ini")));
    session::SuiteContext suite{s, box, plain, windows, help, launcher, internet};
    QWidget mainScreen;
    windows.setMainScreen(&mainScreen);
    installWindows(suite);
    // installWindows registers the Administration window, which the registry then opens as the
    // setup menu.
    ASSERT_TRUE(windows.isRegistered(session::SuiteWindow::Administration));
    ASSERT_TRUE(windows.open(session::SuiteWindow::Administration));
    auto* menu = qobject_cast<frmSetupMain*>(windows.loaded(session::SuiteWindow::Administration));
    ASSERT_TRUE(menu);
    EXPECT_EQ(help.currentFile(), dialogs::HelpFile::Admnhelp);
    menu->cmdSetup[5]->click(); // Exit
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Leaving the menu shows the main screen registered before.
    EXPECT_TRUE(mainScreen.isVisible());
    EXPECT_EQ(help.currentFile(), dialogs::HelpFile::Halvoran);
}

TEST_F(UserScreens, NewUserLogsOnAndItsRulesApply) {
    addTom();
    EXPECT_EQ(userListNames(), (QStringList{QStringLiteral("1:Mother"), QStringLiteral("2:Tom")}));
    for (const QString& f :
         {layout.userFile(QStringLiteral("2")), layout.userMailFile(QStringLiteral("2")),
          layout.userFilesFile(QStringLiteral("2")),
          layout.userDictionaryFile(QStringLiteral("2"))})
        EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
    // The list shows the new account when the editor has closed.
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->grdUserList->rowCount(), 2);

    std::unique_ptr<Attempt> a;
    ASSERT_EQ(logOn(QStringLiteral("Tom"), QStringLiteral("tom1"), &a), LoginOutcome::LoggedOn);
    const store::UserRecord& u = a->session.CurrentUser;
    EXPECT_EQ(u.SystemRatingKeys, QStringLiteral(" 7 "));
    // 3 hours a month = 180 minutes.
    EXPECT_EQ(u.MonthlyAllowance, QStringLiteral("180"));
    EXPECT_EQ(u.dayHours(1), QString(24, QLatin1Char('N')));
    EXPECT_EQ(u.dayHours(2), QString(24, QLatin1Char('Y')));
    // The words of the Games rating are in the filter this logon built.
    EXPECT_TRUE(a->session.engine->ContainsBlockedWord(QStringLiteral("my new NINTENDO")));
    // Confined to the one predefined site chosen.
    auto root = store::StorageFile::open(layout.systemFile(), store::Mode::TransactedRead);
    QStringList allowed;
    const auto sites = filter::readPredefinedSiteList(*root);
    for (const auto& s : *sites)
        if (filter::assignmentHas(u.PredefinedSiteKeys, s.number))
            allowed << s.address;
    ASSERT_EQ(allowed.size(), 1);
    // PredefinedOnly "1" confines browsing to the allowed addresses; pages below an allowed
    // address pass.
    EXPECT_EQ(u.PredefinedOnly, QStringLiteral("1"));
    EXPECT_TRUE(filter::IsPredefinedSite(allowed, allowed.first() + QStringLiteral("/page")));
    EXPECT_FALSE(filter::IsPredefinedSite(allowed, QStringLiteral("http://elsewhere.example/")));
    a.reset();

    // Sunday is not an allowed day: the logon is refused.
    std::unique_ptr<Attempt> sunday;
    // 14 December 2026 is a Monday, so the 13th is a Sunday. The refused logon ends the program
    // and shows a message.
    EXPECT_EQ(logOnAt(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), QStringLiteral("Tom"),
                      QStringLiteral("tom1"), &sunday),
              LoginOutcome::EndProgram);
    EXPECT_FALSE(sunday->plain.shown.isEmpty());
}

TEST_F(UserScreens, PasswordBoxesOpenEmptyAndEmptyKeepsTheStoredOne) {
    addTom();
    frmUser* e = openEditor(QStringLiteral("Tom"));
    ASSERT_TRUE(e);
    // The stored password is shown in neither box.
    EXPECT_TRUE(e->txtSIPassword->text().isEmpty());
    EXPECT_TRUE(e->txtPassword2->text().isEmpty());
    EXPECT_EQ(e->txtPerMonth->text(), QStringLiteral("3"));
    EXPECT_FALSE(e->lbMonth->text().isEmpty());
    e->txtSIPassword->setText(QStringLiteral("newpass"));
    e->txtPassword2->setText(QStringLiteral("newpass"));
    ASSERT_TRUE(save(e));
    // After the change, the old password fails.
    EXPECT_EQ(logOn(QStringLiteral("Tom"), QStringLiteral("tom1")), LoginOutcome::WrongPassword);
    EXPECT_EQ(logOn(QStringLiteral("Tom"), QStringLiteral("newpass")), LoginOutcome::LoggedOn);

    e = openEditor(QStringLiteral("Tom"));
    ASSERT_TRUE(e);
    // The password boxes stay empty here, so the stored password is kept; 4 hours is stored as 240
    // minutes.
    e->txtPerMonth->setText(QStringLiteral("4"));
    ASSERT_TRUE(save(e));
    EXPECT_EQ(logOn(QStringLiteral("Tom"), QStringLiteral("newpass")), LoginOutcome::LoggedOn);
    EXPECT_EQ(store::ReadUserRecord(layout.systemFile(), QStringLiteral("2"))->MonthlyAllowance,
              QStringLiteral("240"));
}

TEST_F(UserScreens, SaveRefusalsChangeNothing) {
    struct Case {
        const char* name;
        const char* password2;
        const char* perMonth;
        const char* emailType;
        const char* line1;
    };
    // Each case breaks one rule and expects the first line of its message. 547 hours would be
    // 32820 minutes, while 546 gives the 32760 accepted below.
    const Case cases[] = {
        {"", "a", "", "(none)", "A user name must be filled in."},
        {"Ann", "b", "", "(none)", "The passwords entered are not the same."},
        {"Ann", "a", "", "Has an E-Mail Account",
         "The E-mail server, address and password must be filled in."},
        {"Mother", "a", "", "(none)", "Another user already has this name."},
        {"Ann", "a", "547", "(none)", "Problem:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line1);
        frmUser* e = openEditor();
        ASSERT_TRUE(e);
        e->txtSIUserName->setText(QLatin1String(c.name));
        e->txtSIPassword->setText(QStringLiteral("a"));
        e->txtPassword2->setText(QLatin1String(c.password2));
        e->txtPerMonth->setText(QLatin1String(c.perMonth));
        // Choosing an account type makes the e-mail server, address and password required.
        e->cbEmailType->setCurrentText(QLatin1String(c.emailType));
        EXPECT_FALSE(save(e));
        EXPECT_EQ(box.last().line1, QLatin1String(c.line1));
        // Nothing was written: the list still holds only Mother, and no file exists for number 2.
        EXPECT_EQ(userListNames(), QStringList{QStringLiteral("1:Mother")});
        EXPECT_FALSE(QFile::exists(layout.userFile(QStringLiteral("2"))));
        box.scriptAnswer(dialogs::AnswerYes); // leave without saving
        e->cmdCancel->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(list->editor());
    }
    // After the last case, the final message is the question about leaving without saving.
    EXPECT_EQ(box.last().line1, QStringLiteral("Any changes to this user will not be saved."));
    // 546 hours still fit the minutes count.
    frmUser* e = openEditor();
    e->txtSIUserName->setText(QStringLiteral("Ann"));
    e->txtPerMonth->setText(QStringLiteral("546"));
    ASSERT_TRUE(save(e));
    // 546 hours = 32760 minutes.
    EXPECT_EQ(store::ReadUserRecord(layout.systemFile(), QStringLiteral("2"))->MonthlyAllowance,
              QStringLiteral("32760"));
}

TEST_F(UserScreens, ExitQuestionAnsweredNoKeepsTheEditor) {
    frmUser* e = openEditor();
    ASSERT_TRUE(e);
    // No to the leave question keeps the editor open.
    box.scriptAnswer(dialogs::AnswerNo);
    e->cmdCancel->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(list->editor(), e);
    EXPECT_TRUE(e->isVisible());
}

TEST_F(UserScreens, RemovingUsers) {
    addTom();
    ASSERT_TRUE(list);
    // Nothing selected.
    list->grdUserList->clearSelection();
    list->cmdUsers[1]->click();
    EXPECT_EQ(box.last().line1, QStringLiteral("There is no user selected to remove."));
    list->cmdUsers[2]->click();
    EXPECT_EQ(box.last().line1, QStringLiteral("There is no user selected to change."));

    // The only administrator stays.
    list->grdUserList->selectRow(0);
    box.scriptAnswer(dialogs::AnswerYes);
    list->cmdUsers[1]->click();
    // The confirmation is asked first (its scripted Yes is used up), then removing the only
    // administrator is refused.
    EXPECT_EQ(box.last().line1, QStringLiteral("This is the only Administrator account."));
    EXPECT_EQ(list->grdUserList->rowCount(), 2);

    // Tom goes, with his line, record and files.
    list->grdUserList->selectRow(1);
    box.scriptAnswer(dialogs::AnswerYes);
    list->cmdUsers[1]->click();
    // The confirmation names the user about to be removed.
    EXPECT_EQ(box.shown()[box.shown().size() - 1].line1,
              QStringLiteral("Are you sure you want to delete user: Tom ?"));
    EXPECT_EQ(list->grdUserList->rowCount(), 1);
    EXPECT_EQ(userListNames(), QStringList{QStringLiteral("1:Mother")});
    for (const QString& f :
         {layout.userFile(QStringLiteral("2")), layout.userMailFile(QStringLiteral("2")),
          layout.userFilesFile(QStringLiteral("2"))})
        EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    // The record in the system file is gone too, so a logon finds no such user.
    EXPECT_FALSE(store::ReadUserRecord(layout.systemFile(), QStringLiteral("2")).ok());
    EXPECT_EQ(logOn(QStringLiteral("Tom"), QStringLiteral("tom1")), LoginOutcome::NoSuchUser);
}

TEST_F(UserScreens, RemovalMatchesTheNumberWhenTwoShareAName) {
    // Two accounts of one name can only come from before names had to differ.
    {
        // Two accounts named Twin, numbers 2 and 3, are copied from user 1's record into the Users
        // storage; the commit makes them visible to the list.
        auto root = store::StorageFile::open(layout.systemFile(), store::Mode::TransactedReadWrite);
        auto users = root->openStorage(QStringLiteral("Users"), store::Mode::ReadWriteExclusive);
        store::UserRecord r = *store::ReadUserRecord(layout.systemFile(), QStringLiteral("1"));
        for (const char* n : {"2", "3"}) {
            r.Number = QLatin1String(n);
            r.Name = QStringLiteral("Twin");
            r.UserType = QStringLiteral("User");
            ASSERT_TRUE(store::writeUserRecord(*users, r, true).ok());
            ASSERT_TRUE(
                store::appendUserListLine(*users, {r.Number, r.Name, r.Password}, false).ok());
        }
        ASSERT_TRUE(root->commit().ok());
    }
    openList();
    // Clicking the name header sorts by name, so row 2 is the second Twin, number 3.
    list->grdUserList->horizontalHeader()->sectionClicked(1); // sorted by name: Mother, Twin, Twin
    ASSERT_EQ(list->grdUserList->item(2, 0)->text(), QStringLiteral("3"));
    list->grdUserList->selectRow(2);
    box.scriptAnswer(dialogs::AnswerYes);
    // The removal goes by the row's number, so Twin number 2 stays.
    list->cmdUsers[1]->click();
    EXPECT_EQ(userListNames(), (QStringList{QStringLiteral("1:Mother"), QStringLiteral("2:Twin")}));
    EXPECT_TRUE(store::ReadUserRecord(layout.systemFile(), QStringLiteral("2")).ok());
}

TEST_F(UserScreens, TravelLogLongerThanAPagePrintsToPdf) {
    addTom();
    // 150 entries are enough for the printed log to need a second page.
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(store::AppendTravelLog(
                        layout.userFile(QStringLiteral("2")),
                        QStringLiteral("Web: http://blocked.example/%1 was blocked").arg(i))
                        .ok());
    frmUser* e = openEditor(QStringLiteral("Tom"));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->lbTravelLog->toPlainText().contains(QStringLiteral("blocked.example/149")));
    const QString pdf = dir.filePath(QStringLiteral("log.pdf"));
    context.choosePrinter = [&](QWidget*, QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    };
    e->cmdPrintLog->click();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Page objects are counted under each delimiter that can follow "/Type /Page"; none of the
    // four matches "/Type /Pages", so the page tree is not counted.
    const qsizetype pages = bytes.count("/Type /Page\n") + bytes.count("/Type /Page ") +
                            bytes.count("/Type /Page/") + bytes.count("/Type /Page>");
    EXPECT_GE(pages, 2);

    // Yes to the clear question empties the log, and the confirmation comes through the plain
    // message.
    box.scriptAnswer(dialogs::AnswerYes);
    e->cmdClear->click();
    EXPECT_TRUE(e->lbTravelLog->toPlainText().isEmpty());
    EXPECT_EQ(plain.shown.last(), QStringLiteral("Log Cleared."));
}

} // namespace
