#include "session/forms/main.h"

#include "platform/programfolder.h"
#include "platform/registry.h"
#include "session/forms/frmsc.h"
#include "session/forms/frmwelcome.h"
#include "session/startup.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>

namespace hv::session {

int Main(const QString& programFolder, platform::Launcher& launcher) {
    platform::SingleInstance instance(QDir(programFolder).filePath(QStringLiteral("Halvoran.instance")));
    if (!instance.acquired())
        return 0;

    platform::Registry machine(platform::machineRegistryFile(programFolder));
    const LaunchDecision decision = decideLaunch(programFolder, machine);
    switch (decision) {
    case LaunchDecision::StartWizard:
    case LaunchDecision::StartCompanion:
        startProgramFor(decision, programFolder, launcher);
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

    QPointer<frmWelcome> welcome;
    auto* splash = new frmSC([&welcome] {
        welcome = new frmWelcome;
        welcome->setAttribute(Qt::WA_DeleteOnClose);
        welcome->show();
    });
    splash->show();
    splash->Timer1.start(2000);
    return QApplication::exec();
}

} // namespace hv::session
