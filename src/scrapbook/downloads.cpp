#include "scrapbook/downloads.h"

#include "scrapbook/storedfiles.h"
#include "store/storage.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace hv::scrapbook {

using namespace hv::store;

QString itemType(const QString& name) {
    if (name.size() >= 4 && name.at(name.size() - 4) == QLatin1Char('.'))
        return name.right(3).toUpper() + QStringLiteral(" File");
    return QStringLiteral("Unknown");
}

QString itemSizeText(qint64 bytes) {
    QString text = QString::number(double(bytes) / 1024.0, 'f', 1);
    if (text.startsWith(QLatin1String("0.")))
        text.remove(0, 1);
    return text + QStringLiteral(" k");
}

Result<QList<DownloadRow>> downloadRows(const QString& userFilesPath) {
    auto items = listStoredItems(userFilesPath);
    if (!items)
        return items.error();
    QList<DownloadRow> rows;
    rows.reserve(items->size());
    for (const StoredItem& item : *items)
        rows << DownloadRow{item.name, itemType(item.name), itemSizeText(item.size), item.size};
    return rows;
}

void sortDownloadRows(QList<DownloadRow>& rows, int column) {
    if (column != 0 && column != 1)
        return;
    std::stable_sort(rows.begin(), rows.end(),
                     [column](const DownloadRow& a, const DownloadRow& b) {
                         const QString& x = column == 0 ? a.name : a.type;
                         const QString& y = column == 0 ? b.name : b.type;
                         return x.compare(y, Qt::CaseInsensitive) < 0;
                     });
}

CopyResult copyItemToFile(const QString& userFilesPath, const QString& itemName,
                          const QString& target, qint64 pieceSize) {
    auto root = StorageFile::open(userFilesPath, Mode::ReadExclusive);
    if (!root)
        return {CopyFailure::Read, root.error()};
    auto stream = root->openStream(itemName, Mode::ReadExclusive);
    if (!stream)
        return {CopyFailure::Read, stream.error()};
    auto size = stream->getSize();
    if (!size)
        return {CopyFailure::Read, size.error()};
    QFile out(target);
    // Unbuffered, so a failed write reports its own reason (a full disk) at once.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return {CopyFailure::Write, Error{out.error(), out.errorString()}};
    for (qint64 at = 0; at < *size; at += pieceSize) {
        auto bytes = stream->get(at, std::min(pieceSize, *size - at));
        if (!bytes)
            return {CopyFailure::Read, bytes.error()};
        errno = 0;
        if (out.write(*bytes) != bytes->size()) {
            const bool full = errno == ENOSPC || errno == EDQUOT;
            return {full ? CopyFailure::DiskFull : CopyFailure::Write,
                    Error{out.error(), out.errorString()}};
        }
    }
    return {};
}

bool worthCompacting(qint64 removedBytes, qint64 fileBytes) {
    return fileBytes > 0 && removedBytes * 5 >= fileBytes;
}

Result<Removal> removeItems(const QString& userFilesPath, const QStringList& names) {
    const qint64 fileBytes = QFileInfo(userFilesPath).size();
    Removal removal;
    {
        auto root = StorageFile::open(userFilesPath, Mode::ReadWriteExclusive);
        if (!root)
            return root.error();
        for (const QString& name : names) {
            auto stream = root->openStream(name, Mode::ReadExclusive);
            if (!stream)
                return stream.error();
            removal.removedBytes += stream->getSize().valueOr(0);
            stream->release();
            if (Status s = root->destroyElement(name); !s)
                return s.error();
        }
    }
    if (worthCompacting(removal.removedBytes, fileBytes)) {
        if (Status s = StorageFile::compact(userFilesPath); !s)
            return s.error();
        removal.compacted = true;
    }
    return removal;
}

} // namespace hv::scrapbook
