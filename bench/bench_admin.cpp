// The administration screens with a large household: the user list of 1,000 accounts shown
// (goal under 100 ms), one account saved (goal under 50 ms, the password kept: hashing a new one
// is slow on purpose and measured with the logon), and the usage report of 1,000 users with
// 100,000 records opened (goal under 300 ms).
#include "admin/forms/admincontext.h"
#include "admin/forms/frmuserlist.h"
#include "admin/usagereport.h"
#include "admin/usereditor.h"
#include "connection/phonebook.h"
#include "support/scriptedmessagebox.h"
#include "platform/registry.h"
#include "store/password.h"
#include "store/userlist.h"
#include "store/userrecord.h"
#include "wizard/initialdata.h"

#include <QApplication>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace hv;

namespace {

// Account 1 is the administrator the setup creates; the loop below adds numbers 2 to 1000, so the
// household ends with exactly this many accounts.
constexpr int Accounts = 1000;
// Record i belongs to user 1 + i % Accounts, so each of the 1,000 accounts gets exactly 100
// records.
constexpr int UsageRecords = 100000;

// Shows nothing and answers yes to every question, so no screen under measurement waits for a
// reply.
struct Silent : session::PlainMessages {
    void show(const QString&, session::AlertIcon) override {}
    bool ask(const QString&) override { return true; }
};

// A program folder with 1,000 accounts and 100,000 usage records over four months; the system
// file is kept aside so each opening of the report starts from the same records.
struct Household {
    QTemporaryDir dir;
    // Declared after dir, and members are built in declaration order, so dir.path() already names
    // the folder here.
    store::Layout layout{dir.path()};
    QString pristine;
    // Fixed, so the record dates counted back from it and the report opened at it do not depend on
    // the clock.
    QDate today{2027, 1, 20};
    // Set only when every setup step below succeeded; each benchmark skips when it is false.
    bool ready = false;

    Household() {
        wizard::SetupChoices choices;
        choices.adminName = QStringLiteral("Mother");
        choices.adminPassword = QStringLiteral("secret1");
        connection::PppPhonebook phonebook(dir.filePath(QStringLiteral("peers")));
        platform::Registry machine(platform::machineRegistryFile(dir.path()));
        if (!wizard::CreateInitialData(dir.path(), choices, phonebook, machine, {}))
            return;
        auto root = store::StorageFile::open(layout.systemFile(), store::Mode::TransactedReadWrite);
        auto users = root->openStorage(QStringLiteral("Users"), store::Mode::ReadWriteExclusive);
        // Account 1's record serves as the template: each copy takes a new number, name and type
        // and keeps everything else, the password included.
        store::UserRecord r = *store::ReadUserRecord(layout.systemFile(), QStringLiteral("1"));
        // Read first so the new entries follow the administrator's entry in the list written back
        // later.
        QList<store::UserListEntry> list = *store::readUserList(*users);
        for (int n = 2; n <= Accounts; ++n) {
            r.Number = QString::number(n);
            r.Name = QStringLiteral("User %1").arg(n);
            r.UserType = QStringLiteral("User");
            if (!store::writeUserRecord(*users, r, true))
                return;
            list.append({r.Number, r.Name, r.Password});
        }
        // The counter is written as 1000, the highest number the loop gave out.
        if (!store::writeUserList(*users, list) ||
            !store::writeCounter(*users, QStringLiteral("LastUserNumber"), Accounts))
            return;
        auto usage = root->createStream(QStringLiteral("Usage"), store::Mode::CreateReadWrite);
        QByteArray bytes;
        for (int i = 0; i < UsageRecords; ++i) {
            // For example, i = 0 gives user 1, i = 999 gives user 1000, and i = 1000 gives user 1
            // again.
            const int n = 1 + i % Accounts;
            // Dates go back 0 to 109 days; with today fixed, i = 109 falls on 2026-10-03, so the
            // records span October through January.
            const QDate day = today.addDays(-(i % 110));
            bytes += QByteArray(4, '\0') +
                     store::encodeUsageText(
                         {QString::number(n), QStringLiteral("User %1").arg(n), 10, day});
        }
        // The whole byte array, each encoded record preceded by four zero bytes, is written in one
        // call at offset 0.
        if (!usage || !usage->write(0, bytes))
            return;
        usage->release();
        users->release();
        // Nothing is kept unless the transacted root commits; a failure leaves ready false.
        if (!root->commit())
            return;
        root->release();
        // The account the save measures has its own files; the others need none here.
        if (!admin::CreateUserFiles(layout, QStringLiteral("500"), QDateTime::currentDateTime()))
            return;
        pristine = dir.filePath(QStringLiteral("pristine.bdl"));
        ready = QFile::copy(layout.systemFile(), pristine);
    }

    // QFile::copy does not overwrite, so the system file must go first; its -wal and -shm
    // companions go too, so no file from an earlier run sits beside the fresh copy.
    bool restore() {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(layout.systemFile() + QLatin1String(suffix));
        return QFile::copy(pristine, layout.systemFile());
    }
};

Household& household() {
    // Built on first use and shared by all three benchmarks, each of which restores the system
    // file before it measures.
    static Household h;
    return h;
}

void BM_UserListShown(benchmark::State& state) {
    Household& h = household();
    if (!h.ready || !h.restore()) {
        state.SkipWithError("no household");
        return;
    }
    dialogs::ScriptedMessageBox box;
    Silent plain;
    dialogs::ApplicationHelp help(h.dir.path());
    // The context is built once, outside the loop, so each iteration times only building the form,
    // showing it and the events that follow.
    admin::AdminContext context(h.layout, box, plain, help);
    for (auto _ : state) {
        admin::frmUserList list(context);
        list.show();
        QApplication::processEvents();
        // Reading the grid's row count keeps the filled list from being optimised away.
        benchmark::DoNotOptimize(list.grdUserList->rowCount());
    }
}
BENCHMARK(BM_UserListShown)->Unit(benchmark::kMillisecond);

void BM_SaveUser(benchmark::State& state) {
    Household& h = household();
    if (!h.ready || !h.restore()) {
        state.SkipWithError("no household");
        return;
    }
    auto profile = admin::LoadUserProfile(h.layout, QStringLiteral("500"));
    if (!profile) {
        state.SkipWithError("no profile");
        return;
    }
    // One timestamp for every save, so only the changed field differs between iterations.
    const QDateTime now = QDateTime::currentDateTime();
    int i = 0;
    for (auto _ : state) {
        // The value cycles through "1" to "100": i = 99 gives "100" and i = 100 gives "1". Every
        // save therefore writes a value that differs from the one before it.
        profile->perMonth = QString::number(1 + i++ % 100);
        if (admin::SaveUser(h.layout, *profile, now).outcome != admin::SaveOutcome::Saved) {
            state.SkipWithError("save failed");
            break;
        }
    }
}
BENCHMARK(BM_SaveUser)->Unit(benchmark::kMillisecond);

void BM_UsageReportOpened(benchmark::State& state) {
    Household& h = household();
    if (!h.ready) {
        state.SkipWithError("no household");
        return;
    }
    for (auto _ : state) {
        // The restore is untimed; opening the report compacts the records, and without it the next
        // opening would start from the compacted file.
        state.PauseTiming();
        const bool restored = h.restore();
        state.ResumeTiming();
        if (!restored) {
            state.SkipWithError("could not restore the records");
            break;
        }
        auto opened = admin::OpenUsageReport(h.layout, h.today);
        if (!opened || !opened->compacted) {
            state.SkipWithError("report failed");
            break;
        }
        benchmark::DoNotOptimize(opened->report.months[2].total);
    }
}
BENCHMARK(BM_UsageReportOpened)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is constructed, since the platform is chosen there; the offscreen
    // platform lets the user list be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
