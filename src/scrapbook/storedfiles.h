#pragma once

// The stored-files file (nF.bdl): one stream per kept item, directly in the root, named by the
// item. Every writer names items through safeItemName and freeItemName, so the download
// window, the mail retrieval, the save commands and the scrapbook agree.

#include "core/error.h"
#include "store/storage.h"

#include <QList>
#include <QString>

#include <functional>

namespace hv::scrapbook {

// A name from outside (a download, an attachment, an archive member, a subject) reduced to a
// safe item name: the part after the last separator, without control characters or the
// characters an element name may not hold, without leading "-" or "." and surrounding blanks,
// cut to the element name limit keeping a short extension. Nothing usable left gives fallback.
QString safeItemName(const QString& proposed, const QString& fallback = QStringLiteral("file"));

// name when no element of the storage has it (names compare without regard to case), else the
// first free "stem(2).ext", "stem(3).ext" ..., cut to fit the limit. Never an existing name.
hv::Result<QString> freeItemName(const hv::store::Storage& root, const QString& name);

// Puts the bytes of a received file into the stored-files file, as one change: all of it or
// nothing. The name is made safe and free first; returns the name used. The file itself is
// left as it was. stopped, when given, is asked between blocks: when it says so, nothing is
// stored and the error is Reverted.
hv::Result<QString> StoreFileItem(const QString& userFilesPath, const QString& filePath,
                                  const QString& itemName,
                                  const std::function<bool()>& stopped = {});

// Puts a text into the stored-files file as one line (one GetString gives it back whole), under
// a safe, free name; returns the name used.
hv::Result<QString> StoreTextItem(const QString& userFilesPath, const QString& itemName,
                                  const QString& text);

struct StoredItem {
    QString name;
    qint64 size = 0;
};
// The items of the stored-files file in directory order.
hv::Result<QList<StoredItem>> listStoredItems(const QString& userFilesPath);

} // namespace hv::scrapbook
