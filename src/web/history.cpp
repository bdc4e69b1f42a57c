/*
 * Keeps the browser's list of visited addresses and stores it as a History stream inside the
 * TravelLog storage of the user's file. It also reads the system file's predefined site list and
 * keeps the sites assigned to one user. Loading clears the list first, and saving writes the whole
 * list before committing the file.
 */
#include "web/history.h"

#include "filter/ratingstore.h"
#include "store/layout.h"
#include "store/storage.h"

namespace hv::web {

using store::str;

void BrowserHistory::AddToHistory(const QString& address) {
    // The prefix test is case-sensitive. A revisited address keeps its old place.
    if (address.isEmpty() || address.startsWith(QLatin1String("Web")) || entries_.contains(address))
        return;
    // While the list is not full, new addresses go at the end. Once it holds 26, adding "x" drops
    // entry 25 and puts "x" at index 0.
    if (entries_.size() >= Limit) {
        entries_.removeLast();
        entries_.prepend(address);
    } else {
        entries_.append(address);
    }
}

Status BrowserHistory::LoadHistory(const QString& userFilePath) {
    // Any error return below leaves the list empty.
    entries_.clear();
    auto root = store::StorageFile::open(userFilePath, store::Mode::TransactedReadWrite);
    if (!root)
        return root.error();
    auto log = root->openStorage(str(store::Name::TravelLog), store::Mode::ReadWriteExclusive);
    if (!log)
        return log.error();
    if (!log->exists(str(store::Name::History)))
        return {};
    auto lines = store::readLines(*log, str(store::Name::History));
    if (!lines)
        return lines.error();
    for (const QString& line : *lines) {
        // Only non-empty lines count toward the 26.
        if (entries_.size() >= Limit)
            break;
        if (!line.isEmpty())
            entries_.append(line);
    }
    return {};
}

Status BrowserHistory::SaveHistory(const QString& userFilePath) const {
    auto root = store::StorageFile::open(userFilePath, store::Mode::TransactedReadWrite);
    if (!root)
        return root.error();
    auto log = root->openStorage(str(store::Name::TravelLog), store::Mode::ReadWriteExclusive);
    // If opening fails for any reason, the storage is created instead.
    if (!log)
        log = root->createStorage(str(store::Name::TravelLog), store::Mode::CreateReadWrite);
    if (!log)
        return log.error();
    if (Status s = store::writeLines(*log, str(store::Name::History), entries_,
                                     store::Mode::CreateWrite | store::Mode::ShareExclusive);
        !s)
        return s;
    // The root is transacted, so the new stream lasts only once this commit succeeds.
    return root->commit(store::CommitOverwrite);
}

Result<QStringList> LoadPredefinedSites(const QString& systemFilePath, const QString& siteKeys) {
    auto root = store::StorageFile::open(systemFilePath, store::Mode::TransactedRead);
    if (!root)
        return root.error();
    auto sites = filter::readPredefinedSiteList(*root);
    if (!sites)
        return sites.error();
    QStringList addresses;
    for (const filter::PredefinedSite& site : *sites)
        if (filter::assignmentHas(siteKeys, site.number))
            addresses << site.address;
    return addresses;
}

} // namespace hv::web
