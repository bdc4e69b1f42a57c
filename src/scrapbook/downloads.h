#pragma once

// The scrapbook's side of the stored-files file: the rows of the downloads list, copying an item
// out to a file, and removing items with the file's compaction.

#include "core/error.h"

#include <QList>
#include <QString>

namespace hv::scrapbook {

// The type column: the last three characters in upper case and " File" when the fourth from the
// end is ".", else "Unknown" ("a.gif" is "GIF File", "a.jpeg" and "README" are "Unknown").
QString itemType(const QString& name);
// The size column: bytes / 1024 with one decimal and no leading zero, then " k" (1536 bytes
// "1.5 k", 512 bytes ".5 k", 0 bytes ".0 k").
QString itemSizeText(qint64 bytes);

struct DownloadRow {
    QString name;
    QString type;
    QString size;
    qint64 bytes = 0;
};
// One row per item of the stored-files file, in the file's order.
Result<QList<DownloadRow>> downloadRows(const QString& userFilesPath);
// Sorted by name (column 0) or type (column 1), without regard to case; the size column does
// not sort.
void sortDownloadRows(QList<DownloadRow>& rows, int column);

// Why copying an item out failed, as the user is told it.
enum class CopyFailure { None, Read, DiskFull, Write };
struct CopyResult {
    CopyFailure failure = CopyFailure::None;
    Error error;
    bool ok() const { return failure == CopyFailure::None; }
};
// Writes the item's bytes to target, replacing a file of that name, reading pieces of at most
// pieceSize bytes so that a large item never sits in memory whole. A failed write leaves what
// was written.
CopyResult copyItemToFile(const QString& userFilesPath, const QString& itemName,
                          const QString& target, qint64 pieceSize);

// Removing items gives their space back (compacts the file) when they made up at least a fifth
// of the file.
bool worthCompacting(qint64 removedBytes, qint64 fileBytes);

struct Removal {
    qint64 removedBytes = 0;
    bool compacted = false;
};
// Destroys the named items and compacts the file when worthCompacting says so.
Result<Removal> removeItems(const QString& userFilesPath, const QStringList& names);

} // namespace hv::scrapbook
