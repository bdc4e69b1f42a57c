#include "news/grouplist.h"

#include "news/decode.h"
#include "store/layout.h"
#include "store/storage.h"

#include <QStringDecoder>

namespace hv::news {

namespace {

constexpr int BlockLines = 4096;

bool skipped(QStringView line) {
    if (line.startsWith(QLatin1Char('.')))
        return true;
    if (line.size() >= 3 && line[0].isDigit() && line[1].isDigit() && line[2].isDigit())
        return true;
    return false;
}

QStringView nameOf(QStringView line) {
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    return blank < 0 ? line : line.left(blank);
}

const QString NewsStorage = QStringLiteral("News");

} // namespace

void GroupListFilter::addLine(QByteArrayView line) {
    ++seen_;
    pending_.append(line);
    pending_.append('\n');
    if (++pendingLines_ >= BlockLines)
        flush();
}

namespace {

// A block of LF-ended lines as text in out (its buffer reused), decoded as each line alone
// would be: a line that is not UTF-8 falls back to Latin-1 without taking its neighbours along.
void decodeBlock(const QByteArray& block, QString& out) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    out.resize(utf8.requiredSpace(block.size()));
    const QChar* written = utf8.appendToBuffer(out.data(), block);
    out.resize(written - out.constData());
    if (!utf8.hasError())
        return;
    out.resize(0);
    for (qsizetype from = 0; from < block.size();) {
        const qsizetype end = block.indexOf('\n', from);
        out += decodeText(block.mid(from, end - from));
        out += QLatin1Char('\n');
        from = end + 1;
    }
}

} // namespace

void GroupListFilter::flush() {
    if (pending_.isEmpty())
        return;
    QString& text = text_;
    decodeBlock(pending_, text);

    pending_.resize(0);
    pendingLines_ = 0;
    const bool filtered = filter_.on();
    if (filtered)
        filter_.engine->FilterGroupList(text);
    const QChar at = QLatin1Char('@');
    QStringList block;
    QStringList& names = sink_ ? block : names_;
    for (QStringView line : QStringView(text).tokenize(QLatin1Char('\n'))) {
        if (line.isEmpty() || skipped(line) || (filtered && line.contains(at)))
            continue;
        names << nameOf(line).toString();
    }
    if (sink_ && status_ && !block.isEmpty())
        status_ = sink_(block);
}

QStringList GroupListFilter::takeNames() {
    flush();
    return std::exchange(names_, {});
}

bool isGroupBlocked(const NewsFilter& filter, const QString& name) {
    if (!filter.on())
        return false;
    if (filter.hasWords && filter.engine->ContainsBlockedWord(name))
        return true;
    if (filter.hasGroups && filter.engine->IsGroupBlocked(name))
        return true;
    QString line = name + QLatin1Char(' ');
    filter.engine->FilterGroupList(line);
    return line.contains(QLatin1Char('@'));
}

TypedGroup checkTypedGroup(const NewsFilter& filter, const QString& name) {
    if (name.isEmpty())
        return TypedGroup::Empty;
    if (filter.engine && filter.hasWords && filter.engine->ContainsBlockedWord(name))
        return TypedGroup::RestrictedWord;
    if (isGroupBlocked(filter, name))
        return TypedGroup::RestrictedGroup;
    return TypedGroup::Accepted;
}

ListAdd addFromList(QStringList& subscribed, const QString& selected) {
    if (selected.isEmpty())
        return ListAdd::NoSelection;
    if (subscribed.contains(selected))
        return ListAdd::AlreadySubscribed;
    subscribed << selected;
    return ListAdd::Added;
}

QStringList findGroups(const QStringList& groups, const QString& topic) {
    const QString key = topic.toUpper();
    QStringList found;
    for (const QString& g : groups)
        if (g.toUpper().contains(key))
            found << g;
    return found;
}

namespace {

Result<store::Storage> openNews(const QString& userFile, std::uint32_t rootMode,
                                std::uint32_t newsMode, store::Storage* root) {
    auto r = store::StorageFile::open(userFile, rootMode);
    if (!r)
        return r.error();
    *root = *r;
    if (!r->exists(NewsStorage))
        if (store::Mode::canWrite(newsMode)) {
            auto made = r->createStorage(NewsStorage, store::Mode::CreateReadWrite);
            if (!made)
                return made.error();
            return *made;
        }
    return r->openStorage(NewsStorage, newsMode);
}

// A user file without the News storage (or the stream) reads as empty.
bool hasNewsStream(const QString& userFile, const QString& stream) {
    auto root = store::StorageFile::open(userFile, store::Mode::TransactedRead);
    if (!root || !root->exists(NewsStorage))
        return false;
    auto news = root->openStorage(NewsStorage, store::Mode::ReadExclusive);
    return news && news->exists(stream);
}

Result<QStringList> readNewsLines(const QString& userFile, const QString& stream) {
    if (!hasNewsStream(userFile, stream))
        return QStringList{};
    store::Storage root;
    auto news = openNews(userFile, store::Mode::TransactedRead, store::Mode::ReadExclusive, &root);
    if (!news)
        return news.error();
    return store::readLines(*news, stream);
}

} // namespace

Result<QStringList> readSubscribed(const QString& userFile) {
    return readNewsLines(userFile, QStringLiteral("Subscribed"));
}

Status writeSubscribed(const QString& userFile, const QStringList& groups) {
    store::Storage root;
    auto news = openNews(userFile, store::Mode::TransactedReadWrite,
                         store::Mode::ReadWriteExclusive, &root);
    if (!news)
        return news.error();
    if (Status s = store::writeLines(*news, QStringLiteral("Subscribed"), groups,
                                     store::Mode::CreateWrite);
        !s)
        return s;
    return root.commit();
}

Result<QStringList> readFilteredList(const QString& userFile) {
    return readNewsLines(userFile, QStringLiteral("FilteredList"));
}

Result<bool> hasFilteredList(const QString& userFile) {
    if (!hasNewsStream(userFile, QStringLiteral("FilteredList")))
        return false;
    store::Storage root;
    auto news = openNews(userFile, store::Mode::TransactedRead, store::Mode::ReadExclusive, &root);
    if (!news)
        return news.error();
    if (!news->exists(QStringLiteral("FilteredList")))
        return false;
    auto stream = news->openStream(QStringLiteral("FilteredList"), store::Mode::ReadExclusive);
    if (!stream)
        return stream.error();
    if (stream->eof())
        return false;
    auto first = stream->getString();
    if (!first)
        return first.error();
    return !first->isEmpty();
}

Result<FilteredListWriter> FilteredListWriter::open(const QString& userFile, bool append) {
    FilteredListWriter w;
    auto news = openNews(userFile, store::Mode::TransactedReadWrite,
                         store::Mode::ReadWriteExclusive, &w.root_);
    if (!news)
        return news.error();
    w.news_ = *news;
    const QString list = QStringLiteral("FilteredList");
    Result<store::Stream> stream = append && w.news_.exists(list)
                                       ? w.news_.openStream(list, store::Mode::ReadWriteExclusive)
                                       : w.news_.createStream(list, store::Mode::CreateWrite);
    if (!stream)
        return stream.error();
    w.list_ = *stream;
    if (append)
        if (Status s = w.list_.seekToEnd(); !s)
            return s.error();
    return w;
}

Status FilteredListWriter::add(const QStringList& names) {
    return list_.putStrings(names);
}

Status FilteredListWriter::finish(const QDateTime& now, qint64 number) {
    list_.release();
    const QStringList info{now.toString(QStringLiteral("yyyyMMdd")),
                           now.toString(QStringLiteral("HHmmss")), QString::number(number)};
    if (Status s =
            store::writeLines(news_, QStringLiteral("NewsInfo"), info, store::Mode::CreateWrite);
        !s)
        return s;
    return root_.commit();
}

Status storeFilteredList(const QString& userFile, const QStringList& names, bool append,
                         const QDateTime& now, qint64 number) {
    Result<FilteredListWriter> writer = FilteredListWriter::open(userFile, append);
    if (!writer)
        return writer.error();
    if (Status s = writer->add(names); !s)
        return s;
    return writer->finish(now, number);
}

std::optional<QDateTime> lastFetch(const QString& userFile) {
    auto lines = readNewsLines(userFile, QStringLiteral("NewsInfo"));
    if (!lines || lines->size() < 2)
        return std::nullopt;
    const QDate date = QDate::fromString(lines->at(0), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(lines->at(1), QStringLiteral("HHmmss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

} // namespace hv::news
