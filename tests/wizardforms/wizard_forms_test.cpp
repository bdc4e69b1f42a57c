/*
 * Walks the setup wizard end to end through its real widgets, with mouse and key events from
 * QTest. A temporary folder holds the program folder, the phonebook's peers folder and a dev
 * folder of fake modem files. After Finished, the tests read back the saved network settings, the
 * administrator's user record and the phonebook entries, then log on through the suite's login
 * procedure. Other tests confirm that Cancel, a refusal to start, or a system file that appears
 * while the wizard runs leaves both folders as they were. The rest check each screen's validation
 * messages, Enter and help keys, sizes, layout and accessible names.
 */
#include "wizard/forms/frmadmin.h"
#include "wizard/forms/frmconnection.h"
#include "wizard/forms/frmdialer.h"
#include "wizard/forms/frmnewdialer.h"
#include "wizard/forms/frmsetupnews.h"
#include "wizard/forms/frmwelcome.h"
#include "wizard/forms/wizard.h"

#include "connection/phonebook.h"
#include "dialogs/forms/help.h"
#include "dialogs/forms/helpwindow.h"
#include "filter/loadsessionfilter.h"
#include "platform/registry.h"
#include "session/forms/frmwelcome.h"
#include "session/login.h"
#include "store/layout.h"
#include "store/networksettings.h"
#include "store/userrecord.h"
#include "support/accessibility.h"
#include "support/scriptedmessagebox.h"
#include "support/suiteports.h"
#include "wizard/addresscheck.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace hv;
using namespace hv::wizard;

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Builds QStrings from UTF-8 literals.
QString q(const char* text) {
    return QString::fromUtf8(text);
}

// Keeps no icon in its log, unlike the check tests, so lines read "inform:text". An empty answer
// queue answers No.
struct ScriptedPrompts : WizardPrompts {
    QStringList log; // "inform:text" or "ask:text"
    QList<PromptAnswer> answers;
    void inform(const QString& text, PromptIcon) override { log << q("inform:") + text; }
    PromptAnswer ask(const QString& text) override {
        log << q("ask:") + text;
        return answers.isEmpty() ? PromptAnswer::No : answers.takeFirst();
    }
    PromptAnswer askYesNoCancel(const QString& text) override { return ask(text); }
};

using hv::testsupport::PlainLog;

// Every file under a folder with its size and contents' hash, for "nothing changed".
QStringList listing(const QString& folder) {
    // Hidden and system entries are included, and every folder level is walked, so any file added
    // anywhere shows up.
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        QFile f(it.filePath());
        QByteArray bytes;
        // Folders and files that cannot be opened hash as empty bytes, but their paths are still
        // listed.
        if (it.fileInfo().isFile() && f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        out << QDir(folder).relativeFilePath(it.filePath()) + QLatin1Char(' ') +
                   QString::number(qHash(bytes));
    }
    // Sorting makes two listings comparable whatever order the iterator visits entries in.
    out.sort();
    return out;
}

// Members start in declaration order, so dir exists before the three paths built from it. wizard
// is declared last, so it is destroyed before the prompts and phonebook it was started with.
class WizardWalk : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString program = dir.filePath(q("program"));
    QString peers = dir.filePath(q("peers"));
    QString dev = dir.filePath(q("dev"));
    std::unique_ptr<connection::PppPhonebook> book;
    ScriptedPrompts prompts;
    QList<int> helpShown;
    std::unique_ptr<Wizard> wizard;

    // Each test gets fresh program, peers and dev folders. The phonebook is built over peers and
    // dev.
    void SetUp() override {
        for (const QString& d : {program, peers, dev})
            ASSERT_TRUE(QDir().mkpath(d));
        // Fake modems.
        for (const char* name : {"ttyS0", "ttyUSB0"}) {
            // Each file is empty and is closed when it goes out of scope. The new-dialer test
            // expects exactly these two to be offered as modems.
            QFile f(QDir(dev).filePath(q(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        book = std::make_unique<connection::PppPhonebook>(peers, dev);
    }

    // With no help callback given, the default one records each help context so tests can read
    // helpShown. ASSERT_TRUE here returns only from start, not from the test.
    void start(WizardHelp help = {}) {
        if (!help)
            help = [this](int context) { helpShown << context; };
        wizard = StartWizard(prompts, *book, program, help);
        ASSERT_TRUE(wizard);
    }

    QString screen() const {
        // Gives the current screen's object name, or an empty string once the wizard has ended and
        // has no screen.
        return wizard->current() ? wizard->current()->objectName() : QString();
    }

    template <class T = QWidget> T* control(const char* name) const {
        // A missing control fails the test and names the screen, then returns null.
        T* w = wizard->current() ? wizard->current()->findChild<T*>(q(name)) : nullptr;
        EXPECT_TRUE(w) << name << " on " << screen().toStdString();
        return w;
    }
    void click(const char* name) const {
        auto* b = control<QAbstractButton>(name);
        if (!b)
            return;
        // An option or check box answers a click on its mark or text, not anywhere in its row.
        const bool marked = qobject_cast<QRadioButton*>(b) || qobject_cast<QCheckBox*>(b);
        // Clicks an option or check box near its left edge, halfway down; any other button is
        // clicked at its center.
        QTest::mouseClick(b, Qt::LeftButton, {},
                          marked ? QPoint(6, b->height() / 2) : b->rect().center());
    }
    void type(const char* name, const QString& text) const {
        if (auto* box = control<QLineEdit>(name)) {
            box->clear();
            // Sends real key presses after clearing the box, so the screen reacts as it would to
            // typing. The admin test relies on this when typing a mail server ticks chkemail.
            QTest::keyClicks(box, text);
        }
    }
    QString text(const char* name) const {
        auto* box = control<QLineEdit>(name);
        return box ? box->text() : QString();
    }
    void selectDialer(const QString& name) const {
        auto* list = control<QListWidget>("lstDialers");
        // The name must match exactly one item. The click lands on the viewport at the item's
        // rectangle, as a user's click would.
        const auto items = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(items[0]).center());
    }
    void chooseModem(const QString& name) const {
        auto* modems = control<QComboBox>("cbModems");
        // findText gives -1 for an unknown name, which leaves no modem chosen.
        modems->setCurrentIndex(modems->findText(name));
    }

    // Welcome to Screen Three on a local network.
    void toServersByLan() {
        // Choosing opCT(1) skips the phone-line question, so no answer needs to be queued.
        click("cmdNext");
        click("opCT(1)");
        click("cmdNext");
    }
    void fillAdmin(const QString& name, const QString& password) const {
        type("txtUserName", name);
        type("txtPassword", password);
        type("txtPassword2", password);
    }
    // Presses Finished and waits for the wizard to end; -1 when it did not.
    int finish() {
        // The spy is made before the click so an ending during the click is caught. Otherwise it
        // waits up to 60 seconds for the ending to come later. The result is the first argument of
        // the first emission.
        QSignalSpy ended(wizard.get(), &Wizard::ended);
        click("cmdFinished");
        if (ended.isEmpty() && !ended.wait(60000))
            return -1;
        return ended.value(0).value(0).toInt();
    }

    store::NetworkSettings settings() const {
        // Reads the system file that Finished wrote. A failed read fails the test and falls back
        // to default settings.
        auto s = store::loadNetworkSettings(store::Layout(program).systemFile());
        EXPECT_TRUE(s.ok());
        return s.valueOr({});
    }

    // Logs on through the suite's own login procedure.
    session::LoginOutcome logOn(const QString& name, const QString& password) const {
        // Each logon builds its own session, log, message box and registry file in the temporary
        // folder. The fixed clock keeps the outcome the same from run to run.
        session::Session session(program);
        PlainLog plain;
        dialogs::ScriptedMessageBox box;
        platform::Registry internet(dir.filePath(q("internet.ini")));
        session::Login login(
            session, plain, box, internet,
            [](const QString& file, const store::UserRecord& u) {
                return filter::LoadSessionFilter(file, u.SystemRatingKeys, u.CustomRatingKeys);
            },
            [] { return QDateTime(QDate(2026, 12, 13), QTime(10, 0)); });
        const session::LoginOutcome outcome = login.LoginUser(name, password);
        // The login must show nothing in the plain log.
        EXPECT_EQ(plain.shown, QStringList{});
        return outcome;
    }
};

// Starting a new entry and then switching to a local network writes no phonebook entry. The
// settings then record the network connection type with "NONE" as the entry name.
TEST_F(WizardWalk, LocalNetworkAfterStartingANewEntryWritesNoEntry) {
    start();
    EXPECT_EQ(screen(), q("frmWelcome"));
    EXPECT_EQ(wizard->current()->windowTitle(),
              q("Brindell's Halvoran 3.0 - [Internet Setup Wizard]"));
    click("cmdNext");
    EXPECT_EQ(screen(), q("frmConnection"));
    EXPECT_TRUE(control<QAbstractButton>("opCT(0)")->isChecked());
    // Answers are used in order: Cancel for this Next, No for the next one.
    prompts.answers = {PromptAnswer::Cancel, PromptAnswer::No};
    click("cmdNext"); // Cancel: stays
    EXPECT_EQ(screen(), q("frmConnection"));
    click("cmdNext"); // No: a new entry
    EXPECT_EQ(screen(), q("frmNewDialer"));
    // The first logged prompt is the existing-dialer question, asked on Next from Screen One on a
    // phone line.
    EXPECT_EQ(prompts.log.value(0), q("ask:") + WizardText::existingDialerQuestion());
    type("txtUserName", q("jo"));
    click("cmdBack");
    click("opCT(1)");
    click("cmdNext");
    EXPECT_EQ(screen(), q("frmSetupNews"));
    click("cmdBack");
    // Back from the servers screen skips the dialer screens when the connection is a local
    // network.
    EXPECT_EQ(screen(), q("frmConnection")) << "a local network goes back to Screen One";
    click("cmdNext");
    // The web page box opens filled with DefaultStartingPage.
    EXPECT_EQ(text("txtWWW"), QString::fromUtf16(DefaultStartingPage));
    type("txtNewsServer", q("news.example.net"));
    click("cmdNext");
    EXPECT_EQ(screen(), q("frmAdmin"));
    // Longer than the old limit of 8, which cut it to "Password" without a word.
    fillAdmin(q("Mother"), q("Password12"));
    ASSERT_EQ(finish(), int(Wizard::Finished));
    EXPECT_EQ(wizard->current(), nullptr);

    const store::NetworkSettings s = settings();
    EXPECT_EQ(QStringList({s.ConnectionType, s.DialEntryName, s.DialUserName, s.AskDialDetails,
                           s.NewsServer, s.Pop3Port, s.SmtpPort, s.NntpPort}),
              QStringList({q("2"), q("NONE"), q(""), q("0"), q("news.example.net"), q("110"),
                           q("25"), q("119")}));
    auto admin = store::ReadUserRecord(store::Layout(program).systemFile(), q("1"));
    ASSERT_TRUE(admin.ok());
    EXPECT_EQ(admin->Name, q("Mother"));
    EXPECT_EQ(admin->UserType, q("Administrator"));
    EXPECT_EQ(admin->EmailType, q("(none)"));
    // The stored password is not the typed text, yet the logon with that text below still
    // succeeds.
    EXPECT_NE(admin->Password, q("Password12"));
    EXPECT_EQ(*book->entryNames(), QStringList{});
    EXPECT_EQ(logOn(q("Mother"), q("Password12")), session::LoginOutcome::LoggedOn);
}

// Filling in a new entry saves a phonebook entry and keeps the real dial-in details in the suite's
// settings.
TEST_F(WizardWalk, PhoneLineWithANewEntry) {
    start();
    click("cmdNext");
    prompts.answers = {PromptAnswer::No};
    click("cmdNext");
    ASSERT_EQ(screen(), q("frmNewDialer"));
    EXPECT_EQ(control<QComboBox>("cbModems")->count(), 2);
    type("txtUserName", q("jo"));
    type("txtPassword", q("dial pw"));
    type("txtPassword2", q("dial pw"));
    type("txtPhoneNumber", q("5551234"));
    // Picks the second fake modem so the saved entry shows which one was chosen.
    chooseModem(q("ttyUSB0"));
    // Picks a specific IP address, which makes txtIPAddress required.
    click("opServerIP(1)");
    type("txtIPAddress", q("10.0.0.2"));
    click("cmdNext");
    ASSERT_EQ(screen(), q("frmSetupNews"));
    click("cmdBack");
    EXPECT_EQ(screen(), q("frmNewDialer"));
    EXPECT_EQ(text("txtPassword"), q("dial pw")) << "inputs stay while moving back and forth";
    click("cmdNext");
    // Clearing the log leaves only the prompts from the next Next.
    prompts.log.clear();
    // With the queue empty, the news-server question is answered No, which lets the wizard move
    // on.
    click("cmdNext"); // empty news server, answered No
    EXPECT_EQ(prompts.log, QStringList{q("ask:") + WizardText::newsServerQuestion()});
    ASSERT_EQ(screen(), q("frmAdmin"));
    fillAdmin(q("Dad"), q("pw2"));
    type("txtServer", q("mail.example.net"));
    EXPECT_TRUE(control<QAbstractButton>("chkemail")->isChecked()) << "typing the server ticks it";
    type("txtAddress", q("dad@example.net"));
    type("txtEPassword", q("mailpw"));
    type("txtEPassword2", q("mailpw"));
    ASSERT_EQ(finish(), int(Wizard::Finished));

    const store::NetworkSettings s = settings();
    EXPECT_EQ(
        QStringList({s.ConnectionType, s.DialEntryName, s.DialUserName, s.DialPassword,
                     s.DialPhoneNumber, s.NewsServer}),
        QStringList({q("1"), q("Halvoran Dialer"), q("jo"), q("dial pw"), q("5551234"), q("")}));
    auto entry = book->readEntry(q("Halvoran Dialer"));
    ASSERT_TRUE(entry.ok());
    EXPECT_EQ(entry->deviceName, q("ttyUSB0"));
    // The entry holds fixed values rather than the typed user name, password and phone number.
    EXPECT_EQ(QStringList({entry->userName, entry->password, entry->phoneNumber}),
              QStringList({q("0"), q("*"), q("0")}));
    EXPECT_TRUE(entry->specificIpAddress);
    EXPECT_EQ(entry->ipAddress, q("10.0.0.2"));
    EXPECT_FALSE(entry->specificNameServers);
    // The real dial-in details are kept in the suite's data only.
    for (const QString& line : listing(peers))
        EXPECT_FALSE(line.contains(q("dial pw")));
    for (QDirIterator it(peers, QDir::Files); it.hasNext();) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("dial pw")) << it.filePath().toStdString();
    }
    auto admin = store::ReadUserRecord(store::Layout(program).systemFile(), q("1"));
    EXPECT_EQ(QStringList({admin->EmailType, admin->EmailAddress, admin->EmailPassword,
                           admin->EmailServer}),
              QStringList({q("Has an E-Mail Account"), q("dad@example.net"), q("mailpw"),
                           q("mail.example.net")}));
    EXPECT_EQ(logOn(q("Dad"), q("pw2")), session::LoginOutcome::LoggedOn);
}

// Picking an existing entry copies its details into the settings and leaves the phonebook folder
// unchanged.
TEST_F(WizardWalk, PhoneLineWithAnExistingEntry) {
    connection::DialEntry isp;
    isp.name = q("My ISP");
    isp.deviceName = q("ttyS0");
    isp.deviceType = q("modem");
    isp.userName = q("isp-user");
    isp.password = q("isp-pass");
    isp.phoneNumber = q("5550000");
    ASSERT_TRUE(book->saveEntry(isp).ok());
    isp.name = q("Another");
    ASSERT_TRUE(book->saveEntry(isp).ok());
    // A snapshot taken after both entries are saved, so it can be compared after Finished.
    const QStringList peersBefore = listing(peers);

    start();
    click("cmdNext");
    prompts.answers = {PromptAnswer::Yes};
    click("cmdNext");
    ASSERT_EQ(screen(), q("frmDialer"));
    auto* list = control<QListWidget>("lstDialers");
    ASSERT_EQ(list->count(), 2);
    // The list is in name order, not the order the entries were saved.
    EXPECT_EQ(list->item(0)->text(), q("Another"));
    selectDialer(q("My ISP"));
    EXPECT_EQ(QStringList({text("txtDialinUserName"), text("txtDialinPassword"),
                           text("txtDialinPassword2"), text("txtPhoneNumber")}),
              QStringList({q("isp-user"), q("isp-pass"), q("isp-pass"), q("5550000")}));
    // The copied dial-in password is shown masked.
    EXPECT_EQ(control<QLineEdit>("txtDialinPassword")->echoMode(), QLineEdit::Password);
    click("cmdNext");
    ASSERT_EQ(screen(), q("frmSetupNews"));
    click("cmdBack");
    EXPECT_EQ(screen(), q("frmDialer"));
    click("cmdNext");
    type("txtNewsServer", q("news.example.net"));
    // A non-default news port is typed to show it reaches NntpPort.
    type("txtNNTP", q("563"));
    click("cmdNext");
    fillAdmin(q("Mother"), q("secret1"));
    ASSERT_EQ(finish(), int(Wizard::Finished));

    const store::NetworkSettings s = settings();
    EXPECT_EQ(
        QStringList({s.ConnectionType, s.DialEntryName, s.DialUserName, s.DialPassword,
                     s.DialPhoneNumber, s.NntpPort}),
        QStringList({q("1"), q("My ISP"), q("isp-user"), q("isp-pass"), q("5550000"), q("563")}));
    EXPECT_EQ(listing(peers), peersBefore) << "no entry is made or changed";
    EXPECT_EQ(logOn(q("Mother"), q("secret1")), session::LoginOutcome::LoggedOn);
}

// The screens' checks as the administrator meets them: each message in its order, and the
// screen stays until the last is mended.
TEST_F(WizardWalk, ChecksStopOnTheScreenWithTheirMessages) {
    // One saved entry gives the pick-a-dialer screen something to select.
    ASSERT_TRUE(
        book->saveEntry({q("My ISP"), q("ttyS0"), q("modem"), q("1"), q("u"), q("p")}).ok());
    start();
    click("cmdNext");
    prompts.answers = {PromptAnswer::Yes};
    click("cmdNext");
    prompts.log.clear();
    // For each mend: assert the screen, press Next (which must fail), then apply the mend. After
    // the last mend, the next Next must pass.
    const auto tries = [&](const char* screenName,
                           const std::vector<std::function<void()>>& mends) {
        for (const auto& mend : mends) {
            EXPECT_EQ(screen(), q(screenName));
            click("cmdNext");
            mend();
        }
    };
    // The first Next fails with no dialer selected. The mend selects one but mismatches the
    // passwords, so the second Next fails on that.
    tries("frmDialer", {[&] {
                            selectDialer(q("My ISP"));
                            type("txtDialinPassword2", q("x"));
                        },
                        [&] { type("txtDialinPassword2", q("p")); }});
    EXPECT_EQ(prompts.log, QStringList({q("inform:You must select a dialer before proceeding."),
                                        q("inform:The passwords entered are not the same.")}));
    click("cmdNext");
    EXPECT_EQ(screen(), q("frmSetupNews"));

    // The new-entry screen, from Screen One.
    click("cmdBack");
    click("cmdBack");
    prompts.answers = {PromptAnswer::No};
    click("cmdNext");
    ASSERT_EQ(screen(), q("frmNewDialer"));
    prompts.log.clear();
    tries("frmNewDialer",
          {[&] {
               type("txtUserName", q("jo"));
               type("txtPassword", q("a"));
               type("txtPassword2", q("b"));
           },
           [&] {
               // The password mismatch cleared both boxes, as its clear flag asks.
               EXPECT_EQ(text("txtPassword"), q("")) << "both boxes emptied";
               EXPECT_EQ(text("txtPassword2"), q(""));
               type("txtPassword", q("a"));
               type("txtPassword2", q("a"));
           },
           [&] { type("txtPhoneNumber", q("1")); },
           [&] {
               chooseModem(q("ttyS0"));
               // Choosing opServerDNS(1) makes the primary and secondary DNS boxes required,
               // starting with the empty primary.
               click("opServerDNS(1)");
           },
           [&] { type("txtPDNS", q("1.2.3.anything")); }, [&] { type("txtPDNS", q("1.2.3.4")); },
           [&] { type("txtSDNS", q("1.2.3.5")); }});
    EXPECT_EQ(
        prompts.log,
        QStringList(
            {q("inform:You must type in a User Name."),
             q("inform:The Dial In Password enter are not the same in both boxes."),
             q("inform:You must type in a Phone number."), q("inform:A Modem must be selected."),
             q("inform:A Primary DNS must be filled in."),
             q("inform:The Primary DNS Address is not valid.\nExample: 198.164.226.10"),
             q("inform:The Secondary DNS Address is not valid.\nExample: 198.164.226.10")}));
    click("cmdNext");
    ASSERT_EQ(screen(), q("frmSetupNews"));

    prompts.log.clear();
    // POP3 is bad while the news server is empty. The first Next is answered Yes and stays. The
    // second is answered No, and then the bad port is refused.
    type("txtPOP3", q("abc"));
    prompts.answers = {PromptAnswer::Yes, PromptAnswer::No};
    tries("frmSetupNews", {[] {}, [] {}});
    EXPECT_EQ(prompts.log,
              QStringList({q("ask:") + WizardText::newsServerQuestion(),
                           q("ask:") + WizardText::newsServerQuestion(),
                           q("inform:The POP3 Port must be a whole number from 1 to 65535.")}));
    type("txtPOP3", q("995"));
    type("txtNewsServer", q("n"));
    click("cmdNext");
    ASSERT_EQ(screen(), q("frmAdmin"));

    prompts.log.clear();
    QSignalSpy ended(wizard.get(), &Wizard::ended);
    // Mismatched administrator passwords empty txtPassword, as the next line checks.
    type("txtPassword", q("a"));
    type("txtPassword2", q("b"));
    click("cmdFinished");
    EXPECT_EQ(text("txtPassword"), q(""));
    fillAdmin(q(""), q("pw"));
    // With chkemail on and both e-mail password boxes empty, Finished still gives the e-mail
    // password message.
    control<QAbstractButton>("chkemail")->setChecked(true);
    click("cmdFinished");
    type("txtEPassword", q("m"));
    type("txtEPassword2", q("m"));
    click("cmdFinished");
    type("txtUserName", q("Mother"));
    click("cmdFinished");
    EXPECT_EQ(prompts.log,
              QStringList({q("inform:The Administrator password in both boxes must be the same."),
                           q("inform:The E-Mail password must be the same in both boxes."),
                           q("inform:An user name must be filled in before finishing."),
                           q("inform:The E-Mail Address and Server must be filled in.")}));
    EXPECT_TRUE(ended.isEmpty());
    // Four refused Finished presses write nothing and do not end the wizard.
    EXPECT_EQ(listing(program), QStringList{}) << "nothing is written before Finished";
    EXPECT_EQ(control<QLineEdit>("txtUserName")->maxLength(), 12);
    EXPECT_EQ(control<QLabel>("lblUserNameLimit")->text(), q("(up to 12 characters)"));
    // The login takes every password the wizard does.
    session::frmWelcome login;
    for (const char* box : {"txtPassword", "txtPassword2"})
        EXPECT_EQ(control<QLineEdit>(box)->maxLength(),
                  login.findChild<QLineEdit*>(q("txtPassword"))->maxLength());
    EXPECT_EQ(control<QLineEdit>("txtPassword")->maxLength(), 128);
}

TEST_F(WizardWalk, EnterPressesTheFocusedButtonElseTheDefault) {
    start();
    // Gives the focused widget's name, or an empty string if nothing has focus.
    const auto focused = [&] {
        QWidget* w = wizard->current()->focusWidget();
        return w ? w->objectName() : QString();
    };
    const auto enterOn = [&](const char* name) {
        // Focuses the widget, then presses Return on it.
        auto* w = control<QWidget>(name);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
    };
    EXPECT_EQ(focused(), q("cmdNext")) << "no inputs on the welcome screen";
    enterOn("cmdNext");
    ASSERT_EQ(screen(), q("frmConnection"));
    EXPECT_EQ(focused(), q("opCT(0)")) << "each screen opens on its first input";
    // The queue is empty, so the cancel question is answered No and the screen stays.
    enterOn("cmdCancel"); // answered No
    EXPECT_EQ(prompts.log, QStringList{q("ask:") + WizardText::cancelQuestion()});
    EXPECT_EQ(screen(), q("frmConnection"));
    enterOn("cmdBack");
    EXPECT_EQ(screen(), q("frmWelcome"));
    enterOn("cmdNext");
    click("opCT(1)");
    // Return in an option button presses the default button, Next, rather than the option.
    enterOn("opCT(1)"); // from an input: the default, Next
    ASSERT_EQ(screen(), q("frmSetupNews"));
    EXPECT_EQ(focused(), q("txtWWW"));
    type("txtNewsServer", q("news.example.net"));
    enterOn("txtNewsServer");
    ASSERT_EQ(screen(), q("frmAdmin"));
    EXPECT_EQ(focused(), q("txtUserName"));
    prompts.log.clear();
    type("txtPassword", q("one"));
    // Return in a password box presses Finished, which fails on the mismatched passwords.
    enterOn("txtPassword"); // Finished, whose first check fails
    EXPECT_EQ(prompts.log,
              QStringList{q("inform:The Administrator password in both boxes must be the same.")});
    EXPECT_EQ(screen(), q("frmAdmin"));
}

TEST_F(WizardWalk, ScreensKeepOneSizeAndAreNamedForScreenReaders) {
    ASSERT_TRUE(
        book->saveEntry({q("My ISP"), q("ttyS0"), q("modem"), q("1"), q("u"), q("p")}).ok());
    start();
    QSet<QString> visited;
    // Every screen must keep the welcome screen's size.
    const QSize size = wizard->welcome()->size();
    const auto check = [&] {
        visited << screen();
        EXPECT_EQ(wizard->current()->size(), size) << screen().toStdString();
        // test::accessibilityProblems must find nothing on each screen visited.
        EXPECT_EQ(test::accessibilityProblems(wizard->current()), QStringList())
            << screen().toStdString();
    };
    check();
    click("cmdNext");
    check();
    prompts.answers = {PromptAnswer::Yes};
    click("cmdNext");
    check();
    click("cmdBack");
    prompts.answers = {PromptAnswer::No};
    click("cmdNext");
    check();
    click("cmdBack");
    click("opCT(1)");
    click("cmdNext");
    check();
    type("txtNewsServer", q("n"));
    click("cmdNext");
    check();
    // Six screens: welcome, connection, pick-a-dialer, new entry, servers and admin.
    EXPECT_EQ(visited.size(), 6);
    EXPECT_EQ(control<QLineEdit>("txtPassword2")->accessibleName(),
              q("Re-Enter Administrator Password"));
    EXPECT_EQ(control<QLineEdit>("txtEPassword2")->accessibleName(), q("Re-Enter Email Password"));
}

TEST_F(WizardWalk, CancelOnAnyScreenLeavesEverythingAsItWas) {
    // A file that is not the wizard's, so the listings would show it if it were removed or
    // changed.
    QFile keep(QDir(program).filePath(q("readme.txt")));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("kept");
    keep.close();
    ASSERT_TRUE(
        book->saveEntry({q("My ISP"), q("ttyS0"), q("modem"), q("1"), q("u"), q("p")}).ok());
    const QStringList programBefore = listing(program), peersBefore = listing(peers);

    // Reaches a dialer screen: answer Yes for the existing entry, No for a new one.
    const auto phone = [this](PromptAnswer answer) {
        click("cmdNext");
        prompts.answers = {answer};
        click("cmdNext");
    };
    const std::pair<const char*, std::function<void()>> screens[] = {
        {"frmWelcome", [] {}},
        {"frmConnection", [this] { click("cmdNext"); }},
        {"frmDialer", [&] { phone(PromptAnswer::Yes); }},
        {"frmNewDialer", [&] { phone(PromptAnswer::No); }},
        {"frmSetupNews", [this] { toServersByLan(); }},
    };
    for (const auto& [name, walk] : screens) {
        SCOPED_TRACE(name);
        // A new wizard is started for each screen and reset at the end of the loop.
        start();
        walk();
        ASSERT_EQ(screen(), q(name));
        QSignalSpy ended(wizard.get(), &Wizard::ended);
        prompts.log.clear();
        // The first cancel is answered No and must stay. The second is answered Yes, which gives
        // exactly two logged questions and one Cancelled ending.
        prompts.answers = {PromptAnswer::No};
        click("cmdCancel");
        EXPECT_EQ(screen(), q(name)) << "No stays";
        prompts.answers = {PromptAnswer::Yes};
        click("cmdCancel");
        EXPECT_EQ(prompts.log,
                  QStringList(2, q("ask:Are you sure you want to cancel this setup wizard ?")));
        ASSERT_EQ(ended.size(), 1);
        EXPECT_EQ(ended[0][0].toInt(), int(Wizard::Cancelled));
        EXPECT_EQ(wizard->current(), nullptr);
        EXPECT_EQ(listing(program), programBefore);
        EXPECT_EQ(listing(peers), peersBefore);
        wizard.reset();
    }
}

TEST_F(WizardWalk, AnExistingSystemFileIsRefusedAndKept) {
    // A system file already in place makes StartWizard return null after a single message, and the
    // file is left as it was.
    QFile system(store::Layout(program).systemFile());
    ASSERT_TRUE(system.open(QIODevice::WriteOnly));
    system.write("the family's data");
    system.close();
    const QStringList before = listing(program);
    EXPECT_EQ(StartWizard(prompts, *book, program, {}), nullptr);
    EXPECT_EQ(prompts.log, QStringList{q("inform:") + WizardText::alreadySetUp()});
    EXPECT_EQ(listing(program), before);
}

TEST_F(WizardWalk, SystemFileMadeMeanwhileIsNotReplaced) {
    start();
    toServersByLan();
    type("txtNewsServer", q("n"));
    click("cmdNext");
    fillAdmin(q("Mother"), q("pw"));
    // The system file appears after the admin screen is filled in but before Finished.
    QFile system(store::Layout(program).systemFile());
    ASSERT_TRUE(system.open(QIODevice::WriteOnly));
    system.write("other");
    system.close();
    const QStringList before = listing(program);
    prompts.log.clear();
    QSignalSpy ended(wizard.get(), &Wizard::ended);
    click("cmdFinished");
    // The report may come after the click returns, so the test waits for the first logged prompt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.log.isEmpty(); }, 60000));
    EXPECT_TRUE(prompts.log.value(0).startsWith(q("inform:58 File already exists")))
        << prompts.log.value(0).toStdString();
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_EQ(screen(), q("frmAdmin"));
    // After the refusal, the wizard stays on the admin screen and the screen is enabled again, so
    // the administrator can go on.
    EXPECT_TRUE(wizard->admin()->isEnabled());
    EXPECT_EQ(listing(program), before);
}

// Help (F1) on each screen opens the wizard's own topic of that screen.
TEST_F(WizardWalk, HelpOpensEachScreensTopic) {
    // Copies the wizard's help pages into the program folder so showHelp can open them there.
    const QString helpSource = q(HALVORAN_HELP_SOURCE "/hsetupw");
    const QString helpCopy = QDir(program).filePath(q("help/hsetupw"));
    ASSERT_TRUE(QDir().mkpath(helpCopy));
    for (const QString& f : QDir(helpSource).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(helpSource).filePath(f), QDir(helpCopy).filePath(f)));
    // This help callback records the context and also opens the help window, so the test can read
    // back which page was shown.
    start([this](int context) {
        helpShown << context;
        dialogs::showHelp(program, dialogs::HelpFile::Hsetupw, context);
    });
    const std::pair<const char*, const char*> pages[] = {
        {"frmWelcome", "welcome.html"},     {"frmConnection", "connection.html"},
        {"frmNewDialer", "newdialer.html"}, {"frmSetupNews", "servers.html"},
        {"frmAdmin", "admin.html"},
    };
    // Moves to the named screen from the one before. The new-entry screen needs a No queued. The
    // servers screen goes back and picks a local network. The admin screen needs a news server so
    // no question is asked.
    const auto step = [&](const char* name) {
        if (q(name) == q("frmNewDialer")) {
            prompts.answers = {PromptAnswer::No};
        } else if (q(name) == q("frmSetupNews")) {
            click("cmdBack");
            click("opCT(1)");
        } else if (q(name) == q("frmAdmin")) {
            type("txtNewsServer", q("n"));
        }
        if (q(name) != q("frmWelcome"))
            click("cmdNext");
    };
    for (const auto& [name, page] : pages) {
        step(name);
        ASSERT_EQ(screen(), q(name));
        helpShown.clear();
        click("cmdHelp");
        // Both the help button and the helpKey shortcut must ask for the same context. The
        // shortcut's signal is emitted directly.
        wizard->current()->findChild<QShortcut*>(q("helpKey"))->activated();
        EXPECT_EQ(helpShown.size(), 2);
        EXPECT_EQ(helpShown.value(0), helpShown.value(1));
        EXPECT_EQ(QFileInfo(dialogs::helpWindow()->current().filePath).fileName(), q(page)) << name;
    }
    // The pick-a-dialer screen.
    wizard.reset();
    start();
    helpShown.clear();
    click("cmdNext");
    prompts.answers = {PromptAnswer::Yes};
    click("cmdNext");
    click("cmdHelp");
    // The dialer screen asks for context 40. The default callback only records contexts, so the
    // help window stays as the loop left it and is closed here.
    EXPECT_EQ(helpShown, QList<int>{40});
    dialogs::helpWindow()->close();
}

TEST_F(WizardWalk, ScreensAsLaidOut) {
    start();
    const QList<QPair<WizardScreen*, QStringList>> screens = {
        {wizard->welcome(), {q("cmdHelp"), q("cmdNext"), q("cmdCancel")}},
        {wizard->connectionScreen(),
         {q("cmdHelp"), q("cmdBack"), q("cmdNext"), q("cmdCancel"), q("opCT(0)"), q("opCT(1)")}},
        {wizard->dialer(),
         {q("lstDialers"), q("txtDialinUserName"), q("txtDialinPassword"), q("txtDialinPassword2"),
          q("txtPhoneNumber")}},
        {wizard->newDialer(),
         {q("txtUserName"), q("txtPassword"), q("txtPassword2"), q("txtPhoneNumber"), q("cbModems"),
          q("opServerIP(0)"), q("opServerIP(1)"), q("txtIPAddress"), q("opServerDNS(0)"),
          q("opServerDNS(1)"), q("txtPDNS"), q("txtSDNS")}},
        {wizard->setupNews(),
         {q("txtWWW"), q("txtNewsServer"), q("txtPOP3"), q("txtSMTP"), q("txtNNTP")}},
        {wizard->admin(),
         {q("cmdHelp"), q("cmdBack"), q("cmdFinished"), q("txtUserName"), q("txtPassword"),
          q("txtPassword2"), q("chkemail"), q("txtServer"), q("txtAddress"), q("txtEPassword"),
          q("txtEPassword2")}},
    };
    // Both dialer screens share the heading "Screen Two". Each heading and context below pairs
    // with the screen at the same index.
    const QStringList headings = {q("Welcome to Halvoran's Internet Setup Wizard."),
                                  q("Screen One"),
                                  q("Screen Two"),
                                  q("Screen Two"),
                                  q("Screen Three"),
                                  q("Screen Four")};
    const QList<int> contexts = {10, 20, 40, 80, 60, 70};
    for (int i = 0; i < screens.size(); ++i) {
        WizardScreen* s = screens[i].first;
        SCOPED_TRACE(s->objectName().toStdString());
        EXPECT_EQ(s->windowTitle(), WizardText::caption());
        EXPECT_EQ(s->heading()->text(), headings[i]);
        EXPECT_EQ(s->helpContext(), contexts[i]);
        for (const QString& name : screens[i].second) {
            QWidget* w = s->findChild<QWidget*>(name);
            ASSERT_TRUE(w) << name.toStdString();
            EXPECT_FALSE(w->accessibleName().isEmpty()) << name.toStdString();
        }
        // Every screen but the admin screen has a cancel button, and every screen but the
        // new-entry screen shows imgPicture.
        EXPECT_EQ(s->findChild<QWidget*>(q("cmdCancel")) != nullptr, s != wizard->admin());
        EXPECT_EQ(s->findChild<QWidget*>(q("imgPicture")) != nullptr, s != wizard->newDialer());
        if (auto* next = s->findChild<QPushButton*>(q("cmdNext"))) {
            EXPECT_TRUE(next->isDefault());
        }
    }
    for (const char* name : {"txtDialinPassword", "txtDialinPassword2"})
        EXPECT_EQ(wizard->dialer()->findChild<QLineEdit*>(q(name))->echoMode(),
                  QLineEdit::Password);
    for (const char* name : {"txtPassword", "txtPassword2", "txtEPassword", "txtEPassword2"})
        EXPECT_EQ(wizard->admin()->findChild<QLineEdit*>(q(name))->echoMode(), QLineEdit::Password);
    const auto* setup = wizard->setupNews();
    // The port boxes open with 110, 25 and 119, the same defaults the local-network walk saves.
    EXPECT_EQ(setup->findChild<QLineEdit*>(q("txtPOP3"))->text(), q("110"));
    EXPECT_EQ(setup->findChild<QLineEdit*>(q("txtSMTP"))->text(), q("25"));
    EXPECT_EQ(setup->findChild<QLineEdit*>(q("txtNNTP"))->text(), q("119"));
    EXPECT_TRUE(setup->findChild<QLineEdit*>(q("txtNNTP"))->alignment() & Qt::AlignRight);
    EXPECT_TRUE(wizard->newDialer()->findChild<QAbstractButton*>(q("opServerIP(0)"))->isChecked());
    EXPECT_TRUE(wizard->newDialer()->findChild<QAbstractButton*>(q("opServerDNS(0)"))->isChecked());
    // The new-entry screen opens with both option pairs on their first choice and no modem chosen.
    EXPECT_EQ(wizard->newDialer()->findChild<QComboBox*>(q("cbModems"))->currentIndex(), -1);
}

} // namespace
