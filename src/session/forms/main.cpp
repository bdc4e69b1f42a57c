/*
 * Runs the main program from its start to the event loop. A lock on the program folder stops a
 * second copy. The launch decision then hands off to another program, reports a damaged system
 * file, or goes on to the splash. On that path Main builds the session and the long-lived services
 * the login and the windows share, and lets each installer register its windows. It then chains
 * splash, login window and main screen through callbacks, so each screen is made only when the one
 * before finishes. All of these objects live in Main's frame until the event loop returns.
 */
#include "session/forms/main.h"

#include "dialogs/applicationhelp.h"
#include "dialogs/forms/formmessagebox.h"
#include "dialogs/forms/help.h"
#include "filter/loadsessionfilter.h"
#include "platform/programfolder.h"
#include "platform/registry.h"
#include "session/forms/frmmain.h"
#include "session/forms/frmsc.h"
#include "session/forms/frmwelcome.h"
#include "session/forms/windowregistry.h"
#include "session/login.h"
#include "session/startup.h"
#include "store/layout.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>

namespace hv::session {

int Main(const QString& programFolder, platform::Launcher& launcher, const QStringList& arguments,
         const std::vector<WindowInstaller>& installers) {
    platform::SingleInstance instance(store::Layout(programFolder).instanceLock());
    // A second start finds the lock held and quits quietly with code 0.
    if (!instance.acquired())
        return 0;

    platform::Registry machine(platform::machineRegistryFile(programFolder));
    const LaunchDecision decision = decideLaunch(programFolder, machine);
    switch (decision) {
    case LaunchDecision::StartWizard:
    case LaunchDecision::StartCompanion:
        if (!startProgramFor(decision, programFolder, launcher)) {
            // Nothing is on the screen yet: the person at the terminal must hear why nothing
            // happens, and a script must see the failure.
            std::fprintf(stderr, "%s\n",
                         qUtf8Printable(programNotStartedMessage(decision, programFolder)));
            return 2;
        }
        return 0;
    case LaunchDecision::SystemFileDamaged: {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Halvoran"), damagedSystemFileMessage(),
                        QMessageBox::Ok);
        box.exec();
        return 0;
    }
    case LaunchDecision::ShowSplash:
        break;
    }

    Session session(programFolder);
    // The arguments are joined back with single spaces into one address.
    session.state.CommandLineAddress = arguments.join(QLatin1Char(' '));
    QtPlainMessages plain;
    dialogs::ApplicationHelp help(programFolder);
    dialogs::FormMessageBox messages(dialogs::helpOpener(help));
    platform::Registry internet(platform::userRegistryFile());
    Login login(
        session, plain, messages, internet,
        [](const QString& systemFile, const store::UserRecord& user) {
            return filter::LoadSessionFilter(systemFile, user.SystemRatingKeys,
                                             user.CustomRatingKeys);
        },
        [] { return QDateTime::currentDateTime(); });
    WindowRegistry windows;
    SuiteContext context{session, messages, plain, windows, help, launcher, internet};
    for (const WindowInstaller& install : installers)
        install(context);
    const std::unique_ptr<NetworkReachability> network = makeSystemReachability();
    std::unique_ptr<frmMain> mainScreen;
    const auto end = [](int code) { QApplication::exit(code); };

    QPointer<frmWelcome> welcome;
    // The lambdas capture Main's locals by reference. This holds only because QApplication::exec
    // below keeps this frame alive while they can run.
    auto* splash = new frmSC([&] {
        welcome = new frmWelcome(&login, &plain);
        QObject::connect(welcome, &frmWelcome::endProgram, welcome, [] { QApplication::exit(0); });
        // This runs inside the welcome window's own signal, so the window is deleted later rather
        // than at once. The QPointer becomes null when it goes.
        QObject::connect(welcome, &frmWelcome::loggedOn, welcome, [&] {
            mainScreen = std::make_unique<frmMain>(session, messages, plain, windows, end);
            mainScreen->setApplicationHelp(help);
            mainScreen->followNetwork(*network);
            mainScreen->show();
            welcome->hide();
            welcome->deleteLater();
        });
        welcome->show();
    });
    splash->show();
    splash->Timer1.start(2000);
    return QApplication::exec();
}

} // namespace hv::session
