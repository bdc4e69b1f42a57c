// Runs one retrieval in its own process, so a test can kill it at any moment.
// retrieval_child HOME PORT USER PASSWORD

#include "mail/retrieval.h"
#include "store/layout.h"

#include <QCoreApplication>

#include <atomic>

namespace {
// Discards every report; the child answers only through its exit code.
class Quiet final : public hv::mail::RetrievalObserver {
public:
    void step(const QString&) override {}
    void waiting(int, qint64) override {}
    void current(int, qint64) override {}
    void progress(qint64, qint64, qint64, qint64) override {}
    void stored(int, int) override {}
};
} // namespace

// Uses the same paths as MailHome::target for user 1, but with the real clock and no matcher. It
// exits with 2 on wrong arguments, 0 when retrieval is Done and 1 otherwise.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 5)
        return 2;
    hv::store::Layout layout(a[1]);
    const QString n = QStringLiteral("1");
    hv::mail::RetrievalTarget t;
    t.mailFile = layout.userMailFile(n);
    t.filesFile = layout.userFilesFile(n);
    t.userFile = layout.userFile(n);
    t.workFolder = layout.userTmpFolder(n);
    t.now = [] { return QDateTime::currentDateTime(); };
    hv::mail::Pop3Account account;
    account.server = QStringLiteral("127.0.0.1");
    account.port = a[2].toInt();
    account.userName = a[3];
    account.password = a[4];
    account.plainLogonAllowed = true;
    Quiet quiet;
    // Never set, because the parent stops this process by killing it.
    std::atomic<bool> stop{false};
    const auto report = hv::mail::retrieveMail(account, t, quiet, stop);
    return report.outcome == hv::mail::Outcome::Done ? 0 : 1;
}
