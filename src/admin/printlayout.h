#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace hv::admin {

// Lines as they go on paper: each line cut into pieces of at most columns characters, then
// pages of linesPerPage lines, the heading at the top of the first page. Pagination counts
// lines, so it ends for any text; a text with no lines still makes one page.
QList<QStringList> paginateLines(const QStringList& heading, const QStringList& lines,
                                 int linesPerPage, int columns);

} // namespace hv::admin
