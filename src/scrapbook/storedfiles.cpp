/*
 * Puts items into the stored-files storage file and lists them; each item is a stream directly in
 * the root. Every incoming name goes first through safeItemName, which keeps the last path part,
 * drops refused characters and cuts to ElementNameLimit. It then goes through freeItemName, which
 * adds "(n)" before the extension until the name is unused. storeItem opens the root transacted
 * and exclusive, picks the name, creates the stream, runs the given writer and commits only when
 * the writer succeeded. StoreFileItem copies a file in through it in pieces, and StoreTextItem
 * writes one string.
 */
#include "scrapbook/storedfiles.h"

#include <QFile>

namespace hv::scrapbook {

using namespace hv::store;

namespace {

// Extensions longer than this are taken as part of the name when a name must be cut.
constexpr int LongestKeptExtension = 8;

// Refuses C0 controls, DEL, C1 controls (0x80 to 0x9F), format characters and the Unicode line and
// paragraph separators, then backslash, slash, colon and "!". Every other character passes, blanks
// included.
bool allowed(QChar c) {
    const char16_t u = c.unicode();
    if (u < 32 || u == 127 || (u >= 0x80 && u < 0xA0))
        return false;
    if (c.category() == QChar::Other_Format || c.category() == QChar::Separator_Line ||
        c.category() == QChar::Separator_Paragraph)
        return false;
    return u != u'\\' && u != u'/' && u != u':' && u != u'!';
}

// Cuts text to at most max UTF-16 units without splitting a surrogate pair.
QString cut(const QString& text, qsizetype max) {
    if (text.size() <= max)
        return text;
    QString out = text.left(max);
    // A high surrogate at the end would be half a pair; dropping it makes the result one unit
    // shorter than max.
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    return out;
}

// The dot must not be the first character, and the extension, dot included, may be at most 9 units
// long. So "a.tar.gz" gives "a.tar" and ".gz", while ".profile" and "x.verylongext" stay whole as
// the stem.
std::pair<QString, QString> splitExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || name.size() - dot > LongestKeptExtension + 1)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

// stem + suffix + ext within the element name limit, shortening the stem first.
QString fit(const QString& stem, const QString& suffix, const QString& ext) {
    // When suffix and extension alone fill the limit, the whole joined text is cut, which can lose
    // the extension. Otherwise only the stem is cut, and blanks left at its end are removed so the
    // suffix does not follow a blank.
    const qsizetype room = ElementNameLimit - suffix.size() - ext.size();
    if (room <= 0)
        return cut(stem + suffix + ext, ElementNameLimit);
    QString s = cut(stem, room);
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s + suffix + ext;
}

// Drops any run of leading dots, hyphens and blanks and any trailing blanks, so "..-- x " becomes
// "x".
QString stripLeading(QString name) {
    while (!name.isEmpty() && (name.front() == QLatin1Char('.') ||
                               name.front() == QLatin1Char('-') || name.front().isSpace()))
        name.remove(0, 1);
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    return name;
}

} // namespace

QString safeItemName(const QString& proposed, const QString& fallback) {
    QString base = proposed;
    // Whichever separator comes later counts, so "dir\\sub/a.txt" keeps "a.txt"; with neither,
    // both lookups give -1 and the whole name is kept.
    const qsizetype sep =
        std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (sep >= 0)
        base = base.mid(sep + 1);
    QString kept;
    for (QChar c : base) {
        if (allowed(c))
            kept += c;
    }
    kept = stripLeading(kept);
    // The fallback is stripped but not filtered through allowed; when it also leaves nothing,
    // "file" is used.
    if (kept.isEmpty())
        kept = stripLeading(fallback);
    if (kept.isEmpty())
        kept = QStringLiteral("file");
    const auto [stem, ext] = splitExtension(kept);
    // An empty suffix means fit only cuts an overlong stem and drops blanks at its end, so "a
    // .txt" becomes "a.txt".
    return fit(stem, QString(), ext);
}

hv::Result<QString> freeItemName(const Storage& root, const QString& name) {
    if (!root.exists(name))
        return name;
    const auto [stem, ext] = splitExtension(name);
    // Tries "stem(2).ext", "stem(3).ext" and so on up to 99999, cutting the stem where needed so
    // the suffix and extension stay whenever they fit. After that it gives FileAlreadyExists.
    for (int n = 2; n < 100000; ++n) {
        const QString candidate = fit(stem, QStringLiteral("(%1)").arg(n), ext);
        if (!root.exists(candidate))
            return candidate;
    }
    return makeError(Errc::FileAlreadyExists, name);
}

namespace {

// Puts one item in, under the next free safe name, as one transacted and exclusive change:
// other windows wait, and a failure part-way stores nothing.
template <class Write>
hv::Result<QString> storeItem(const QString& userFilesPath, const QString& itemName,
                              Write&& write) {
    // The name is chosen while the file is held open exclusively, so it is still free when the
    // stream is created.
    auto root = StorageFile::open(userFilesPath, Mode::TransactedExclusive);
    if (!root)
        return root.error();
    auto name = freeItemName(*root, safeItemName(itemName));
    if (!name)
        return name.error();
    auto stream = root->createStream(*name, Mode::ReadWriteExclusive);
    if (!stream)
        return stream.error();
    // A writer error returns before commit, so the stream is never committed.
    if (hv::Status s = write(*stream); !s)
        return s.error();
    if (hv::Status s = root->commit(CommitDefault); !s)
        return s.error();
    return *name;
}

} // namespace

hv::Result<QString> StoreFileItem(const QString& userFilesPath, const QString& filePath,
                                  const QString& itemName, const std::function<bool()>& stopped) {
    // The source is opened before the stored-files file, so an unreadable source fails without
    // touching it; any open failure is reported as FileNotFound.
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return makeError(Errc::FileNotFound, filePath);
    return storeItem(userFilesPath, itemName, [&](Stream& stream) -> hv::Status {
        // Pieces are 1 MiB (1 << 20 bytes). Each piece is written at its file offset, so stream
        // offsets match file offsets.
        constexpr qint64 Piece = 1 << 20;
        while (!file.atEnd()) {
            // Checked before each piece: a stop returns Reverted, and storeItem then skips the
            // commit.
            if (stopped && stopped())
                return makeError(Errc::Reverted, filePath);
            const qint64 at = file.pos();
            const QByteArray bytes = file.read(Piece);
            // Only an empty read with an error set is a fault; a short read just moves pos
            // forward.
            if (bytes.isEmpty() && file.error() != QFileDevice::NoError)
                return makeError(Errc::ReadFault, filePath);
            if (hv::Status s = stream.write(at, bytes); !s)
                return s;
        }
        return {};
    });
}

hv::Result<QString> StoreTextItem(const QString& userFilesPath, const QString& itemName,
                                  const QString& text) {
    return storeItem(userFilesPath, itemName,
                     [&](Stream& stream) { return stream.putString(text); });
}

hv::Result<QList<StoredItem>> listStoredItems(const QString& userFilesPath) {
    // Opens the root with ReadExclusive.
    auto root = StorageFile::open(userFilesPath, Mode::ReadExclusive);
    if (!root)
        return root.error();
    auto entries = root->entries();
    if (!entries)
        return entries.error();
    QList<StoredItem> items;
    for (const Entry& e : *entries) {
        // Only streams are items; any other element type in the root is skipped.
        if (e.type != ElementType::Stream)
            continue;
        auto stream = root->openStream(e.name, Mode::ReadExclusive);
        if (!stream)
            return stream.error();
        // A stream that cannot be opened ends the listing with its error, but one whose size
        // cannot be read is listed with size 0.
        items << StoredItem{e.name, stream->getSize().valueOr(0)};
    }
    return items;
}

} // namespace hv::scrapbook
