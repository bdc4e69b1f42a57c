// From the click on Login to the main screen shown, for a user with the eight system ratings.
// The password check is measured apart: it is meant to be slow (a memory-hard hash).
#include "connection/phonebook.h"
#include "filter/loadsessionfilter.h"
#include "session/forms/frmmain.h"
#include "session/forms/windowregistry.h"
#include "session/login.h"
#include "store/password.h"
#include "store/userlist.h"
#include "support/scriptedmessagebox.h"
#include "wizard/initialdata.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace hv;

namespace {

struct Silent : session::PlainMessages {
    void show(const QString&, session::AlertIcon) override {}
    bool ask(const QString&) override { return true; }
};

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    static bool ready = [] {
        wizard::SetupChoices choices;
        choices.adminName = QStringLiteral("Mother");
        choices.adminPassword = QStringLiteral("secret1");
        connection::PppPhonebook phonebook(dir.filePath(QStringLiteral("peers")));
        platform::Registry machine(platform::machineRegistryFile(dir.path()));
        if (!wizard::CreateInitialData(dir.path(), choices, phonebook, machine, {}))
            return false;
        // The administrator with all eight system ratings assigned.
        store::Layout layout(dir.path());
        auto root = store::StorageFile::open(layout.systemFile(), store::Mode::TransactedReadWrite);
        auto users = root->openStorage(QStringLiteral("Users"), store::Mode::ReadWriteExclusive);
        store::UserRecord r = *store::ReadUserRecord(layout.systemFile(), QStringLiteral("1"));
        r.SystemRatingKeys = QStringLiteral(" 1 2 3 4 5 6 7 8 ");
        return store::writeUserRecord(*users, r, false).ok() && root->commit().ok();
    }();
    (void)ready;
    return dir;
}

void BM_LoginToMainScreen(benchmark::State& state) {
    const QString path = folder().path();
    for (auto _ : state) {
        session::Session session(path);
        Silent plain;
        dialogs::ScriptedMessageBox box;
        platform::Registry internet(QDir(path).filePath(QStringLiteral("internet.ini")));
        session::Login login(
            session, plain, box, internet,
            [](const QString& file, const store::UserRecord& u) {
                return filter::LoadSessionFilter(file, u.SystemRatingKeys, u.CustomRatingKeys);
            },
            [] { return QDateTime::currentDateTime(); });
        session::WindowRegistry windows;
        if (login.LoginUser(QStringLiteral("Mother"), QStringLiteral("secret1")) !=
            session::LoginOutcome::LoggedOn) {
            state.SkipWithError("logon failed");
            break;
        }
        session::frmMain main(session, box, plain, windows, [](int) {});
        main.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(session.filter.BlockedWords.size());
    }
}
BENCHMARK(BM_LoginToMainScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PasswordCheck(benchmark::State& state) {
    const QString hash = *store::hashPassword(QStringLiteral("secret1"));
    for (auto _ : state)
        benchmark::DoNotOptimize(store::verifyPassword(hash, QStringLiteral("secret1")));
}
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
