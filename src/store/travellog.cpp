/*
 * Opens the user file transacted, seeks to the end of its TravelLog stream, writes text there and
 * commits; a failure at any step returns its error before the commit.
 */
#include "store/travellog.h"

#include "store/storage.h"

namespace hv::store {

Status AppendTravelLog(const QString& userFilePath, const QString& text) {
    auto root = StorageFile::open(userFilePath, Mode::TransactedReadWrite);
    if (!root)
        return root.error();
    auto log = root->openStream(QStringLiteral("TravelLog\\TravelLog"), Mode::ReadWriteExclusive);
    if (!log)
        return log.error();
    if (Status s = log->seekToEnd(); !s)
        return s;
    if (Status s = log->putString(text); !s)
        return s;
    return root->commit(CommitDefault);
}

} // namespace hv::store
