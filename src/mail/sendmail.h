#pragma once

// The outgoing message: the text rules of the sending window, the MIME message made from a
// compose request, and the copy kept in the Sent folder.

#include "core/error.h"
#include "mail/sendrequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace hv::mail {

// Wraps text at 76 columns: a line ends at a CR LF, LF or CR among its first 76 characters,
// else after the last blank among columns 66 to 75, else after column 76.
QString WrapAt76(const QString& text);

// The compose window's attachment list ("path" "path" ...) as plain paths.
QStringList splitAttachmentList(const QString& list);

// How one attached file goes out.
struct PartKind {
    QByteArray type;    // "application"
    QByteArray subtype; // "octet-stream"
    bool inlineDisposition = false;
};
// The type from the extension (the path's text from its first "."): zip, txt, gif/bmp/jpg, and
// for anything else the file's type as the desktop knows it.
PartKind partKind(const QString& path);

// The letter (wrapped when asked) + two line breaks + the signature.
QString outgoingText(const SendRequest& request, const QString& signature);

// The addresses of a To or CC line: separated by "," or ";", blanks around them ignored.
QStringList addressesOf(const QString& line);

struct OutgoingMail {
    QString from;
    QString to; // as typed
    QString cc; // as typed, may be empty
    QString subject;
    QString text;
    QStringList files;
    QDateTime date;
};

// Writes the whole message (header, text, one part per file) into a file; attachments are read
// while it is written, never held whole. Fails when a listed file cannot be read.
Status writeOutgoingMail(const OutgoingMail& mail, const QString& path);

// The body kept in Sent: with files, the letter and a note naming them; otherwise the wrapped
// letter. Never the signature.
QString sentCopyBody(const SendRequest& request);

// Files a sent message in Sent under LastMessageSent + 1 and writes the counter.
Result<QString> StoreSentCopy(const QString& mailFile, const SendRequest& request,
                              const QDateTime& when);

// The article to post: Newsgroups, Subject, From, then the letter as typed. Non-ASCII text goes
// as UTF-8 (encoded words in the header).
QByteArray articleText(const QString& group, const QString& subject, const QString& from,
                       const QString& letter);

} // namespace hv::mail
