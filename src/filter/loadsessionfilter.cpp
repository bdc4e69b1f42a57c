/*
 * Builds a user's session tables from the system file. LoadSessionFilter goes through the system
 * ratings and then the custom ones. For each rating number, addRating reads the rating's lines,
 * decodes them and passes them to one TableBuilder, which sorts each criterion into the word, site
 * or group table. A system rating that cannot be opened or read refuses the logon with a message
 * naming it. For custom ratings, a non-numeric item is skipped, and a read error only ends that
 * rating, keeping the lines already added. Any table reaching TableLimit stops the whole load.
 */
#include "filter/loadsessionfilter.h"

#include "filter/ratingstore.h"
#include "store/linecodec.h"

namespace hv::filter {

namespace Mode = hv::store::Mode;
using hv::store::Storage;
using hv::store::Stream;

namespace {

constexpr int OverflowError = 6;

// The result keeps the cause's error number, but its text names the rating and puts the cause's
// text in brackets.
Error systemRatingUnavailable(const QString& number, const Error& cause) {
    return Error{cause.number,
                 QStringLiteral("The system rating %1 assigned to this user cannot be loaded (%2). "
                                "The logon is refused: please ask the administrator to restore "
                                "the system ratings.")
                     .arg(number, cause.text)};
}

// Accepts one to nine ASCII digits only, so "007" passes while "", "7a" and "1234567890" fail.
bool isNumber(const QString& item) {
    if (item.isEmpty() || item.size() > 9)
        return false;
    for (QChar c : item)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

class TableBuilder {
public:
    // Lines that do not parse, and unusable words or groups, are dropped with success. Only a full
    // table yields an error.
    Status add(const QString& line) {
        const std::optional<Criterion> c = parseCriterionLine(line);
        if (!c)
            return {};
        switch (c->kind) {
        case Criterion::Kind::Word:
            if (!isUsableWord(c->text))
                return {};
            if (full(tables_.BlockedWords.size()))
                return overflow();
            tables_.BlockedWords.append({c->text, c->rootWord});
            return {};
        case Criterion::Kind::Site:
            if (full(tables_.BlockedSites.size()))
                return overflow();
            tables_.BlockedSites.append(c->text.contains(QLatin1String("://"))
                                            ? c->text
                                            : QLatin1String("http://") + c->text);
            return {};
        case Criterion::Kind::Group:
            // Groups leave the switch and are handled after it.
            break;
        }
        if (!isUsableGroup(c->text))
            return {};
        if (full(tables_.BlockedGroups.size()))
            return overflow();
        tables_.BlockedGroups.append(c->text);
        return {};
    }

    SessionFilter take() { return std::move(tables_); }

private:
    // The check runs before each append, so a table ends with at most TableLimit entries and the
    // next one is the overflow.
    static bool full(qsizetype count) { return count >= TableLimit; }
    static Error overflow() {
        return Error{OverflowError,
                     QStringLiteral("Overflow: the ratings assigned to this user hold more than "
                                    "%1 entries of one kind.")
                         .arg(TableLimit)};
    }
    SessionFilter tables_;
};

// Reads the rating's lines into the tables; a read error stops at the line it meets.
struct ReadOutcome {
    Status readStatus;
    Status addStatus;
};

// Read and add failures are returned apart so the caller can tell a broken rating from an
// overflow. Lines added before either failure stay in the tables.
ReadOutcome addRating(TableBuilder& tables, const Storage& storage, const QString& number) {
    Result<Stream> stream = storage.openStream(number, Mode::ReadExclusive);
    if (!stream)
        return {stream.error(), {}};
    while (!stream->eof()) {
        Result<QString> raw = stream->getString();
        if (!raw)
            return {raw.error(), {}};
        Result<QString> line = hv::store::LineDecode(*raw);
        if (!line)
            return {line.error(), {}};
        if (Status s = tables.add(*line); !s)
            return {{}, s};
    }
    return {};
}

} // namespace

Result<SessionFilter> LoadSessionFilter(const Storage& systemRoot, const QString& systemRatings,
                                        const QString& customRatings) {
    TableBuilder tables;
    const QStringList system = assignmentItems(systemRatings);
    if (!system.isEmpty()) {
        Result<Storage> storage = systemRoot.openStorage(systemRatingsPath(), Mode::ReadExclusive);
        if (!storage)
            return systemRatingUnavailable(system.first(), storage.error());
        for (const QString& n : system) {
            // A non-numeric system item refuses the logon as a type mismatch (error 13).
            if (!isNumber(n))
                return systemRatingUnavailable(n, Error{13, QStringLiteral("Type mismatch")});
            const ReadOutcome r = addRating(tables, *storage, n);
            if (!r.readStatus)
                return systemRatingUnavailable(n, r.readStatus.error());
            if (!r.addStatus)
                return r.addStatus.error();
        }
    }
    const QStringList custom = assignmentItems(customRatings);
    if (!custom.isEmpty()) {
        Result<Storage> storage = systemRoot.openStorage(customRatingsPath(), Mode::ReadExclusive);
        if (!storage)
            return storage.error();
        for (const QString& n : custom) {
            // A custom rating removed after it was assigned still stands in the user's list.
            if (!isNumber(n))
                continue;
            // The read status is ignored here, so a broken custom rating keeps the lines read
            // before the break.
            const ReadOutcome r = addRating(tables, *storage, n);
            if (!r.addStatus)
                return r.addStatus.error();
        }
    }
    // Moves the tables out; the builder is empty afterwards.
    return tables.take();
}

Result<SessionFilter> LoadSessionFilter(const QString& systemFilePath, const QString& systemRatings,
                                        const QString& customRatings) {
    Result<Storage> root = hv::store::StorageFile::open(systemFilePath, Mode::TransactedRead);
    if (!root)
        return root.error();
    return LoadSessionFilter(*root, systemRatings, customRatings);
}

} // namespace hv::filter
