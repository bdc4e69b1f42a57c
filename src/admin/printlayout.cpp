/*
 * Cuts lines to width and groups them into pages; with columns 10, a 25-character line becomes
 * pieces of 10, 10 and 5.
 */
#include "admin/printlayout.h"

namespace hv::admin {

QList<QStringList> paginateLines(const QStringList& heading, const QStringList& lines,
                                 int linesPerPage, int columns) {
    linesPerPage = qMax(linesPerPage, 1);
    columns = qMax(columns, 1);
    QStringList all = heading;
    for (const QString& line : lines) {
        // An empty line would yield no pieces from the cutting loop, so it is kept as one blank
        // line.
        if (line.isEmpty()) {
            all.append(QString());
            continue;
        }
        for (qsizetype at = 0; at < line.size(); at += columns)
            all.append(line.mid(at, columns));
    }
    QList<QStringList> pages;
    for (qsizetype at = 0; at < all.size(); at += linesPerPage)
        pages.append(all.mid(at, linesPerPage));
    if (pages.isEmpty())
        pages.append(QStringList());
    return pages;
}

} // namespace hv::admin
