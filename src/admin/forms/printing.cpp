/*
 * Prints plain text and report lines. printTextLines measures a fixed-pitch font on the printer to
 * size pages for paginateLines, while printReportLines sets a font per line and starts a page when
 * the next line would overflow. Both return false if the painter cannot begin or a new page fails,
 * and otherwise return the result of ending the painter.
 */
#include "admin/forms/printing.h"

#include "admin/printlayout.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace hv::admin {

bool printTextLines(QPrinter& printer, const QStringList& heading, const QStringList& lines) {
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    painter.setFont(font);
    const QFontMetrics metrics(font, &printer);
    const QRect page = painter.viewport();
    const int lineHeight = qMax(metrics.lineSpacing(), 1);
    const int linesPerPage = qMax(page.height() / lineHeight, 1);
    // A fixed-pitch font makes every character as wide as M: a 4800-unit viewport with an 80-unit
    // M gives 60 columns.
    const int columns =
        qMax(page.width() / qMax(metrics.horizontalAdvance(QLatin1Char('M')), 1), 1);
    const QList<QStringList> pages = paginateLines(heading, lines, linesPerPage, columns);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        if (p > 0 && !printer.newPage())
            return false;
        // drawText takes a baseline, so the first line sits one ascent down.
        int y = metrics.ascent();
        for (const QString& line : pages[p]) {
            painter.drawText(0, y, line);
            y += lineHeight;
        }
    }
    return painter.end();
}

bool printReportLines(QPrinter& printer, const QList<PrintLine>& lines) {
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const int height = painter.viewport().height();
    int y = 0;
    for (const PrintLine& line : lines) {
        QFont font(QStringLiteral("Times New Roman"), line.pointSize);
        font.setStyleHint(QFont::Serif);
        font.setUnderline(line.underlined);
        painter.setFont(font);
        const QFontMetrics metrics(font, &printer);
        // The y > 0 test lets a line taller than a page print on a fresh page instead of paging
        // forever.
        if (y + metrics.lineSpacing() > height && y > 0) {
            if (!printer.newPage())
                return false;
            y = 0;
        }
        // Tabs stop every eight average characters, as on paper.
        painter.drawText(QRect(0, y, painter.viewport().width(), metrics.lineSpacing()),
                         Qt::TextExpandTabs, line.text);
        y += metrics.lineSpacing();
    }
    return painter.end();
}

} // namespace hv::admin
