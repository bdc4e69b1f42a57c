/*
 * Checks decideLaunch, which picks the start-up action from the system file in the folder and the
 * Mail value under the program key of the machine registry. It also checks startProgramFor, which
 * starts the matching helper through a Launcher. A recording launcher captures the command line
 * instead of running anything.
 */
#include "session/startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv;
using namespace hv::session;

namespace {

// Logs each request as program plus space-joined arguments and always reports success, so
// startProgramFor's result shows only whether it asked.
struct RecordingLauncher : platform::Launcher {
    QStringList started;
    bool start(const QString& program, const QStringList& arguments) override {
        started << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
        return true;
    }
};

// Unreadable puts a folder where the system file goes, so the path exists but cannot be opened as
// a file.
enum class SystemFile { Missing, Present, Unreadable };

TEST(Startup, LaunchDecisions) {
    const QString token = QString::fromUtf16(platform::LaunchToken);
    struct Case {
        SystemFile file;
        const char* mail; // nullptr: no value
        LaunchDecision decision;
        const char* started;
    };
    // A missing system file starts the wizard whatever Mail holds. With the file present, only
    // exactly NC starts KV; any other value, or none, shows the splash. An unopenable file is
    // reported as damaged and starts nothing.
    const Case cases[] = {
        {SystemFile::Missing, "NC", LaunchDecision::StartWizard, "HSetupW"},
        {SystemFile::Missing, nullptr, LaunchDecision::StartWizard, "HSetupW"},
        {SystemFile::Present, "MC", LaunchDecision::ShowSplash, nullptr},
        {SystemFile::Present, "NC", LaunchDecision::StartCompanion, "KV"},
        {SystemFile::Present, "nc", LaunchDecision::ShowSplash, nullptr},
        {SystemFile::Present, nullptr, LaunchDecision::ShowSplash, nullptr},
        {SystemFile::Unreadable, "MC", LaunchDecision::SystemFileDamaged, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        QTemporaryDir dir;
        const QString system = dir.filePath(QStringLiteral("brindell.bdl"));
        if (c.file == SystemFile::Present) {
            QFile f(system);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        } else if (c.file == SystemFile::Unreadable) {
            // There but not openable as a file, whoever runs the test.
            ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("brindell.bdl")));
        }
        platform::Registry machine(platform::machineRegistryFile(dir.path()));
        machine.setCurrentKey(QString::fromUtf16(platform::ProgramKey));
        if (c.mail) {
            ASSERT_TRUE(machine.setValue(QStringLiteral("Mail"), QLatin1String(c.mail)).ok());
        }

        const LaunchDecision decision = decideLaunch(dir.path(), machine);
        EXPECT_EQ(decision, c.decision);
        RecordingLauncher launcher;
        // True exactly when something was started. The program is taken from the given folder and
        // gets the launch token as its only argument.
        EXPECT_EQ(startProgramFor(decision, dir.path(), launcher), c.started != nullptr);
        if (c.started) {
            EXPECT_EQ(launcher.started, QStringList{dir.filePath(QLatin1String(c.started)) +
                                                    QLatin1Char(' ') + token});
        } else {
            EXPECT_TRUE(launcher.started.isEmpty());
        }
    }
}

// The token must be non-empty ASCII letters and digits, so it passes as a single command-line
// word.
TEST(Startup, LaunchTokenIsOneWordOfLettersAndDigits) {
    const QString token = QString::fromUtf16(platform::LaunchToken);
    EXPECT_FALSE(token.isEmpty());
    for (QChar c : token)
        EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128);
}

} // namespace
