/*
 * Appends one name and address line, separated by a tab, to the Email stream of the user file's
 * Scapbook storage. It creates the storage when it is absent, and returns any open, read or write
 * error unchanged.
 */
#include "mail/scrapbookaddress.h"

#include "store/layout.h"

namespace hv::mail {

Status addScrapbookAddress(const QString& userFilePath, const QString& name,
                           const QString& address) {
    auto root = store::StorageFile::open(userFilePath, store::Mode::ReadWriteExclusive);
    if (!root)
        return root.error();
    auto book = root->openStorage(QStringLiteral("Scapbook"), store::Mode::ReadWriteExclusive);
    if (!book)
        book = root->createStorage(QStringLiteral("Scapbook"), store::Mode::CreateReadWrite);
    if (!book)
        return book.error();
    QStringList lines;
    // A missing stream leaves the list empty, so the first address becomes a one-line stream.
    if (book->exists(QStringLiteral("Email"))) {
        auto read = store::readLines(*book, QStringLiteral("Email"));
        if (!read)
            return read.error();
        lines = *read;
    }
    lines << name + QLatin1Char('\t') + address;
    return store::writeLines(*book, QStringLiteral("Email"), lines);
}

} // namespace hv::mail
