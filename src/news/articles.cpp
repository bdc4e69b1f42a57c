#include "news/articles.h"

#include "mail/compose.h"
#include "news/decode.h"
#include "scrapbook/storedfiles.h"
#include "store/modes.h"
#include "store/storage.h"
#include "store/usage.h"

#include <ranges>

namespace hv::news {

void GroupFetchMark::select(const QString& name) {
    if (name == group)
        return;
    *this = GroupFetchMark{};
    group = name;
}

CountQuestion countQuestion(const GroupInfo& info, const GroupFetchMark& mark) {
    if (mark.received > 0 || mark.lowestFetched > 0) {
        const qint64 left = std::max<qint64>(0, info.count - mark.received);
        return {left, QStringLiteral("There is ") + QString::number(left) +
                          QStringLiteral(" message(s) left to be downloaded in this newsgroup.")};
    }
    return {info.count, QStringLiteral("There is ") + QString::number(info.count) +
                            QStringLiteral(" message(s) in this newsgroup.")};
}

FetchRange planFetch(const GroupInfo& info, const GroupFetchMark& mark,
                     std::optional<qint64> wanted) {
    FetchRange r;
    r.high = mark.lowestFetched > 0 ? mark.lowestFetched - 1 : info.last;
    r.low = info.first;
    if (wanted && *wanted < countQuestion(info, mark).left)
        r.low = std::max(info.first, r.high + 1 - *wanted);
    return r;
}

std::optional<qint64> parseCount(const QString& typed) {
    bool ok = false;
    const qint64 n = typed.trimmed().toLongLong(&ok);
    if (!ok || n < 0)
        return std::nullopt;
    return n;
}

QString unsuitableMaterialLine(const QString& group, const QDateTime& when) {
    return QStringLiteral("News: ") + group + QStringLiteral(" had unsuitable material on ") +
           store::TravelLine::dateTime(when);
}

QString unsuitableContentLine(const QString& group, const QDateTime& when) {
    return QStringLiteral("News: ") + group + QStringLiteral(" had unsuitable content on ") +
           store::TravelLine::dateTime(when);
}

ArticleRow::ArticleRow(qint64 number, QStringView from, QStringView subject, QStringView lines,
                       QStringView date)
    : number(number) {
    text_.reserve(from.size() + subject.size() + lines.size() + date.size());
    int i = 0;
    for (QStringView f : {from, subject, lines, date}) {
        text_.append(f);
        ends_[i++] = quint32(text_.size());
    }
}

struct RowDecoder {
    // Header text decodes to no more UTF-16 units than it has bytes: room for it all.
    static qsizetype room(const Overview& h) {
        return h.from().size() + h.subject().size() + h.lines().size() + h.date().size();
    }

    // The header's texts written into text from at, which has room(header) from there, their
    // places in row; false, with at as it was, when the header is skipped.
    static bool put(QString& text, qsizetype& at, const Overview& header, ArticleRow& row) {
        if (header.number <= 0)
            return false;
        const qsizetype start = at;
        row.number = header.number;
        row.start_ = quint32(start);
        putHeaderTrimmed(text, at, header.from());
        if (at == start)
            return false;
        row.ends_[0] = quint32(at);
        putHeaderTrimmed(text, at, header.subject());
        row.ends_[1] = quint32(at);
        putLatin1Trimmed(text, at, header.lines());
        row.ends_[2] = quint32(at);
        putHeaderTrimmed(text, at, header.date());
        row.ends_[3] = quint32(at);
        return true;
    }

    static void share(ArticleRow& row, const QString& text) { row.text_ = text; }
};

std::optional<ArticleRow> decodedRow(const Overview& header) {
    ArticleRow row;
    QString text(RowDecoder::room(header), Qt::Uninitialized);
    qsizetype at = 0;
    if (!RowDecoder::put(text, at, header, row))
        return std::nullopt;
    text.truncate(at);
    RowDecoder::share(row, text);
    return row;
}

namespace {

template <typename Headers> QList<ArticleRow> decodeInOrder(const Headers& headers) {
    qsizetype room = 0;
    for (const Overview& h : headers)
        room += RowDecoder::room(h);
    // Written through, not appended: no size check or call for each field.
    QString text(room, Qt::Uninitialized);
    qsizetype at = 0;
    QList<ArticleRow> rows;
    rows.reserve(qsizetype(std::ranges::size(headers)));
    ArticleRow row;
    for (const Overview& h : headers)
        if (RowDecoder::put(text, at, h, row))
            rows << row;
    text.truncate(at);
    // Shared once the text is whole, so no row holds a string that was reallocated.
    for (ArticleRow& r : rows)
        RowDecoder::share(r, text);
    return rows;
}

} // namespace

QList<ArticleRow> decodedRows(std::span<const Overview> headers) {
    return decodeInOrder(headers);
}

namespace {

bool subjectBlocked(const ArticleRow& row, const NewsFilter& filter) {
    if (!filter.engine || !filter.hasWords)
        return false;
    return filter.engine->wouldMask(row.subject());
}

} // namespace

bool passesFilter(const ArticleRow& row, const QString& group, const NewsFilter& filter,
                  NewsPorts& ports) {
    if (!subjectBlocked(row, filter))
        return true;
    logBlockedRows(1, group, ports);
    return false;
}

qsizetype dropBlockedRows(QList<ArticleRow>& rows, const NewsFilter& filter) {
    // Each subject is answered alone (the masking rules depend on where a word stands in the
    // text); the engine only looks for words in all of them at once.
    if (!filter.engine || !filter.hasWords || rows.isEmpty())
        return 0;
    std::vector<QStringView> subjects;
    subjects.reserve(size_t(rows.size()));
    for (const ArticleRow& row : std::as_const(rows))
        subjects.push_back(row.subject());
    std::vector<bool> blocked;
    filter.engine->wouldMaskEach(subjects, blocked);
    qsizetype kept = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (blocked[size_t(i)])
            continue;
        if (kept != i)
            rows[kept] = std::move(rows[i]);
        ++kept;
    }
    const qsizetype dropped = rows.size() - kept;
    rows.erase(rows.begin() + kept, rows.end());
    return dropped;
}

QList<ArticleRow> blockRows(std::span<const Overview> ascending, const NewsFilter& filter,
                            qsizetype* blocked) {
    // Read backwards rather than reordered: the entries stay where they arrived.
    QList<ArticleRow> rows = decodeInOrder(std::views::reverse(ascending));
    *blocked = dropBlockedRows(rows, filter);
    return rows;
}

void logBlockedRows(qsizetype count, const QString& group, NewsPorts& ports) {
    for (qsizetype i = 0; i < count; ++i)
        ports.appendTravelLog(unsuitableMaterialLine(group, ports.now()));
}

void filterRows(QList<ArticleRow>& rows, const QString& group, const NewsFilter& filter,
                NewsPorts& ports) {
    logBlockedRows(dropBlockedRows(rows, filter), group, ports);
}

std::optional<ArticleRow> rowOf(const Overview& header, const QString& group,
                                const NewsFilter& filter, NewsPorts& ports) {
    std::optional<ArticleRow> row = decodedRow(header);
    if (row && !passesFilter(*row, group, filter, ports))
        return std::nullopt;
    return row;
}

namespace {

QByteArray unquotePrintable(const QByteArray& line, bool* softBreak) {
    QByteArray out;
    out.reserve(line.size());
    QByteArray l = line;
    while (l.endsWith(' ') || l.endsWith('\t'))
        l.chop(1);
    *softBreak = l.endsWith('=');
    if (*softBreak)
        l.chop(1);
    for (qsizetype i = 0; i < l.size(); ++i) {
        if (l[i] == '=' && i + 2 < l.size()) {
            bool ok = false;
            const int v = l.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += l[i];
    }
    return out;
}

} // namespace

void ArticleText::addLine(const QByteArray& line) {
    if (!inBody_) {
        if (!line.isEmpty()) {
            header_ << line;
            return;
        }
        inBody_ = true;
        charset_ = charsetOf(headerField(header_, "Content-Type"));
        quotedPrintable_ = headerField(header_, "Content-Transfer-Encoding").trimmed().toLower() ==
                           "quoted-printable";
        return;
    }
    if (quotedPrintable_) {
        bool soft = false;
        body_ += decodeText(unquotePrintable(line, &soft), charset_);
        if (!soft)
            body_ += QLatin1String("\r\n");
        return;
    }
    body_ += decodeText(line, charset_);
    body_ += QLatin1String("\r\n");
}

QString ArticleText::from() const {
    return decodeHeader(headerField(header_, "From")).trimmed();
}
QString ArticleText::subject() const {
    return decodeHeader(headerField(header_, "Subject")).trimmed();
}
QString ArticleText::date() const {
    return decodeHeader(headerField(header_, "Date")).trimmed();
}

QString articleDisplayText(QString body, const QString& group, const NewsFilter& filter,
                           NewsPorts& ports) {
    if (filter.engine && filter.hasWords) {
        const QString before = body;
        filter.engine->MaskBlockedWords(body);
        if (body != before)
            ports.appendTravelLog(unsuitableContentLine(group, ports.now()));
    }
    if (body.size() >= ArticleShowLimit + 2)
        body.truncate(ArticleShowLimit);
    return body;
}

ComposeRequest replyRequest(const QString& from, const QString& group, const QString& subject) {
    return {4, from, group, QStringLiteral("Re: ") + subject, {}, -1};
}

ComposeRequest forwardRequest(const QString& subject, const QString& text) {
    return {2, {}, {}, QStringLiteral("FWD: ") + subject, quoteText(text), 0};
}

ComposeRequest postRequest(const QString& group) {
    return {3, {}, group, {}, {}, -1};
}

QString quoteText(const QString& text) {
    return mail::QuoteText(mail::withCrLf(text));
}

Result<QString> saveArticleToScrapbook(const QString& userFilesFile, const QString& typedName,
                                       const QString& text) {
    QString name = typedName;
    if (name.size() >= 30)
        name.truncate(29);
    name = scrapbook::safeItemName(name, QStringLiteral("NewsArticle.txt"));
    {
        auto root = store::StorageFile::open(userFilesFile, store::Mode::ReadExclusive);
        if (!root)
            return root.error();
        if (root->exists(name))
            return Error{NameTakenError, QStringLiteral("A file with that name already exsits.")};
    }
    return scrapbook::StoreTextItem(userFilesFile, name, text);
}

} // namespace hv::news
