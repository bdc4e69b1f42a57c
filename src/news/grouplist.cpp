/*
 * Turns the raw lines of a group-list reply into stored newsgroup names, and keeps the user file's
 * News lists. Lines collect in a pending block of 4096. Each full block is decoded to text on the
 * caller's thread, then handed to one filtering thread that runs the session filter and picks the
 * names. Meanwhile the caller delivers the previous block's names to its sink, the two sides
 * trading buffers under a mutex and condition variable. The storage half opens the News storage of
 * the user file in transacted mode and commits through the root storage, so a writer's changes
 * appear only with that commit.
 */
#include "news/grouplist.h"

#include "news/decode.h"
#include "store/layout.h"
#include "store/storage.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>

namespace hv::news {

namespace {

constexpr int BlockLines = 4096;

// True for lines that carry no group: the reply's end line starting with '.', and any line
// starting with three digits, which is read as a status line.
bool skipped(QStringView line) {
    if (line.startsWith(QLatin1Char('.')))
        return true;
    if (line.size() >= 3 && line[0].isDigit() && line[1].isDigit() && line[2].isDigit())
        return true;
    return false;
}

// The name is the text before the first blank, and a line without a blank is all name; e.g.
// "alt.test 00012 00001 y" gives "alt.test".
QStringView nameOf(QStringView line) {
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    return blank < 0 ? line : line.left(blank);
}

const QString NewsStorage = QStringLiteral("News");

} // namespace

void GroupListFilter::addLine(QByteArrayView line) {
    ++seen_;
    // One copy with its line end; the buffer keeps its room from block to block.
    QByteArray& bytes = pending_.bytes;
    const qsizetype at = bytes.size();
    bytes.resize(at + line.size() + 1);
    char* out = bytes.data() + at;
    std::memcpy(out, line.data(), size_t(line.size()));
    out[line.size()] = '\n';
    // At the 4096th line the block goes to flush(false), which starts or feeds the filtering
    // thread; a list with fewer lines stays pending until takeNames().
    if (++pendingLines_ >= BlockLines)
        flush(false);
}

namespace {

constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

// The UTF-16 units valid UTF-8 bytes decode to: one for each character's first byte, two for
// a character past the basic plane.
qsizetype utf16Length(const char* bytes, qsizetype size) {
    qsizetype units = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const uchar c = uchar(bytes[i]);
        // Continuation bytes (10xxxxxx) add nothing and lead bytes from 0xF0 add a second unit;
        // e.g. é (C3 A9) gives 1, U+1F600 (F0 9F 98 80) gives 2.
        units += (c & 0xC0) != 0x80 ? 1 : 0;
        units += c >= 0xF0 ? 1 : 0;
    }
    return units;
}

} // namespace

// A block of LF-ended lines as text in out (its buffer reused), decoded as each line alone
// would be: a line that is not UTF-8 falls back to Latin-1 without taking its neighbours along.
void GroupListFilter::decodeBlock(const QByteArray& block, QString& out, QList<LineStart>& lines) {
    lines.resize(0);
    const char* const bytes = block.constData();
    const qsizetype size = block.size();
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The whole block is first decoded at once into a buffer of the decoder's worst-case size,
    // then trimmed to what was written; this path serves any block that is valid UTF-8 throughout.
    out.resize(utf8.requiredSpace(size));
    const QChar* written = utf8.appendToBuffer(out.data(), block);
    out.resize(written - out.constData());
    if (!utf8.hasError()) {
        // As many units as bytes: all ASCII. Otherwise the decoder dropped a byte-order mark
        // that began the block, and that line's name is taken from its text.
        const bool ascii = out.size() == size;
        const bool mark = !ascii && block.startsWith(ByteOrderMark);
        qsizetype text = 0;
        for (qsizetype from = 0; from < size;) {
            const auto* lf = static_cast<const char*>(std::memchr(bytes + from, '\n', size - from));
            const qsizetype end = lf ? lf - bytes + 1 : size;
            const bool marked = mark && from == 0;
            lines.append({from, text, !marked});
            // The text offset advances by the line's UTF-16 length; utf16Length counts the dropped
            // mark's three bytes as one unit, hence the minus one. E.g. mark plus "a.b\n" is 7
            // bytes, 5 counted, 4 units of text.
            text += ascii ? end - from : utf16Length(bytes + from, end - from) - (marked ? 1 : 0);
            from = end;
        }
        // The closing entry is one past the last line, so line i spans lines[i] to lines[i+1]; its
        // text offset equals out.size(), which pickRecords checks before trusting the offsets.
        lines.append({size, text, false});
        return;
    }
    // Some byte of the block is not UTF-8: the text is rebuilt line by line from empty, each
    // line's offsets taken as it is appended.
    out.resize(0);
    for (qsizetype from = 0; from < size;) {
        // Every line ends with LF because addLine appends one, so end is always found.
        const qsizetype end = block.indexOf('\n', from);
        const QByteArrayView line(bytes + from, end - from);
        lines.append({from, out.size(), true});
        if (isAscii(line)) {
            out += QLatin1StringView(line);
        } else {
            QStringDecoder lineUtf8(QStringDecoder::Utf8);
            const QString decoded = lineUtf8(line);
            // A line that fails as UTF-8 is kept byte for byte as Latin-1 and is not straight,
            // since its stored name must be re-encoded from the text.
            if (lineUtf8.hasError()) {
                out += QLatin1StringView(line);
                lines.last().straight = false;
            } else {
                out += decoded;
                // A decoded line that began with a byte-order mark lost it in decoding, so its raw
                // bytes no longer match its name.
                lines.last().straight = !line.startsWith(ByteOrderMark);
            }
        }
        out += QLatin1Char('\n');
        from = end + 1;
    }
    lines.append({size, out.size(), false});
}

void GroupListFilter::pickNames(const Block& block, bool filtered, QStringList& names) {
    const QChar at = QLatin1Char('@');
    for (QStringView line : QStringView(block.text).tokenize(QLatin1Char('\n'))) {
        // With the filter on, any line the filter marked with '@' is dropped whole; empty tokens,
        // end lines and status lines are dropped either way.
        if (line.isEmpty() || skipped(line) || (filtered && line.contains(at)))
            continue;
        names << nameOf(line).toString();
    }
}

// The kept names as records, each line found through its start in the text; false when the
// starts do not match the text (it is then read as pickNames does). The filter marks blocked
// text with "@" in place; a line end it marked joins two lines into one blocked line.
bool GroupListFilter::pickRecords(const Block& block, bool filtered, NameRecords& records) {
    const QList<LineStart>& lines = block.lines;
    // The filter edits the text before this runs; if that changed its length, the recorded offsets
    // no longer fit and the caller falls back to pickNames.
    if (lines.isEmpty() || lines.last().text != block.text.size())
        return false;
    const QStringView text(block.text);
    const char* const bytes = block.bytes.constData();
    const QChar at = QLatin1Char('@');
    // Marks are few: the text is searched once for each, not once for each line.
    qsizetype nextMark = filtered ? text.indexOf(at) : -1;
    // A name is never longer than its line, so the straight records fit in the block's bytes
    // plus a length each; only a Latin-1 line's name can grow as UTF-8.
    QByteArray& out = records.bytes;
    out.resize(block.bytes.size() + 4 * (lines.size() - 1));
    qsizetype used = 0;
    // Each record is the name's length as four little-endian bytes, then its bytes. The buffer
    // grows when a Latin-1 name got longer as UTF-8, e.g. a 5-byte name with two accented letters
    // takes 7 bytes.
    const auto put = [&](QByteArrayView name) {
        if (used + 4 + name.size() > out.size())
            out.resize(std::max(2 * out.size(), used + 4 + name.size()));
        qToLittleEndian<quint32>(quint32(name.size()), out.data() + used);
        std::memcpy(out.data() + used + 4, name.data(), size_t(name.size()));
        used += 4 + name.size();
    };
    bool joined = false;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const LineStart& start = lines[i];
        // end is the position of this line's LF in the text, one before the next line's start.
        const qsizetype end = lines[i + 1].text - 1;
        const bool afterJoin = joined;
        // When the filter overwrote that LF, this line and the next form one blocked line; both
        // are skipped, the next one through afterJoin.
        joined = filtered && text[end] != QLatin1Char('\n');
        // The search resumes from this line's start only once the last '@' found lies behind it,
        // so each '@' is found once however many lines pass.
        while (nextMark >= 0 && nextMark < start.text)
            nextMark = text.indexOf(at, start.text);
        const bool marked = nextMark >= 0 && nextMark < end;
        const QStringView line = text.sliced(start.text, end - start.text);
        if (line.isEmpty() || skipped(line) || (filtered && (afterJoin || joined || marked)))
            continue;
        // A straight line's name is cut from the raw bytes up to the first blank, with no encoding
        // of the text; otherwise the text's name is encoded as UTF-8.
        if (start.straight) {
            const char* raw = bytes + start.byte;
            const qsizetype size = lines[i + 1].byte - 1 - start.byte;
            const auto* blank = static_cast<const char*>(std::memchr(raw, ' ', size_t(size)));
            put(QByteArrayView(raw, blank ? blank - raw : size));
        } else {
            put(nameOf(line).toUtf8());
        }
        ++records.count;
    }
    // Trims the buffer to the records actually written.
    out.resize(used);
    return true;
}

// Runs on the filtering thread for a handed block, or on the caller's thread for a block filtered
// inline. FilterGroupList edits block.text in place, which is why the block is not const.
void GroupListFilter::filterBlock(Block& block, Filtered& out) {
    const bool filtered = filter_.on();
    if (filtered)
        filter_.engine->FilterGroupList(block.text);
    if (recordSink_) {
        NameRecords& records = out.records;
        records.bytes.resize(0);
        records.count = 0;
        // When the offsets no longer fit the text, the names are picked from the text and appended
        // as records one by one.
        if (!pickRecords(block, filtered, records)) {
            QStringList names;
            pickNames(block, filtered, names);
            for (const QString& name : names)
                store::appendRecord(records.bytes, name.toUtf8());
            records.count = names.size();
        }
    } else {
        out.names.clear();
        // Without any sink the names accumulate in names_ for takeNames(); with sendTo they wait
        // in out.names for deliver().
        pickNames(block, filtered, sink_ ? out.names : names_);
    }
}

void GroupListFilter::deliver(const Filtered& block) {
    // Once a sink has failed, status_ keeps that failure and every later block is dropped. Empty
    // blocks never reach a sink, and recordSink_ is used in place of sink_ when both are set.
    if (!status_)
        return;
    if (recordSink_ && block.records.count > 0)
        status_ = recordSink_(block.records);
    else if (sink_ && !block.names.isEmpty())
        status_ = sink_(block.names);
}

void GroupListFilter::flush(bool last) {
    if (pending_.bytes.isEmpty())
        return;
    // Decoded here, so the two threads share the work about evenly.
    decodeBlock(pending_.bytes, pending_.text, pending_.lines);
    // A list that ends before any block was handed over, such as a short NEWGROUPS reply, is
    // filtered and delivered right here, and no thread is started.
    if (last && !thread_.joinable()) {
        filterBlock(pending_, delivering_);
        deliver(delivering_);
    } else {
        if (!thread_.joinable())
            thread_ = std::thread([this] { filterLoop(); });
        bool ready = false;
        {
            std::unique_lock lock(mutex_);
            // Waits for the thread to finish the previous block and takes its results into
            // delivering_, before this block takes its place in handed_.
            ready = waitForFiltered(lock);
            // The buffers trade places, so each keeps its room from block to block.
            std::swap(pending_, handed_);
            busy_ = true;
            changed_.notify_all();
        }
        // The previous block's names are stored while the filtering thread works on this one.
        if (ready)
            deliver(delivering_);
    }
    // After a swap, pending_ holds the buffers the thread gave back; either way its bytes are
    // emptied and the line count restarts for the next block.
    pending_.bytes.resize(0);
    pendingLines_ = 0;
}

bool GroupListFilter::waitForFiltered(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return !busy_; });
    // ready_ is cleared as it is read, so each block's names are delivered once; done_ and
    // delivering_ swap buffers instead of copying.
    if (!std::exchange(ready_, false))
        return false;
    std::swap(done_, delivering_);
    return true;
}

void GroupListFilter::finishFiltering() {
    bool ready = false;
    {
        std::unique_lock lock(mutex_);
        ready = waitForFiltered(lock);
    }
    if (ready)
        deliver(delivering_);
}

void GroupListFilter::filterLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || quit_; });
        if (quit_)
            return; // what is still handed over is dropped with the filter
        // The mutex is released while filtering, so the caller can receive and decode the next
        // block meanwhile; handed_ and done_ stay the thread's until busy_ turns false.
        lock.unlock();
        filterBlock(handed_, done_);
        lock.lock();
        busy_ = false;
        ready_ = true;
        changed_.notify_all();
    }
}

// A running thread is told to quit and joined. A block it is filtering is finished first, but its
// names are never delivered.
GroupListFilter::~GroupListFilter() {
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

// Filters the last partial block, waits for the thread's last block, and hands over the kept
// names. With a sink set, the list returned is empty and status() holds the sink's outcome.
QStringList GroupListFilter::takeNames() {
    flush(true);
    if (thread_.joinable())
        finishFiltering();
    return std::exchange(names_, {});
}

// The word and group tables are asked first. The name is then run through the list filter with a
// blank after it, and any '@' the filter wrote means blocked.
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
    // The word test comes first, so a name holding a blocked word is reported as a word even when
    // its group is blocked too.
    if (filter.engine && filter.hasWords && filter.engine->ContainsBlockedWord(name))
        return TypedGroup::RestrictedWord;
    if (isGroupBlocked(filter, name))
        return TypedGroup::RestrictedGroup;
    return TypedGroup::Accepted;
}

ListAdd addFromList(QStringList& subscribed, const QString& selected) {
    if (selected.isEmpty())
        return ListAdd::NoSelection;
    // The duplicate test is exact and case-sensitive.
    if (subscribed.contains(selected))
        return ListAdd::AlreadySubscribed;
    subscribed << selected;
    return ListAdd::Added;
}

QStringList findGroups(const QStringList& groups, const QString& topic) {
    // Both sides are upper-cased so the match ignores case; an empty topic is contained in every
    // name, so it returns the whole list.
    const QString key = topic.toUpper();
    QStringList found;
    for (const QString& g : groups)
        if (g.toUpper().contains(key))
            found << g;
    return found;
}

namespace {

// The opened root is left in *root because the caller commits through it. A missing News storage
// is created only when newsMode can write; otherwise it is opened with newsMode.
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
    // A failure to open counts as absent here, so a reader of an unopenable file gets an empty
    // list rather than an error.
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
    // The file is opened a second time to read, and an error there is reported.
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
    // The stream write takes effect only when the root's transaction commits.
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
    // A list that is present but empty, or whose first line is empty, counts as no list.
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
    // Appending to a list that does not exist yet creates it, just as replacing does.
    Result<store::Stream> stream = append && w.news_.exists(list)
                                       ? w.news_.openStream(list, store::Mode::ReadWriteExclusive)
                                       : w.news_.createStream(list, store::Mode::CreateWrite);
    if (!stream)
        return stream.error();
    w.list_ = *stream;
    // Appended names go after the stored ones, so the stream is moved to its end first.
    if (append)
        if (Status s = w.list_.seekToEnd(); !s)
            return s.error();
    return w;
}

Status FilteredListWriter::add(const QStringList& names) {
    return list_.putStrings(names);
}

Status FilteredListWriter::add(const NameRecords& names) {
    return list_.putRecords(names.bytes);
}

Status FilteredListWriter::finish(const QDateTime& now, qint64 number) {
    // The list's stream is released before NewsInfo is written and the root commits; the stored
    // list changes only with that commit.
    list_.release();
    // NewsInfo holds three lines: the date as yyyyMMdd, the time as HHmmss, and the number.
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
    // An unreadable NewsInfo, fewer than two lines, or a date or time that does not parse all give
    // none; the third line, the number, is not read here.
    if (!lines || lines->size() < 2)
        return std::nullopt;
    const QDate date = QDate::fromString(lines->at(0), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(lines->at(1), QStringLiteral("HHmmss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

} // namespace hv::news
