/*
 * Exercises the start-up path. The splash form hands over to the login form when its timer fires.
 * The built program is also run as child processes, with the home-folder environment variable
 * pointed at a temporary folder and the offscreen platform. Those runs check that a second copy
 * ends at once, that a missing system file hands over to the set-up wizard, and that an
 * unstartable wizard is reported.
 */
#include "platform/launcher.h"
#include "platform/registry.h"
#include "session/forms/frmsc.h"
#include "session/forms/frmwelcome.h"
#include "store/storage.h"
#include "support/accessibility.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace hv;
using namespace hv::session;

TEST(StartupForms, SplashGivesWayToTheLoginAfterTwoSeconds) {
    frmWelcome* welcome = nullptr;
    // The splash runs this callback when its timer fires. It builds and shows the login form,
    // which has no parent, so the test deletes it at the end.
    auto* splash = new frmSC([&welcome] {
        welcome = new frmWelcome;
        welcome->show();
    });
    QPointer<frmSC> alive(splash);
    splash->show();
    EXPECT_EQ(test::accessibilityProblems(splash), QStringList());
    splash->Timer1.start(2000);
    // The test starts the 2 s timer itself. While the splash is up the application carries a wait
    // cursor, and no override cursor counts as the arrow.
    EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                             : Qt::ArrowCursor,
              Qt::WaitCursor);
    // At 1.5 s the timer has not fired. By 2.5 s it has, the login is shown and the override
    // cursor is gone.
    QTest::qWait(1500);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(welcome, nullptr);
    QTest::qWait(1000);
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_EQ(welcome->windowTitle(), QStringLiteral("Brindell's Halvoran 3.0 - [Login]"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the login sets the pointer back";
    EXPECT_NE(welcome->findChild<QLineEdit*>(QStringLiteral("txtUserName")), nullptr);
    EXPECT_EQ(welcome->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->echoMode(),
              QLineEdit::Password);
    EXPECT_TRUE(welcome->findChild<QPushButton*>(QStringLiteral("cmdLogin"))->isDefault());
    // A short wait lets the event loop carry out the splash's deferred deletion, after which the
    // QPointer reads null.
    QTest::qWait(10);
    EXPECT_TRUE(alive.isNull()) << "the splash is unloaded";
    delete welcome;
}

// The real program: with a set-up folder it stays on its splash; a second copy ends at once
// and leaves the first running.
TEST(StartupForms, SecondInstanceEndsAtOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(store::StorageFile::create(dir.filePath(QStringLiteral("brindell.bdl")),
                                           store::Mode::CreateReadWrite)
                    .ok());
    {
        // Written in its own scope so the registry is released before the children read it. A
        // present system file with Mail set to MC makes the program show its splash.
        platform::Registry machine(platform::machineRegistryFile(dir.path()));
        machine.setCurrentKey(QString::fromUtf16(platform::ProgramKey));
        ASSERT_TRUE(machine.setValue(QStringLiteral("Mail"), QStringLiteral("MC")).ok());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HALVORAN_HOME"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(HALVORAN_BIN), {});
    ASSERT_TRUE(first.waitForStarted());
    // Gives the first copy time to come up before the second starts.
    QTest::qWait(700);
    ASSERT_EQ(first.state(), QProcess::Running);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(HALVORAN_BIN), {});
    // The second copy must end by itself within 5 s with exit code 0, while the first keeps
    // running.
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
}

TEST(StartupForms, MissingSystemFileStartsTheWizardAndEnds) {
    QTemporaryDir dir;
    // A stand-in wizard that records its command line.
    const QString wizard = dir.filePath(QStringLiteral("HSetupW"));
    QFile script(wizard);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes each of its arguments followed by '|' into wizard-args beside itself. The
    // check below therefore expects the launch token as the one argument.
    script.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/wizard-args\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcess main;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HALVORAN_HOME"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    main.setProcessEnvironment(env);
    main.start(QStringLiteral(HALVORAN_BIN), {});
    ASSERT_TRUE(main.waitForFinished(5000)) << "the main program ends after starting the wizard";
    QFile args(dir.filePath(QStringLiteral("wizard-args")));
    // The wizard runs apart from the main program, so its file may appear after main ends. This
    // polls up to 50 times, 50 ms apart.
    for (int i = 0; i < 50 && !args.exists(); ++i)
        QTest::qWait(50);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()),
              QString::fromUtf16(platform::LaunchToken) + QLatin1Char('|'));
}

// A program folder without the programs (HALVORAN_HOME pointing elsewhere) must not end silently.
TEST(StartupForms, AFolderWithoutTheProgramsIsReportedOnStandardError) {
    // An empty folder has no system file, so the program tries to start the wizard from it and
    // fails. It must exit non-zero and print the wizard's path and the environment variable's name
    // on standard error.
    QTemporaryDir dir;
    QProcess main;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HALVORAN_HOME"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    main.setProcessEnvironment(env);
    main.start(QStringLiteral(HALVORAN_BIN), {});
    ASSERT_TRUE(main.waitForFinished(5000));
    EXPECT_NE(main.exitCode(), 0);
    const QString said = QString::fromUtf8(main.readAllStandardError());
    EXPECT_TRUE(said.contains(dir.filePath(QStringLiteral("HSetupW")) +
                              QStringLiteral(" could not be started")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("HALVORAN_HOME")));
}
