/*
 * Reads and writes the scrapbook's three streams inside the Scapbook storage of a user file, and
 * converts between stored lines and two-field rows. loadScrapbook opens the file for reading and
 * treats a missing storage or stream as empty. It turns the Email and Sites lines into rows
 * through splitRow. saveScrapbook opens the file transacted, writes all three streams with rows
 * joined by joinRow, and commits only after every write succeeded. joinRow flattens TABs and line
 * breaks, so splitRow, which cuts at the first TAB, reads back the same two fields.
 */
#include "scrapbook/scrapbooklists.h"

#include <algorithm>

namespace hv::scrapbook {

using namespace hv::store;

namespace {

// Works on its own copy and returns it, so "a\tb\nc" becomes "a b c"; other control characters
// stay as they are.
QString flatField(QString field) {
    for (QChar& c : field) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return field;
}

// Gives one row per line, in order; an empty line gives a row of two empty fields.
QList<ListRow> rowsOf(const QStringList& lines) {
    QList<ListRow> rows;
    rows.reserve(lines.size());
    for (const QString& line : lines)
        rows << splitRow(line);
    return rows;
}

QStringList linesOf(const QList<ListRow>& rows) {
    QStringList lines;
    lines.reserve(rows.size());
    for (const ListRow& row : rows)
        lines << joinRow(row);
    return lines;
}

// A stream the user file may not have yet reads as nothing.
Result<QStringList> readOptional(const Storage& storage, const QString& name) {
    if (!storage.exists(name))
        return QStringList();
    return readLines(storage, name);
}

} // namespace

// Only the first TAB splits, so "a\tb\tc" gives "a" and "b\tc"; a line with no TAB is all first
// field and an empty second field.
ListRow splitRow(const QString& line) {
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    if (tab < 0)
        return {line, QString()};
    return {line.left(tab), line.mid(tab + 1)};
}

// Always puts out exactly one TAB, so an empty second field still reads back as an empty second
// field.
QString joinRow(const ListRow& row) {
    return flatField(row.first) + QLatin1Char('\t') + flatField(row.second);
}

Result<ScrapbookLists> loadScrapbook(const Layout& layout, const QString& userNumber) {
    auto root = StorageFile::open(layout.userFile(userNumber), Mode::ReadExclusive);
    if (!root)
        return root.error();
    ScrapbookLists lists;
    // A user file without the storage has no lists yet, and the empty lists are returned instead
    // of an error.
    if (!root->exists(str(Name::Scapbook)))
        return lists;
    auto book = root->openStorage(str(Name::Scapbook), Mode::ReadExclusive);
    if (!book)
        return book.error();
    auto email = readOptional(*book, str(Name::Email));
    if (!email)
        return email.error();
    auto sites = readOptional(*book, str(Name::Sites));
    if (!sites)
        return sites.error();
    auto pad = readOptional(*book, str(Name::Notepad));
    if (!pad)
        return pad.error();
    lists.addresses = rowsOf(*email);
    lists.sites = rowsOf(*sites);
    // Only the first stored line is taken; value(0) gives an empty string when there is none.
    lists.notePad = pad->value(0);
    return lists;
}

Status saveScrapbook(const Layout& layout, const QString& userNumber, const ScrapbookLists& lists) {
    // Transacted, so an exit that fails half-way leaves the lists as they were.
    auto root = StorageFile::open(layout.userFile(userNumber), Mode::TransactedExclusive);
    if (!root)
        return root.error();
    // Opens the storage when it exists and creates it otherwise; either way each of the three
    // streams is then written by writeLines.
    auto book = root->exists(str(Name::Scapbook))
                    ? root->openStorage(str(Name::Scapbook), Mode::ReadWriteExclusive)
                    : root->createStorage(str(Name::Scapbook), Mode::CreateReadWrite);
    if (!book)
        return book.error();
    // Each failed write returns before commit is reached.
    if (Status s = writeLines(*book, str(Name::Email), linesOf(lists.addresses)); !s)
        return s;
    if (Status s = writeLines(*book, str(Name::Sites), linesOf(lists.sites)); !s)
        return s;
    // The notepad goes out as a list of one element.
    if (Status s = writeLines(*book, str(Name::Notepad), {lists.notePad}); !s)
        return s;
    return root->commit(CommitDefault);
}

// For example, "a@x" and "b@y" give "a@x,b@y": no blank is added and the address is not checked
// against the line.
QString appendAddress(const QString& line, const QString& address) {
    if (line.isEmpty())
        return address;
    return line + QLatin1Char(',') + address;
}

// Any column other than 0 sorts by the second field. Keys are trimmed before comparing, so " bob"
// sorts with "Bob", and stable_sort keeps ties in their order.
void sortRows(QList<ListRow>& rows, int column) {
    std::stable_sort(rows.begin(), rows.end(), [column](const ListRow& a, const ListRow& b) {
        const QString& x = column == 0 ? a.first : a.second;
        const QString& y = column == 0 ? b.first : b.second;
        return x.trimmed().compare(y.trimmed(), Qt::CaseInsensitive) < 0;
    });
}

} // namespace hv::scrapbook
