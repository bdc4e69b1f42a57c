#pragma once

// The article grid's rules: which headers a fetch asks for, which rows it lists, and what the
// article window shows; and what a reply, forward or post hands to the compose window.

#include "core/error.h"
#include "news/grouplist.h"
#include "news/nntpclient.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <span>

namespace hv::news {

// One row of grdArticles: the article number (hidden column 0), From, Subject, Lines, Date.
// The four texts are kept side by side in one string, which the rows decoded together share:
// a block of rows costs one allocation, not four per row.
class ArticleRow {
public:
    ArticleRow() = default;
    ArticleRow(qint64 number, QStringView from, QStringView subject, QStringView lines,
               QStringView date);

    qint64 number = 0;
    QStringView from() const { return field(0); }
    QStringView subject() const { return field(1); }
    QStringView lines() const { return field(2); }
    QStringView date() const { return field(3); }

    friend bool operator==(const ArticleRow& a, const ArticleRow& b) {
        return a.number == b.number && a.from() == b.from() && a.subject() == b.subject() &&
               a.lines() == b.lines() && a.date() == b.date();
    }

private:
    friend struct RowDecoder;
    static constexpr int Fields = 4;
    QStringView field(int i) const {
        const quint32 from = i == 0 ? start_ : ends_[i - 1];
        return QStringView(text_).sliced(from, ends_[i] - from);
    }
    QString text_; // this row's texts start at start_
    quint32 start_ = 0;
    quint32 ends_[Fields] = {};
};

// What has been fetched of the group the grid shows. Fetches go from the newest article
// downwards; the next one continues below the lowest number fetched.
struct GroupFetchMark {
    QString group;
    qint64 lowestFetched = 0; // 0: nothing fetched yet
    qint64 received = 0;      // headers received so far
    bool all = false;         // every article down to the group's first has been fetched

    // Forgets everything when the group changes.
    void select(const QString& name);
};

// The count question of a fetch: "There is N message(s) ..." with the number left.
struct CountQuestion {
    qint64 left = 0;
    QString line1;
};
CountQuestion countQuestion(const GroupInfo& info, const GroupFetchMark& mark);

// The numbers to ask for, from high down to low.
struct FetchRange {
    qint64 high = 0;
    qint64 low = 0;
};
// wanted: none for "all" (Yes), else the number typed after No.
FetchRange planFetch(const GroupInfo& info, const GroupFetchMark& mark,
                     std::optional<qint64> wanted);
// The typed count: none when it is not a whole number of 0 or more.
std::optional<qint64> parseCount(const QString& typed);

// Effects the article rules need from outside.
class NewsPorts {
public:
    virtual ~NewsPorts() = default;
    virtual QDateTime now() const = 0;
    virtual void appendTravelLog(const QString& line) = 0;
};

// A header as a grid row, or none when it is skipped (no From) or blocked; a blocked subject
// writes its travel-log line.
std::optional<ArticleRow> rowOf(const Overview& header, const QString& group,
                                const NewsFilter& filter, NewsPorts& ports);
// The two halves of rowOf, so the decoding can run on the thread that receives the headers
// and the filter where the session's engine lives:
// the header decoded, or none when it is skipped;
std::optional<ArticleRow> decodedRow(const Overview& header);
// the same for a block of headers, the skipped ones left out.
QList<ArticleRow> decodedRows(std::span<const Overview> headers);
// false, with the travel-log line, when the row's subject holds a blocked word.
bool passesFilter(const ArticleRow& row, const QString& group, const NewsFilter& filter,
                  NewsPorts& ports);
// The rows whose subject holds a blocked word removed, and how many they were; nothing logged,
// so it may run on the thread that receives the headers (the engine is only read).
qsizetype dropBlockedRows(QList<ArticleRow>& rows, const NewsFilter& filter);
// A block of headers in ascending order as grid rows, newest first: decodedRow on each, then
// dropBlockedRows, whose count goes to *blocked.
QList<ArticleRow> blockRows(std::span<const Overview> ascending, const NewsFilter& filter,
                            qsizetype* blocked);
// The travel-log lines of `count` subjects left out of the group's grid.
void logBlockedRows(qsizetype count, const QString& group, NewsPorts& ports);
// passesFilter on each row of a block: the blocked ones removed, a travel-log line for each.
void filterRows(QList<ArticleRow>& rows, const QString& group, const NewsFilter& filter,
                NewsPorts& ports);

// Collects an ARTICLE reply: header fields decoded, the body decoded in the article's charset
// line by line, so the raw bytes are never held beside the text.
class ArticleText {
public:
    void addLine(const QByteArray& line);
    QString from() const;
    QString subject() const;
    QString date() const;
    const QString& body() const { return body_; }
    QString takeBody() { return std::exchange(body_, {}); }

private:
    QList<QByteArray> header_;
    bool inBody_ = false;
    QByteArray charset_;
    bool quotedPrintable_ = false;
    QString body_;
};

// The text the article window shows: blocked words masked (one travel-log line per article
// when any were), then cut to the first 31,999 characters from 32,001 on.
QString articleDisplayText(QString body, const QString& group, const NewsFilter& filter,
                           NewsPorts& ports);
inline constexpr qsizetype ArticleShowLimit = 31999;

// The travel-log lines of the news reader.
QString unsuitableMaterialLine(const QString& group, const QDateTime& when);
QString unsuitableContentLine(const QString& group, const QDateTime& when);
inline const QString RestrictedGroupLine =
    QStringLiteral("News: Requested a restricted newsgroup.");

// What the compose window is opened with.
struct ComposeRequest {
    int mode = 2; // 2 mail, 3 post to the group in cc, 4 reply by mail (to) and to the group (cc)
    QString to;
    QString cc;
    QString subject;
    QString letter;
    int wrapLetter = 0; // -1: wrap at 76 characters when sending
    friend bool operator==(const ComposeRequest&, const ComposeRequest&) = default;
};
ComposeRequest replyRequest(const QString& from, const QString& group, const QString& subject);
ComposeRequest forwardRequest(const QString& subject, const QString& text);
ComposeRequest postRequest(const QString& group);
// Each line of the text, empty ones dropped, as " > " + line + CR LF.
QString quoteText(const QString& text);

// The article text kept in the stored-files file under the name typed (cut to 29 characters
// from 30 on, made safe). Error 30800 when that name is taken, so the window asks again.
Result<QString> saveArticleToScrapbook(const QString& userFilesFile, const QString& typedName,
                                       const QString& text);
inline constexpr int NameTakenError = 30800;

} // namespace hv::news

// Its members move by their bytes alone, so lists of them grow and join without a move each.
Q_DECLARE_TYPEINFO(hv::news::ArticleRow, Q_RELOCATABLE_TYPE);
