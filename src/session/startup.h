#pragma once

#include "platform/launcher.h"
#include "platform/registry.h"

#include <QString>

namespace hv::session {

enum class LaunchDecision {
    StartWizard,      // the system file does not exist: the suite was never set up
    StartCompanion,   // the program key's Mail value is exactly "NC"
    ShowSplash,       // the usual start: splash, then the login
    SystemFileDamaged // it exists but cannot be opened: reported, never a new set-up
};

inline constexpr char16_t WizardProgram[] = u"HSetupW";
inline constexpr char16_t CompanionProgram[] = u"KV";

QString damagedSystemFileMessage();

// Decides what a start of the main program does, before any window is shown.
LaunchDecision decideLaunch(const QString& programFolder, const platform::Registry& machine);

// Starts the wizard or the companion program for that decision, with the launch token as the
// whole command line. Returns false when the decision starts nothing or the start failed.
bool startProgramFor(LaunchDecision decision, const QString& programFolder,
                     platform::Launcher& launcher);

// What the main program says on standard error when the program of that decision could not be
// started: which program, and where the program folder was looked for.
QString programNotStartedMessage(LaunchDecision decision, const QString& programFolder);

} // namespace hv::session
