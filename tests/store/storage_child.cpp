// Holds or writes a compound file from a process of its own, for the tests.
//   storage_child open PATH          exit 0 when an exclusive open succeeds, 3 when the file is
//   held storage_child write PATH         commits forever: each commit appends line n and sets
//   Counter to n storage_child tagged PATH TAG    commits forever from where TAG's counter stands:
//   each commit
//                                    appends "TAG k" to Lines and sets the stream TAG to k
//   storage_child hold PATH          makes a change in a transacted root, says so, never commits
//   storage_child mixed PATH TAG N   storetest::mixedWriter; prints its outcome
//   storage_child read PATH N        storetest::recordReader; prints its outcome
//   storage_child probe MODE PATH    opens (or with MODE "create" creates) the file and prints the
//                                    error number, 0 when it opened; as root it first becomes
//                                    nobody, so that file permissions apply
#include "store/storage.h"
#include "workers.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <unistd.h>

using namespace hv::store;

namespace {

int printed(const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
    return 0;
}

int writeForever(const QString& path) {
    for (;;) {
        auto root = StorageFile::open(path, Mode::TransactedReadWrite);
        if (!root)
            return 1;
        auto lines = root->openStream(QStringLiteral("Lines"), Mode::ReadWriteExclusive);
        auto counter = root->createStream(QStringLiteral("Counter"), Mode::CreateReadWrite);
        if (!lines || !counter || !lines->seekToEnd())
            return 1;
        const qint64 n = *lines->getSize();
        // The line and the counter change in one commit; a kill between them must not show.
        if (!lines->putString(QString::number(n)) || !counter->putString(QString::number(n)) ||
            !root->commit())
            return 1;
        std::fputc('.', stdout);
        std::fflush(stdout);
    }
}

int taggedForever(const QString& path, const QString& tag) {
    for (;;) {
        auto root = StorageFile::open(path, Mode::TransactedReadWrite);
        if (!root)
            return 1;
        qint64 next = 0;
        if (auto counter = root->openStream(tag, Mode::ReadExclusive)) {
            auto value = counter->getString();
            if (!value)
                return 1;
            next = value->toLongLong() + 1;
        }
        auto lines = root->openStream(QStringLiteral("Lines"), Mode::ReadWriteExclusive);
        auto counter = root->createStream(tag, Mode::CreateReadWrite);
        if (!lines || !counter || !lines->seekToEnd())
            return 1;
        if (!lines->putString(tag + QLatin1Char(' ') + QString::number(next)) ||
            !counter->putString(QString::number(next)))
            return 1;
        // Appends never conflict; only this writer touches its counter.
        if (!root->commit())
            return 1;
        std::fputc('.', stdout);
        std::fflush(stdout);
    }
}

int probe(const QString& mode, const QString& path) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 9;
    auto root = mode == QLatin1String("create") ? StorageFile::create(path, Mode::CreateReadWrite)
                                                : StorageFile::open(path, mode.toUInt());
    return printed(root ? QStringLiteral("0") : root.error().display());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString& command = args[1];
    const QString& path = args[2];
    if (command == QLatin1String("open")) {
        auto root = StorageFile::open(path, Mode::ReadWriteExclusive);
        if (root)
            return 0;
        return is(root.error(), Errc::ShareViolation) ? 3 : 1;
    }
    if (command == QLatin1String("write"))
        return writeForever(path);
    if (command == QLatin1String("tagged") && args.size() == 4)
        return taggedForever(path, args[3]);
    if (command == QLatin1String("hold")) {
        auto root = StorageFile::open(path, Mode::TransactedReadWrite);
        auto log = root ? root->openStream(QStringLiteral("Log"), Mode::ReadWriteExclusive)
                        : hv::Result<Stream>(root.error());
        if (!log || !log->seekToEnd() || !log->putString(QStringLiteral("held")))
            return 1;
        printed(QStringLiteral("held"));
        for (;;)
            QThread::sleep(1);
    }
    if (command == QLatin1String("mixed") && args.size() == 5)
        return printed(storetest::mixedWriter(path, args[3], args[4].toInt()).text());
    if (command == QLatin1String("read") && args.size() == 4)
        return printed(storetest::recordReader(path, args[3].toInt()).text());
    if (command == QLatin1String("probe") && args.size() == 4)
        return probe(args[2], args[3]);
    return 2;
}
