/*
 * Drives the welcome form with simulated keys and clicks over a real Login built on a program
 * folder made by the setup wizard. It checks the messages shown, which text boxes are cleared, and
 * the loggedOn and endProgram signals. A second test builds the form without a login to check its
 * icon and the names screen readers see.
 */
#include "session/forms/frmwelcome.h"

#include "session/forms/centerform.h"

#include "connection/phonebook.h"
#include "filter/loadsessionfilter.h"
#include "support/accessibility.h"
#include "support/scriptedmessagebox.h"
#include "wizard/initialdata.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace hv;
using namespace hv::session;

namespace {

// Collects every message shown. answer is what every question returns; it is false here, so the
// exit question is refused.
struct RecordingPlain : PlainMessages {
    QStringList shown;
    bool answer = false;
    void show(const QString& text, AlertIcon) override { shown << text; }
    bool ask(const QString&) override { return answer; }
};

TEST(LoginForm, DrivesTheLoginByItsControls) {
    QTemporaryDir dir;
    wizard::SetupChoices choices;
    choices.adminName = QStringLiteral("Mother");
    choices.adminPassword = QStringLiteral("secret1");
    connection::PppPhonebook phonebook(dir.filePath(QStringLiteral("peers")));
    platform::Registry machine(platform::machineRegistryFile(dir.path()));
    ASSERT_TRUE(wizard::CreateInitialData(dir.path(), choices, phonebook, machine, {}).ok());

    Session session(dir.path());
    RecordingPlain plain;
    dialogs::ScriptedMessageBox box;
    platform::Registry internet(dir.filePath(QStringLiteral("internet.ini")));
    Login login(
        session, plain, box, internet,
        [](const QString& file, const store::UserRecord& u) {
            return filter::LoadSessionFilter(file, u.SystemRatingKeys, u.CustomRatingKeys);
        },
        [] { return QDateTime::currentDateTime(); });
    frmWelcome form(&login, &plain);
    form.show();
    QSignalSpy loggedOn(&form, &frmWelcome::loggedOn);
    QSignalSpy ended(&form, &frmWelcome::endProgram);
    auto* name = form.findChild<QLineEdit*>(QStringLiteral("txtUserName"));
    auto* password = form.findChild<QLineEdit*>(QStringLiteral("txtPassword"));
    auto* cmdLogin = form.findChild<QPushButton*>(QStringLiteral("cmdLogin"));
    auto* cmdExit = form.findChild<QPushButton*>(QStringLiteral("cmdExit"));
    ASSERT_TRUE(name && password && cmdLogin && cmdExit);

    QTest::keyClicks(name, QStringLiteral("Mother"));
    QTest::keyClicks(password, QStringLiteral("wrong"));
    // A wrong password empties the password box but keeps the name, so the next try only needs the
    // password typed again.
    QTest::mouseClick(cmdLogin, Qt::LeftButton);
    EXPECT_EQ(plain.shown.value(0), QStringLiteral("The Password entered is incorrect."));
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(name->text(), QStringLiteral("Mother"));

    // keyClicks appends, so the name is cleared first. The name match is case-sensitive, so MOTHER
    // is reported as unknown even with the right password.
    name->clear();
    QTest::keyClicks(name, QStringLiteral("MOTHER"));
    QTest::keyClicks(password, QStringLiteral("secret1"));
    QTest::keyClick(password, Qt::Key_Return); // Login is the default button
    EXPECT_EQ(plain.shown.value(1), QStringLiteral("There is no user by that name."));
    EXPECT_EQ(loggedOn.count(), 0);

    QTest::mouseClick(cmdExit, Qt::LeftButton); // answered No
    EXPECT_EQ(ended.count(), 0);

    // Both boxes are cleared, because the test does not rely on the unknown-name path emptying the
    // password.
    name->clear();
    password->clear();
    QTest::keyClicks(name, QStringLiteral("Mother"));
    QTest::keyClicks(password, QStringLiteral("secret1"));
    QTest::mouseClick(cmdLogin, Qt::LeftButton);
    // loggedOn fires exactly once, and the wizard's administrator comes back with the
    // Administrator type.
    EXPECT_EQ(loggedOn.count(), 1);
    EXPECT_TRUE(password->text().isEmpty()) << "the password is not kept";
    EXPECT_EQ(session.CurrentUser.UserType, QStringLiteral("Administrator"));
}

TEST(LoginForm, CarriesTheSuitesIconAndIsNamedForScreenReaders) {
    frmWelcome form;
    form.show();
    ASSERT_FALSE(form.windowIcon().isNull());
    // Icons are compared by their rendered 32-pixel images rather than as objects.
    EXPECT_EQ(form.windowIcon().pixmap(32).toImage(), suiteIcon().pixmap(32).toImage());
    EXPECT_EQ(test::accessibilityProblems(&form), QStringList());
}

} // namespace
