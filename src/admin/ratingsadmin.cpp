/*
 * Reads and writes the ratings data in the system file: each operation opens the root storage, a
 * sub-storage for custom ratings or predefined sites, and a stream within it. Writes go through
 * openForWriting and end with commit, so an early error return leaves the root uncommitted; reads
 * go through readStream or open the root directly. The add functions number new entries from the
 * larger of the stored counter and the caller's, and update the caller's counter only after the
 * commit succeeds.
 */
#include "admin/ratingsadmin.h"

#include "filter/sessionfilter.h"

namespace hv::admin {

using namespace hv::store;
using filter::Criterion;

namespace {

// root is declared first, so storage, which is opened from it, is destroyed before it.
struct Opened {
    Storage root;
    Storage storage;
};

Result<Opened> openForWriting(const Layout& layout, const QString& path) {
    auto root = StorageFile::open(layout.systemFile(), Mode::TransactedReadWrite);
    if (!root)
        return root.error();
    auto storage = root->openStorage(path, Mode::ReadWriteExclusive);
    if (!storage)
        return storage.error();
    return Opened{*root, *storage};
}

Status commit(Opened& o) {
    // The sub-storage is released before the root commits; callers finish every write to storage
    // before calling this.
    o.storage.release();
    return o.root.commit();
}

// What read makes of the stream name in the storage at path of the system file.
template <class T>
Result<T> readStream(const Layout& layout, const QString& path, const QString& name,
                     Result<T> (*read)(Stream&)) {
    auto root = StorageFile::open(layout.systemFile(), Mode::TransactedRead);
    if (!root)
        return root.error();
    auto storage = root->openStorage(path, Mode::ReadExclusive);
    if (!storage)
        return storage.error();
    auto stream = storage->openStream(name, Mode::ReadExclusive);
    if (!stream)
        return stream.error();
    return read(*stream);
}

} // namespace

Result<RatingsLists> loadRatingsLists(const Layout& layout) {
    auto root = StorageFile::open(layout.systemFile(), Mode::TransactedRead);
    if (!root)
        return root.error();
    RatingsLists lists;
    // Only the system list is required: its failure fails the whole load, while the custom and
    // site lists fall back to empty.
    auto system = filter::readSystemRatingList(*root);
    if (!system)
        return system.error();
    lists.system = *system;
    lists.custom = filter::readCustomRatingList(*root).valueOr({});
    lists.sites = filter::readPredefinedSiteList(*root).valueOr({});
    // A missing storage or counter leaves the number at 0, so the next add starts from 1 unless
    // the screen's counter is higher.
    if (auto custom = root->openStorage(filter::customRatingsPath(), Mode::ReadExclusive))
        lists.lastCustomNumber = readCounter(*custom, str(Name::LastCRNumber)).valueOr(0);
    if (auto sites = root->openStorage(filter::predefinedSitesPath(), Mode::ReadExclusive))
        lists.lastSiteNumber = readCounter(*sites, str(Name::LastPDNumber)).valueOr(0);
    return lists;
}

Result<QString> systemRatingDescription(const Layout& layout, int number) {
    return readStream(layout, filter::systemRatingsPath(), filter::descriptionStreamName(number),
                      &filter::readDescription);
}

Result<filter::RatingListEntry> addCustomRating(const Layout& layout, const QString& name,
                                                int& lastCustomNumber) {
    auto o = openForWriting(layout, filter::customRatingsPath());
    if (!o)
        return o.error();
    // The stored counter wins over the screen's when another screen added one meanwhile.
    const int stored = readCounter(o->storage, str(Name::LastCRNumber)).valueOr(0);
    // Example: stored 7 and screen 5 give 8; stored 3 and screen 5 give 6.
    const int number = qMax(stored, lastCustomNumber) + 1;
    if (Status s = writeCounter(o->storage, str(Name::LastCRNumber), number); !s)
        return s.error();
    // The new rating starts as an empty criteria stream under its number.
    if (auto stream =
            o->storage.createStream(filter::ratingStreamName(number), Mode::CreateReadWrite);
        !stream)
        return stream.error();
    if (Status s = commit(*o); !s)
        return s.error();
    // Set only after the commit, so a failed add leaves the screen's counter as it was.
    lastCustomNumber = number;
    return filter::RatingListEntry{number, name.left(filter::CustomRatingNameLimit)};
}

Status removeCustomRating(const Layout& layout, int number) {
    auto o = openForWriting(layout, filter::customRatingsPath());
    if (!o)
        return o.error();
    const QString name = filter::ratingStreamName(number);
    // A rating with no stream is not an error; the commit still runs.
    if (o->storage.exists(name)) {
        if (Status s = o->storage.destroyElement(name); !s)
            return s;
    }
    return commit(*o);
}

Result<QList<Criterion>> readCustomCriteria(const Layout& layout, int number) {
    return readStream(layout, filter::customRatingsPath(), filter::ratingStreamName(number),
                      &filter::readCriteria);
}

Status saveCustomCriteria(const Layout& layout, int number, const QList<Criterion>& criteria) {
    // Groups sites, then groups, then words, keeping the given order within each kind; a kind
    // outside these three would be dropped.
    QList<Criterion> ordered;
    for (Criterion::Kind kind :
         {Criterion::Kind::Site, Criterion::Kind::Group, Criterion::Kind::Word})
        for (const Criterion& c : criteria)
            if (c.kind == kind)
                ordered.append(c);
    auto o = openForWriting(layout, filter::customRatingsPath());
    if (!o)
        return o.error();
    auto stream = o->storage.createStream(filter::ratingStreamName(number), Mode::CreateReadWrite);
    if (!stream)
        return stream.error();
    if (Status s = filter::writeCriteria(*stream, ordered); !s)
        return s;
    // Released before the commit, as commit does with the storage.
    stream->release();
    return commit(*o);
}

Result<filter::PredefinedSite> addPredefinedSite(const Layout& layout, const QString& address,
                                                 const QString& description, int& lastSiteNumber) {
    auto o = openForWriting(layout, filter::predefinedSitesPath());
    if (!o)
        return o.error();
    // Unlike addCustomRating, only the counter is stored here; the site itself is written with the
    // list by saveRatingsLists.
    const int stored = readCounter(o->storage, str(Name::LastPDNumber)).valueOr(0);
    const int number = qMax(stored, lastSiteNumber) + 1;
    if (Status s = writeCounter(o->storage, str(Name::LastPDNumber), number); !s)
        return s.error();
    if (Status s = commit(*o); !s)
        return s.error();
    lastSiteNumber = number;
    return filter::PredefinedSite{number, address, description};
}

Status saveRatingsLists(const Layout& layout, const QList<filter::RatingListEntry>& custom,
                        const QList<filter::PredefinedSite>& sites) {
    auto root = StorageFile::open(layout.systemFile(), Mode::TransactedReadWrite);
    if (!root)
        return root.error();
    {
        // Each block scopes its storage and stream so they close before the next block opens and
        // before the root commits; any failed step returns before the root commit.
        auto storage = root->openStorage(filter::customRatingsPath(), Mode::ReadWriteExclusive);
        if (!storage)
            return storage.error();
        auto stream = storage->createStream(str(Name::CustomRatingList), Mode::CreateReadWrite);
        if (!stream)
            return stream.error();
        if (Status s = filter::writeRatingList(*stream, custom); !s)
            return s;
    }
    {
        auto storage = root->openStorage(filter::predefinedSitesPath(), Mode::ReadWriteExclusive);
        if (!storage)
            return storage.error();
        auto stream = storage->createStream(str(Name::PredefinedSiteList), Mode::CreateReadWrite);
        if (!stream)
            return stream.error();
        if (Status s = filter::writePredefinedSites(*stream, sites); !s)
            return s;
    }
    return root->commit();
}

std::optional<QString> criterionRefusal(Criterion::Kind kind, const QString& text) {
    // Site text is never refused; only words and groups go through the usability checks.
    switch (kind) {
    case Criterion::Kind::Word:
        if (!filter::isUsableWord(text))
            return QStringLiteral("A word or phrase made only of \"~\" or \"@\" characters cannot "
                                  "be blocked.");
        break;
    case Criterion::Kind::Group:
        if (!filter::isUsableGroup(text))
            return QStringLiteral("A newsgroup name made only of \"@\" characters cannot be "
                                  "blocked.");
        break;
    case Criterion::Kind::Site:
        break;
    }
    return std::nullopt;
}

} // namespace hv::admin
