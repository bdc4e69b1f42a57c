/*
 * Runs writers and readers against one compound file and tallies each into an Outcome. Every write
 * goes through commitOnce, which reopens the file transacted, applies one change and commits,
 * retrying when the commit is refused as NotCurrent. prepareFile must run first so the streams and
 * storage the others open exist. Outcome::text and Outcome::parse carry a tally between processes
 * as one space-separated line.
 */
#include "workers.h"

#include "store/storage.h"
#include "store/usage.h"

using namespace hv::store;

namespace storetest {

namespace {

// Upper bound on attempts per change; after this many NotCurrent refusals the change counts as one
// failure.
constexpr int RetryLimit = 2000;

// Pads with dots to 40 characters, so "start:3" is followed by 33 dots; recordReader splits at the
// first ':' and the next '.' to get the version and line number back.
QString recordLine(const QString& version, int line) {
    return (version + QLatin1Char(':') + QString::number(line)).leftJustified(40, QLatin1Char('.'));
}

// Every failure is counted, but only the first error's text is kept, prefixed with its step.
void note(Outcome& o, const hv::Error& e, const char* step = "") {
    ++o.failures;
    if (o.firstError.isEmpty())
        o.firstError = QLatin1String(step) + e.display();
}

// Runs one change in a fresh transacted root until it commits; conflicts are counted and retried.
template <class F> void commitOnce(const QString& path, Outcome& o, F&& change) {
    for (int attempt = 0; attempt < RetryLimit; ++attempt) {
        // A fresh root on each attempt, so a retry sees what the other writer committed rather
        // than the stale state.
        auto root = StorageFile::open(path, Mode::TransactedReadWrite);
        if (!root) {
            note(o, root.error(), "open: ");
            return;
        }
        if (hv::Status s = change(*root); !s) {
            note(o, s.error(), "change: ");
            return;
        }
        hv::Status c = root->commit(CommitDefault);
        if (c) {
            ++o.done;
            return;
        }
        // Only NotCurrent is retried; any other commit error ends the change.
        if (!is(c.error(), Errc::NotCurrent)) {
            note(o, c.error(), "commit: ");
            return;
        }
        ++o.conflicts;
    }
    note(o, hv::Error{0, QStringLiteral("no commit after many conflicts")});
}

} // namespace

QString Outcome::text() const {
    // firstError goes last because it may itself contain spaces.
    return QStringLiteral("%1 %2 %3 %4").arg(done).arg(conflicts).arg(failures).arg(firstError);
}

Outcome Outcome::parse(const QString& line) {
    Outcome o;
    const QStringList parts = line.trimmed().split(QLatin1Char(' '));
    // A line with fewer than three fields, such as an empty one, becomes a single failure that
    // carries the line.
    if (parts.size() < 3) {
        o.failures = 1;
        o.firstError = QStringLiteral("no outcome: ") + line;
        return o;
    }
    o.done = parts[0].toInt();
    o.conflicts = parts[1].toInt();
    o.failures = parts[2].toInt();
    // Rejoins everything after the third field, so "3 1 1 open: denied" gives "open: denied", and
    // "3 1 0" gives an empty error.
    o.firstError = parts.mid(3).join(QLatin1Char(' '));
    return o;
}

bool prepareFile(const QString& path) {
    auto root = StorageFile::create(path, Mode::CreateReadWrite);
    if (!root || !root->createStream(QStringLiteral("Log"), Mode::CreateReadWrite) ||
        !root->createStream(QStringLiteral("Usage"), Mode::CreateReadWrite) ||
        !root->createStorage(QStringLiteral("Items"), Mode::CreateReadWrite))
        return false;
    auto counter = root->createStream(QStringLiteral("Counter"), Mode::CreateReadWrite);
    auto record = root->createStream(QStringLiteral("Record"), Mode::CreateReadWrite);
    if (!counter || !record || !counter->putString(QStringLiteral("0000000000")))
        return false;
    // Each line starts as version "start", numbered 0 to RecordLines - 1, the shape recordReader
    // accepts as whole.
    for (int i = 0; i < RecordLines; ++i) {
        if (!record->putString(recordLine(QStringLiteral("start"), i)))
            return false;
    }
    return true;
}

Outcome mixedWriter(const QString& path, const QString& tag, int count) {
    // Only the Log and Usage commits count toward done; the other three add just their conflicts
    // and failures.
    Outcome appends, others;
    for (int i = 0; i < count; ++i) {
        const QString version = tag + QLatin1Char(' ') + QString::number(i);
        commitOnce(path, appends, [&](Storage& root) -> hv::Status {
            auto log = root.openStream(QStringLiteral("Log"), Mode::ReadWriteExclusive);
            if (!log)
                return log.error();
            if (hv::Status s = log->seekToEnd(); !s)
                return s;
            if (hv::Status s = log->putString(version); !s)
                return s;
            // A usage record appended the way the session clock does: at the size it reads.
            auto usage = root.openStream(QStringLiteral("Usage"), Mode::ReadWriteExclusive);
            if (!usage)
                return usage.error();
            // Log and Usage gain their records in the same commit.
            return appendUsage(*usage, UsageRecord{tag, version, i, QDate(2026, 12, 13)});
        });
        commitOnce(path, others, [&](Storage& root) -> hv::Status {
            auto counter = root.openStream(QStringLiteral("Counter"), Mode::ReadWriteExclusive);
            if (!counter)
                return counter.error();
            auto value = counter->getString();
            if (!value)
                return value.error();
            // The incremented value is padded back to ten digits, so "0000000041" becomes
            // "0000000042" and overwrites the old text exactly; if another increment commits
            // first, this commit is refused and commitOnce rereads the value.
            counter->seek(0);
            return counter->putString(
                QString::number(value->toLongLong() + 1).rightJustified(10, QLatin1Char('0')));
        });
        commitOnce(path, others, [&](Storage& root) -> hv::Status {
            auto record = root.openStream(QStringLiteral("Record"), Mode::ReadWriteExclusive);
            if (!record)
                return record.error();
            // The first line is read only for its error; its text is not used.
            if (auto first = record->getString(); !first)
                return first.error();
            // Rewrites every line from the start; lines padded to 40 characters cover the old
            // record as long as version and number fit in that width.
            record->seek(0);
            for (int line = 0; line < RecordLines; ++line) {
                if (hv::Status s = record->putString(recordLine(version, line)); !s)
                    return s;
            }
            return {};
        });
        commitOnce(path, others, [&](Storage& root) -> hv::Status {
            // One new stream per round inside Items, for example Items\A-3 for tag A in round 3.
            auto item = root.createStream(QStringLiteral("Items\\") + tag + QLatin1Char('-') +
                                              QString::number(i),
                                          Mode::CreateReadWrite);
            if (!item)
                return item.error();
            return item->putString(version);
        });
    }
    // When both tallies hold an error, the append error is kept.
    appends.conflicts += others.conflicts;
    appends.failures += others.failures;
    if (appends.firstError.isEmpty())
        appends.firstError = others.firstError;
    return appends;
}

Outcome recordReader(const QString& path, int count) {
    Outcome o;
    for (int i = 0; i < count; ++i) {
        auto root = StorageFile::open(path, Mode::TransactedRead);
        if (!root) {
            note(o, root.error());
            continue;
        }
        auto record = root->openStream(QStringLiteral("Record"), Mode::ReadExclusive);
        if (!record) {
            note(o, record.error());
            continue;
        }
        QString version;
        int lines = 0;
        bool torn = false;
        while (!record->eof()) {
            auto line = record->getString();
            if (!line) {
                note(o, line.error());
                torn = true;
                break;
            }
            const QString v = line->section(QLatin1Char(':'), 0, 0);
            // The number after ':' must equal the line's position, or the record counts as torn.
            if (line->section(QLatin1Char(':'), 1).section(QLatin1Char('.'), 0, 0).toInt() != lines)
                torn = true;
            // The first line fixes the version that every later line must match.
            if (lines++ == 0)
                version = v;
            else if (v != version)
                torn = true;
        }
        // A record is whole only with exactly RecordLines lines.
        if (torn || lines != RecordLines) {
            if (o.firstError.isEmpty())
                o.firstError = QStringLiteral("torn record");
            ++o.failures;
        } else {
            ++o.done;
        }
    }
    return o;
}

QStringList linesOf(const QString& path, const QString& stream) {
    auto root = StorageFile::open(path, Mode::TransactedRead);
    if (!root)
        return {root.error().display()};
    auto s = root->openStream(stream, Mode::ReadExclusive);
    if (!s)
        return {s.error().display()};
    QStringList out;
    while (!s->eof()) {
        auto line = s->getString();
        // A read error replaces all lines read so far with that error's text alone.
        if (!line)
            return {line.error().display()};
        out << *line;
    }
    return out;
}

} // namespace storetest
