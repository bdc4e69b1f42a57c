#pragma once

// The mail window's rules on text: addresses, the reading pane, sorting, sizes.

#include "mail/mailfile.h"

#include <QList>
#include <QString>

namespace hv::mail {

struct NameAndAddress {
    QString name;
    QString address;
};
// "Name <addr>" gives the text before "<" (with its blank) and the bare address; "addr (Name)"
// the text before "(" and the bare name; anything else is all address.
NameAndAddress splitAddress(const QString& text);

// The reading pane: a To line when the headers hold one, From, Subject, Sent, a blank line and
// the body.
QString letterText(const StoredMessage& msg);
inline const QString UnreadableMessage =
    QStringLiteral("Error reading message from file.\n\nBest thing to do is delete this message.");

// Sorts rows ascending by a list column: 0 the number, 1 correspondent, 2 subject (each on its
// first 50 characters, without regard to case), 3 the date (as a date when it reads as one).
void sortRows(QList<MessageRow>& rows, int column);

// Bytes as the retrieval window shows them: kilobytes with one decimal and " k" (".5 k").
QString kilobytes(qint64 bytes);
// The whole part of done / total × 100 with "%"; "0" when nothing is expected.
QString percent(qint64 done, qint64 total);

// The column widths of the message list for a list width.
struct ColumnWidths {
    int from, subject, date;
};
ColumnWidths columnWidths(int listWidth);

} // namespace hv::mail
