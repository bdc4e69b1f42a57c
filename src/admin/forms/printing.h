#pragma once

#include <QFont>
#include <QStringList>

class QPrinter;

namespace hv::admin {

// Prints lines in a fixed-pitch font, the heading on the first page, as many pages as the lines
// fill. False when the printer could not be started.
bool printTextLines(QPrinter& printer, const QStringList& heading, const QStringList& lines);

// One printed block of the usage report: a line and whether it is underlined.
struct PrintLine {
    QString text;
    bool underlined = false;
    int pointSize = 12;
};
// Prints the lines in the report's font, a new page whenever a page is full.
bool printReportLines(QPrinter& printer, const QList<PrintLine>& lines);

} // namespace hv::admin
