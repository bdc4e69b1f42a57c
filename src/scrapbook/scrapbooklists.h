#pragma once

// The scrapbook's own lists in the user file: the e-mail addresses, the favourite sites and the
// scratchpad, read once when the scrapbook is loaded and written back when the suite exits.

#include "core/error.h"
#include "store/layout.h"

#include <QList>
#include <QString>

namespace hv::scrapbook {

// One row of a two-column list: Email holds name and address, Sites address and description.
struct ListRow {
    QString first;
    QString second;
    friend bool operator==(const ListRow&, const ListRow&) = default;
};

struct ScrapbookLists {
    QList<ListRow> addresses; // Email
    QList<ListRow> sites;     // Sites
    QString notePad;          // NotePad, one string with its line breaks
};

// The lines of a list as stored: the two fields split at the first TAB.
ListRow splitRow(const QString& line);
// A row as a stored line. A TAB or line break inside a field would split the row differently
// when read back, so each becomes a blank.
QString joinRow(const ListRow& row);

// Reads the storage Scapbook of the user file. Missing streams read as empty lists.
Result<ScrapbookLists> loadScrapbook(const store::Layout& layout, const QString& userNumber);
// Recreates Email, Sites and NotePad from the lists, creating the storage if it is missing.
Status saveScrapbook(const store::Layout& layout, const QString& userNumber,
                     const ScrapbookLists& lists);

// Adds an address to a To or CC line: after a "," when the line is not empty.
QString appendAddress(const QString& line, const QString& address);

// The rows sorted by one column (0 or 1), comparing the texts as they are, without regard to
// case; rows with equal keys keep their order.
void sortRows(QList<ListRow>& rows, int column);

} // namespace hv::scrapbook
