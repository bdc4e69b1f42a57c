// Holds or writes a compound file from a process of its own, for the tests.
//   storage_child open PATH   exit 0 when an exclusive open succeeds, 3 when the file is held
//   storage_child write PATH  commits forever: each commit appends line n and sets Counter to n
#include "store/storage.h"

#include <QCoreApplication>

#include <cstdio>

using namespace hv::store;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString path = args[2];
    if (args[1] == QLatin1String("open")) {
        auto root = StorageFile::open(path, Mode::ReadWriteExclusive);
        if (root)
            return 0;
        return is(root.error(), Errc::ShareViolation) ? 3 : 1;
    }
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
