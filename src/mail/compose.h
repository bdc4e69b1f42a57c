#pragma once

// The compose window's rules that need no window: quoting, the checks before sending, the
// attachment list and its zip archive.

#include "core/error.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace hv::filter {
class Matcher;
}

namespace hv::mail {

// Every non-empty line of a text prefixed with " > " and ended with CR LF; empty lines dropped.
QString QuoteText(const QString& text);

// The text with every line ending in CR LF, as quoting expects; text boxes hold bare line feeds.
QString withCrLf(const QString& text);

// What an opener gives the compose window.
struct ComposeRequest {
    // 0 a mail link, 1 mail, 2 a forwarded article, 3 a post, 4 a reply to an article.
    int mode = 1;
    QString to;
    // The CC line, or the newsgroup to post to in modes 3 and 4.
    QString cc;
    QString subject;
    QString letter;
    bool wrapLetter = true;
    // Compose from the mail window offers no Quote, whatever window came before.
    bool quoteOff = false;
    // What Quote puts in: the author of the message or article being answered, and its text.
    QString quoteAuthor;
    QString quoteText;
};

// The letter after Quote.
QString quotedLetter(const QString& letter, const QString& author, const QString& text);

// The support address the Options menu puts into the To line.
inline const QString DefaultSupportAddress = QStringLiteral("support@brindell.example");
// The To line after "E-Mail Brindell": the address after the existing text and a comma.
QString appendAddress(const QString& toLine, const QString& address);

// Modes 3 and 4 post to a newsgroup; the others send mail only.
inline bool isNewsMode(int mode) {
    return mode >= 3;
}

// Why Send stops before anything is sent, if it does.
enum class SendRefusal { None, Unsuitable, NoAddress };

struct SendCheck {
    SendRefusal refusal = SendRefusal::None;
    QString subject; // "(no subject)" for an empty one
};

// The checks of Send in order: the filter (only when ratings are enforced on messages and there
// are blocked words), then the To line (or, in the news modes, To and Post To both empty).
SendCheck checkSend(int mode, const QString& to, const QString& cc, const QString& subject,
                    const QString& letter, bool enforceRatings, bool hasBlockedWords,
                    const filter::Matcher* matcher);

inline const QString UnsuitableMessage =
    QStringLiteral("Messages with unsuitable content cannot be sent.");
inline const QString NoAddressMessage = QStringLiteral("There is no 'To:' address.");
// The travel-log line of a refused letter.
QString unsuitableMailLine(const QString& to, const QDateTime& when);

// The attachment list: full paths, each in double quotes, one blank between them.
QString appendAttachment(const QString& list, const QString& path);
QStringList attachmentPaths(const QString& list);
// The zip question is asked unless the list is one file whose name ends in ".zip" (lower case).
bool asksToZip(const QString& list);
inline const QString ZipQuestion =
    QStringLiteral("Would you like to ZIP your file(s) before they are sent ?");
inline const QString ZipNamePrompt =
    QStringLiteral("You have mulitple files in this Zip file.\rWhat would you like it called?");
inline const QString DefaultZipName = QStringLiteral("mutifile.zip");

// The archive's file name: for one file its own name, else the name typed ("mutifile.zip" when
// empty); either way reduced to a safe base name, cut at its first "." and given ".zip".
QString zipFileName(const QStringList& paths, const QString& typedName);

// Writes the archive of the listed files into folder (made owner-only when missing), replacing
// an earlier archive of that name there; returns the new attachment list: the archive's path in
// double quotes.
Result<QString> zipAttachments(const QString& folder, const QString& list,
                               const QString& typedName);

// Save in Scrapbook: the letter kept in the stored-files file under the name typed (cut to 29
// characters from 30 on, made safe); returns the name used. NameTakenError when an item has
// that name already, so the window asks again.
Result<QString> saveLetterToScrapbook(const QString& userFilesFile, const QString& typedName,
                                      const QString& letter);
inline constexpr int NameTakenError = 30800;

} // namespace hv::mail
