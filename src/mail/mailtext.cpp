/*
 * Text helpers for the mail window: splitting an address line into name and address, turning a
 * stored message into letter text, sorting message rows by list column, and formatting sizes,
 * percentages and column widths.
 */
#include "mail/mailtext.h"

#include <QDateTime>

#include <algorithm>

namespace hv::mail {

NameAndAddress splitAddress(const QString& text) {
    if (const qsizetype lt = text.indexOf(QLatin1Char('<')); lt >= 0) {
        QString address = text.mid(lt + 1);
        address.chop(1);
        return {text.left(lt), address};
    }
    if (const qsizetype lp = text.indexOf(QLatin1Char('(')); lp >= 0) {
        QString name = text.mid(lp + 1);
        name.chop(1);
        return {name, text.left(lp)};
    }
    return {QString(), text};
}

QString letterText(const StoredMessage& msg) {
    QString out;
    static const QString toTag = QStringLiteral("To: ");
    // Only the first "To: " in the headers is copied, up to the next CR, else the next LF, else
    // the end of the headers.
    if (const qsizetype at = msg.headers.indexOf(toTag); at >= 0) {
        const qsizetype from = at + toTag.size();
        qsizetype end = msg.headers.indexOf(QLatin1Char('\r'), from);
        if (end < 0)
            end = msg.headers.indexOf(QLatin1Char('\n'), from);
        out += toTag + (end < 0 ? msg.headers.mid(from) : msg.headers.mid(from, end - from)) +
               QLatin1Char('\n');
    }
    out += QStringLiteral("From: ") + msg.correspondent + QLatin1Char('\n');
    out += QStringLiteral("Subject: ") + msg.subject + QLatin1Char('\n');
    out += QStringLiteral("Sent: ") + msg.date + QLatin1Char('\n');
    out += QLatin1Char('\n') + msg.body;
    return out;
}

namespace {

constexpr qsizetype TextKey = 50;

QDateTime dateOf(const QString& text) {
    QDateTime d = QDateTime::fromString(text.trimmed(), Qt::RFC2822Date);
    if (!d.isValid())
        d = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    return d;
}

} // namespace

// Column 0 sorts by numeric id, 1 by correspondent, 2 by subject and 3 by date; any other column
// leaves the order as it is. Text keys compare only their first 50 characters, ignoring case, and
// stable_sort keeps rows that tie in their current order.
void sortRows(QList<MessageRow>& rows, int column) {
    auto textKey = [column](const MessageRow& r) {
        return (column == 1 ? r.correspondent : r.subject).left(TextKey);
    };
    auto less = [&](const MessageRow& a, const MessageRow& b) {
        switch (column) {
        case 0: {
            const qlonglong x = a.id.toLongLong(), y = b.id.toLongLong();
            // Ids that are not numbers read as 0; "012" and "12" both read as 12, so text order
            // then puts "012" first.
            return x != y ? x < y : a.id < b.id;
        }
        case 3: {
            // Dates are parsed as RFC 2822, then as ISO; equal dates, or two rows without a date,
            // fall back to id order.
            const QDateTime x = dateOf(a.date), y = dateOf(b.date);
            if (x.isValid() && y.isValid() && x != y)
                return x < y;
            if (x.isValid() != y.isValid())
                return !x.isValid(); // undated rows first
            return a.id.toLongLong() < b.id.toLongLong();
        }
        default:
            return textKey(a).compare(textKey(b), Qt::CaseInsensitive) < 0;
        }
    };
    if (column >= 0 && column <= 3)
        std::stable_sort(rows.begin(), rows.end(), less);
}

// Example: 512 bytes gives "0.5", which loses its 0 to become ".5 k"; 1536 bytes gives "1.5 k".
QString kilobytes(qint64 bytes) {
    QString k = QString::number(double(bytes) / 1024.0, 'f', 1);
    if (k.startsWith(QLatin1String("0.")))
        k.remove(0, 1);
    return k + QStringLiteral(" k");
}

// done is capped at total and the division rounds down, so 1 of 3 gives "33%"; a total of zero or
// less gives "0" with no percent sign.
QString percent(qint64 done, qint64 total) {
    if (total <= 0)
        return QStringLiteral("0");
    return QString::number(std::min<qint64>(done, total) * 100 / total) + QLatin1Char('%');
}

// The three widths are fixed shares of the list width, truncated: a width of 1000 gives 405, 365
// and 197.
ColumnWidths columnWidths(int listWidth) {
    return {int(listWidth * 0.4051), int(listWidth * 0.3651), int(listWidth * 0.197)};
}

} // namespace hv::mail
