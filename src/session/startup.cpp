#include "session/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace hv::session {

QString damagedSystemFileMessage() {
    return QStringLiteral("Brindell's Configuration File is missing or has been tampered with."
                          "\n\nEither revert to a previous backup or re-install Halvoran.");
}

LaunchDecision decideLaunch(const QString& programFolder, const platform::Registry& machine) {
    const QString path = QDir(programFolder).filePath(QString::fromUtf16(SystemFileName));
    // Only a file that is not there means "never set up"; one that is there but cannot be read
    // must not lead to a new set-up over the family's data.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return LaunchDecision::StartWizard;
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return LaunchDecision::SystemFileDamaged;
    probe.close();

    const QString mail =
        machine.valueAt(QString::fromUtf16(platform::ProgramKey), QStringLiteral("Mail"));
    return mail == QLatin1String("NC") ? LaunchDecision::StartCompanion : LaunchDecision::ShowSplash;
}

bool startProgramFor(LaunchDecision decision, const QString& programFolder,
                     platform::Launcher& launcher) {
    const char16_t* program = nullptr;
    if (decision == LaunchDecision::StartWizard)
        program = WizardProgram;
    else if (decision == LaunchDecision::StartCompanion)
        program = CompanionProgram;
    else
        return false;
    return launcher.start(QDir(programFolder).filePath(QString::fromUtf16(program)),
                          {QString::fromUtf16(platform::LaunchToken)});
}

} // namespace hv::session
