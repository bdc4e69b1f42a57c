#pragma once

// The user's newsgroup lists: the server's group list filtered into News/FilteredList, the
// date of the last fetch in News/NewsInfo, and the subscribed list in News/Subscribed.

#include "core/error.h"
#include "filter/matcher.h"
#include "filter/sessionfilter.h"
#include "store/storage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace hv::news {

// The session's filter as the news reader asks it: the engine and whether its tables hold any
// word or group (an empty table is not consulted).
struct NewsFilter {
    const filter::Matcher* engine = nullptr;
    bool hasWords = false;
    bool hasGroups = false;

    static NewsFilter of(const filter::Matcher* engine, const filter::SessionFilter& tables) {
        return {engine, !tables.BlockedWords.isEmpty(), !tables.BlockedGroups.isEmpty()};
    }
    bool on() const { return engine && (hasWords || hasGroups); }
};

// The names of one block as FilteredList stores them, one record each (store::appendRecord).
struct NameRecords {
    QByteArray bytes;
    qsizetype count = 0;
};

// Turns the lines of a LIST or NEWGROUPS reply into the names kept in FilteredList: status and
// end lines skipped, blocked groups dropped, the name before the first blank. Lines are
// filtered in blocks, so a list of any length is never held whole; the result equals filtering
// the whole list at once, since no blocked word or group spans a line end.
// A long list is filtered on a thread of its own while the next block arrives, one block at a
// time; each block's names go to the sink on the caller's thread, in order, as the block after
// it is handed over, and the last ones in takeNames().
class GroupListFilter {
public:
    explicit GroupListFilter(NewsFilter filter) : filter_(filter) {}
    ~GroupListFilter();
    GroupListFilter(const GroupListFilter&) = delete;
    GroupListFilter& operator=(const GroupListFilter&) = delete;

    // A line without its line end.
    void addLine(QByteArrayView line);
    // Filters what is pending and hands over every name found so far.
    QStringList takeNames();
    qint64 linesSeen() const { return seen_; }
    // From now on the names of each block go to sink instead of being kept; status() holds its
    // first failure (later blocks are then dropped) once takeNames() has returned.
    void sendTo(std::function<Status(const QStringList& names)> sink) { sink_ = std::move(sink); }
    // The same (in place of sendTo) with each block's names already in their stored form: the
    // bytes of a line that was UTF-8 go straight into its record, with no text made for the name.
    void sendRecordsTo(std::function<Status(const NameRecords& names)> sink) {
        recordSink_ = std::move(sink);
    }
    const Status& status() const { return status_; }

private:
    // Where a line of the block begins in its bytes and in its text; straight when the name's
    // stored bytes are the line's own.
    struct LineStart {
        qsizetype byte;
        qsizetype text;
        bool straight;
    };
    static void decodeBlock(const QByteArray& block, QString& text, QList<LineStart>& lines);
    // A block of lines: its bytes, each line ended by LF; its text (the buffers kept, so their
    // room is reused); where each line starts, then one past the end.
    struct Block {
        QByteArray bytes;
        QString text;
        QList<LineStart> lines;
    };
    // The names of one block: the records, or the names when they go to sink_.
    struct Filtered {
        NameRecords records;
        QStringList names;
    };
    // Hands the pending block to the filtering thread, or filters it here when it is the only
    // one.
    void flush(bool last);
    // Waits until the filtering thread is free; true when it left a block's names, which are
    // then in delivering_.
    bool waitForFiltered(std::unique_lock<std::mutex>& lock);
    // Waits for the last block handed over and delivers its names.
    void finishFiltering();
    void filterLoop();
    void filterBlock(Block& block, Filtered& out);
    void deliver(const Filtered& block);
    static void pickNames(const Block& block, bool filtered, QStringList& names);
    static bool pickRecords(const Block& block, bool filtered, NameRecords& records);
    NewsFilter filter_;
    std::function<Status(const QStringList&)> sink_;
    std::function<Status(const NameRecords&)> recordSink_;
    Status status_;
    Block pending_; // the block being received
    int pendingLines_ = 0;
    qint64 seen_ = 0;
    Filtered delivering_; // the block whose names go to the sink now
    // Touched only by whichever side is filtering: the filtering thread while a block is
    // handed to it, this object's caller otherwise.
    QStringList names_; // kept when no sink takes them
    // The hand-over. While busy_, handed_ and done_ belong to the filtering thread; ready_ says
    // done_ holds a block not yet delivered.
    std::mutex mutex_;
    std::condition_variable changed_;
    Block handed_;
    Filtered done_;
    bool busy_ = false;
    bool ready_ = false;
    bool quit_ = false;
    std::thread thread_;
};

// A group blocked by the session's ratings: the name holds a blocked word, begins with a
// blocked group, or would be dropped from the group list. Such a group is neither subscribed,
// read nor posted to, whenever it was subscribed.
bool isGroupBlocked(const NewsFilter& filter, const QString& name);

// What a name typed into "Add Newsgroup" leads to.
enum class TypedGroup { Empty, RestrictedWord, RestrictedGroup, Accepted };
TypedGroup checkTypedGroup(const NewsFilter& filter, const QString& name);

// Adding a group chosen from the group list or a search.
enum class ListAdd { NoSelection, AlreadySubscribed, Added };
ListAdd addFromList(QStringList& subscribed, const QString& selected);

// Groups of the list whose upper-cased name holds the upper-cased topic, in list order.
QStringList findGroups(const QStringList& groups, const QString& topic);

// The user file's News storage.
Result<QStringList> readSubscribed(const QString& userFile);
Status writeSubscribed(const QString& userFile, const QStringList& groups);
Result<QStringList> readFilteredList(const QString& userFile);
// True when FilteredList has a first line that is not empty.
Result<bool> hasFilteredList(const QString& userFile);
// Writes FilteredList a block at a time while a list is still arriving, all in one
// transaction: nothing shows until finish() has written NewsInfo and committed, and a writer
// dropped before that leaves the stored list as it was.
class FilteredListWriter {
public:
    // append: add to the stored list instead of replacing it.
    static Result<FilteredListWriter> open(const QString& userFile, bool append);
    Status add(const QStringList& names);
    Status add(const NameRecords& names);
    // NewsInfo (date, time, number), then the commit.
    Status finish(const QDateTime& now, qint64 number);

private:
    store::Storage root_;
    store::Storage news_;
    store::Stream list_;
};
// Replaces (or appends to) FilteredList, writes NewsInfo (date, time, number) and commits once.
Status storeFilteredList(const QString& userFile, const QStringList& names, bool append,
                         const QDateTime& now, qint64 number);
// The moment of the last fetch from NewsInfo; none when it holds no valid date and time.
std::optional<QDateTime> lastFetch(const QString& userFile);

} // namespace hv::news
