#pragma once

// The system file a logged-on user's windows expect: the usage stream and the user's record.

#include "store/layout.h"
#include "store/storage.h"
#include "store/userrecord.h"

namespace hv::testsupport {

inline bool writeSystemFile(const QString& path, const store::UserRecord& user) {
    auto system = store::StorageFile::create(path, store::Mode::CreateReadWrite);
    if (!system ||
        !system->createStream(store::str(store::Name::Usage), store::Mode::CreateReadWrite))
        return false;
    auto users =
        system->createStorage(store::str(store::Name::Users), store::Mode::CreateReadWrite);
    return users && store::writeUserRecord(*users, user, false).ok();
}

} // namespace hv::testsupport
