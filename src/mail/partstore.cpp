#include "mail/partstore.h"

#include "scrapbook/storedfiles.h"
#include "store/errors.h"
#include "store/storage.h"

#include <QFile>

namespace hv::mail {

Result<QString> storePartFile(const QString& filesFile, const QString& path, const QString& name,
                              const StopCheck& stopped) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return store::makeError(store::Errc::FileNotFound, path);
    // Transacted: a copy that ends early goes with the handle, uncommitted.
    auto root = store::StorageFile::open(filesFile, store::Mode::TransactedExclusive);
    if (!root)
        return root.error();
    auto free = scrapbook::freeItemName(*root, scrapbook::safeItemName(name));
    if (!free)
        return free.error();
    auto stream = root->createStream(*free, store::Mode::ReadWriteExclusive);
    if (!stream)
        return stream.error();
    constexpr qint64 Block = 1 << 20;
    while (!in.atEnd()) {
        if (stopped && stopped())
            return stoppedError();
        const qint64 at = in.pos();
        const QByteArray bytes = in.read(Block);
        if (bytes.isEmpty() && in.error() != QFileDevice::NoError)
            return store::makeError(store::Errc::ReadFault, path);
        if (Status s = stream->write(at, bytes); !s)
            return s.error();
    }
    if (Status s = root->commit(store::CommitDefault); !s)
        return s.error();
    return *free;
}

} // namespace hv::mail
