#pragma once

// Writers and readers that share one compound file, run as threads of the test or as processes
// of storage_child, and what each saw.

#include <QString>
#include <QStringList>

namespace storetest {

inline constexpr int RecordLines = 28;

struct Outcome {
    int done = 0;      // changes committed
    int conflicts = 0; // commits refused as changed elsewhere, then retried
    int failures = 0;  // anything else: a failed append, a torn or unreadable record
    QString firstError;
    QString text() const;
    static Outcome parse(const QString& line);
};

// A file with the streams Log and Usage, the counter Counter ("0000000000"), a record Record of
// RecordLines lines of one version, and the storage Items.
bool prepareFile(const QString& path);
// count rounds, each in its own transacted roots: append "tag i" to Log and a usage record, add one
// to Counter, rewrite Record whole as version tag i, and make the stream Items\tag-i.
Outcome mixedWriter(const QString& path, const QString& tag, int count);
// Reads Record line by line count times; a record whose lines are not all of one version, or
// short, counts as a failure.
Outcome recordReader(const QString& path, int count);

// The lines of a stream, or the error's text as the only line.
QStringList linesOf(const QString& path, const QString& stream);

} // namespace storetest
