/*
 * Builds the three files of user 1 in a temporary program folder and hands out a RetrievalTarget
 * that points at them; make must succeed before those paths are usable.
 */
#pragma once

// A program folder with one user's three files, as the logon leaves them, for retrieval tests.

#include "mail/mailfile.h"
#include "mail/retrieval.h"
#include "store/layout.h"
#include "store/storage.h"

#include <QTemporaryDir>

namespace hv::mailtest {

struct MailHome {
    QTemporaryDir dir;
    // Built from dir's path, so dir must stay declared before layout.
    store::Layout layout{dir.path()};
    QString n = QStringLiteral("1");

    bool make() {
        if (!store::createUserMailFile(layout.userMailFile(n)))
            return false;
        if (!store::StorageFile::create(layout.userFilesFile(n), store::Mode::CreateWrite))
            return false;
        auto user = store::StorageFile::create(layout.userFile(n), store::Mode::CreateWrite);
        if (!user)
            return false;
        // The TravelLog storage and stream that tests read back as the travel log.
        auto log = user->createStorage(QStringLiteral("TravelLog"), store::Mode::CreateWrite);
        return log && log->createStream(QStringLiteral("TravelLog"), store::Mode::CreateWrite);
    }

    mail::RetrievalTarget target(const filter::Matcher* matcher = nullptr,
                                 bool mask = false) const {
        mail::RetrievalTarget t;
        t.mailFile = layout.userMailFile(n);
        t.filesFile = layout.userFilesFile(n);
        t.userFile = layout.userFile(n);
        t.workFolder = layout.userTmpFolder(n);
        t.matcher = matcher;
        t.maskMessages = mask;
        // A fixed clock, so anything retrieval dates comes out the same in every run.
        t.now = [] { return QDateTime(QDate(2026, 12, 13), QTime(20, 30)); };
        t.filesRetryMs = 300;
        return t;
    }
};

} // namespace hv::mailtest
