/*
 * Decides at launch whether to run the set-up wizard, start the companion program, show the splash
 * or report a damaged system file. The decision rests on the system file and the program key's
 * Mail value. programOf maps a decision to its helper program and is shared by the message and the
 * start, so both name the same file. Decisions without a program give an empty message and a false
 * start.
 */
#include "session/startup.h"

#include "store/layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace hv::session {

QString damagedSystemFileMessage() {
    return QStringLiteral("Brindell's Configuration File is missing or has been tampered with."
                          "\n\nEither revert to a previous backup or re-install Halvoran.");
}

LaunchDecision decideLaunch(const QString& programFolder, const platform::Registry& machine) {
    const QString path = store::Layout(programFolder).systemFile();
    // Only a file that is not there means "never set up"; one that is there but cannot be read
    // must not lead to a new set-up over the family's data.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return LaunchDecision::StartWizard;
    // A dangling symlink fails exists() but passes isSymLink(), so it reaches this point; its open
    // fails and it is reported damaged. Opening read-only only tests that the file can be read,
    // not what it holds.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return LaunchDecision::SystemFileDamaged;
    probe.close();

    const QString mail =
        machine.valueAt(QString::fromUtf16(platform::ProgramKey), QStringLiteral("Mail"));
    // The comparison is exact and case-sensitive. An absent value or any other text gives the
    // splash.
    return mail == QLatin1String("NC") ? LaunchDecision::StartCompanion
                                       : LaunchDecision::ShowSplash;
}

namespace {
const char16_t* programOf(LaunchDecision decision) {
    switch (decision) {
    case LaunchDecision::StartWizard:
        return WizardProgram;
    case LaunchDecision::StartCompanion:
        return CompanionProgram;
    default:
        return nullptr;
    }
}
} // namespace

QString programNotStartedMessage(LaunchDecision decision, const QString& programFolder) {
    const char16_t* program = programOf(decision);
    if (!program)
        return {};
    const QString path = QDir(programFolder).filePath(QString::fromUtf16(program));
    return QStringLiteral("Halvoran: %1 could not be started.\n"
                          "The program folder %2 must hold Halvoran's programs: it is the folder "
                          "named by HALVORAN_HOME when that is set, else the folder of Halvoran "
                          "itself.")
        .arg(path, QDir::toNativeSeparators(programFolder));
}

bool startProgramFor(LaunchDecision decision, const QString& programFolder,
                     platform::Launcher& launcher) {
    const char16_t* program = programOf(decision);
    if (!program)
        return false;
    // The launch token is the only argument.
    return launcher.start(QDir(programFolder).filePath(QString::fromUtf16(program)),
                          {QString::fromUtf16(platform::LaunchToken)});
}

} // namespace hv::session
