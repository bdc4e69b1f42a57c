/*
 * Implements the compose window's rules that need no window: quoting a letter line by line with "
 * > " and CR LF, making line ends uniform, and running the checks Send makes in order. Attachments
 * are kept as one string of double-quoted paths. zipAttachments can pack them into one archive,
 * named by zipFileName, in the user's folder. A letter can be stored in the Scrapbook file under a
 * name that is not already taken.
 */
#include "mail/compose.h"

#include "filter/matcher.h"
#include "scrapbook/storedfiles.h"
#include "scrapbook/ziparchive.h"
#include "store/storage.h"
#include "store/usage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace hv::mail {

namespace {

const QString Prefix = QStringLiteral(" > ");
const QString CrLf = QStringLiteral("\r\n");
const QString QuoteBlankQuote = QStringLiteral("\" \"");

// Blanks only, as the letter's own lines may end in a carriage return.
QString trimBlanks(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from] == QLatin1Char(' '))
        ++from;
    while (to > from && text[to - 1] == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

} // namespace

// Works through the text one line end at a time. For "ab\r\ncd" the first newline is at 4 and the
// CR at 3, so k is 2. The line is "ab", rest becomes "cd", and the result is " > ab\r\n > cd\r\n".
QString QuoteText(const QString& text) {
    // Positions count from 1 and 0 means "none", which keeps the line-splitting rule readable.
    auto pos = [](const QString& t, QChar ch, qsizetype from = 0) {
        return t.indexOf(ch, from) + 1;
    };
    QString rest = text;
    QString out;
    while (const qsizetype p = pos(rest, QLatin1Char('\n'))) {
        const qsizetype c = pos(rest, QLatin1Char('\r'));
        // q minus p is 1 only when a second newline directly follows the first, as in "\n\n".
        const qsizetype q = pos(rest, QLatin1Char('\n'), p);
        QString line;
        qsizetype next = 0;
        // When a CR is present and this is not "\n\n", k is 2 if the CR sits just before the
        // newline, so both characters are skipped. Otherwise only the newline's own position
        // counts.
        if (q - p != 1 && c != 0) {
            const qsizetype k = c == p - 1 ? 2 : 1;
            line = rest.left(p - k);
            next = p + k - 1;
            // A newline at position 1 gives next 1, and mid(0) would leave rest unchanged. Moving
            // next to 2 steps past the newline so the loop advances.
            if (next == 1)
                next = 2;
        } else {
            line = p == 1 ? rest.left(1) : rest.left(p - 1);
            next = p == 1 ? 2 : p;
        }
        rest = rest.mid(next - 1);
        if (line.isEmpty())
            continue;
        // A line that still carries its own CR or LF gets no second line end.
        if (line.endsWith(QLatin1Char('\r')) || line.endsWith(QLatin1Char('\n')))
            out += Prefix + line;
        else
            out += Prefix + line + CrLf;
    }
    // Text after the last newline is quoted only when it holds more than blanks.
    if (!trimBlanks(rest).isEmpty())
        out += Prefix + rest + CrLf;
    return out;
}

QString withCrLf(const QString& text) {
    QString t = text;
    // Turning CR LF into LF first keeps existing pairs from becoming "\r\r\n", so "a\r\nb\nc"
    // becomes "a\r\nb\r\nc".
    t.replace(CrLf, QStringLiteral("\n"));
    t.replace(QLatin1Char('\n'), CrLf);
    return t;
}

QString quotedLetter(const QString& letter, const QString& author, const QString& text) {
    // The existing letter comes first, then the author's line, a blank line and the quoted text.
    return CrLf + letter + author + QStringLiteral(" wrote:") + CrLf + CrLf + QuoteText(text);
}

QString appendAddress(const QString& toLine, const QString& address) {
    return toLine.isEmpty() ? address : toLine + QLatin1Char(',') + address;
}

SendCheck checkSend(int mode, const QString& to, const QString& cc, const QString& subject,
                    const QString& letter, bool enforceRatings, bool hasBlockedWords,
                    const filter::Matcher* matcher) {
    SendCheck check;
    // The filter runs before the address check, so an unsuitable letter is refused as such even
    // with an empty To line. A null matcher skips the filter.
    if (enforceRatings && hasBlockedWords && matcher &&
        (matcher->ContainsBlockedWord(subject) || matcher->ContainsBlockedWord(letter))) {
        check.refusal = SendRefusal::Unsuitable;
        return check;
    }
    // In the news modes cc carries the newsgroup, so only both fields empty refuse the letter. The
    // mail modes need To.
    if (to.isEmpty() && (!isNewsMode(mode) || cc.isEmpty())) {
        check.refusal = SendRefusal::NoAddress;
        return check;
    }
    check.subject = subject.isEmpty() ? QStringLiteral("(no subject)") : subject;
    return check;
}

QString unsuitableMailLine(const QString& to, const QDateTime& when) {
    return QStringLiteral("Email: Unsuitable material was attempted to be sent to ") + to +
           QStringLiteral(" on ") + store::TravelLine::dateTime(when);
}

QString appendAttachment(const QString& list, const QString& path) {
    const QString quoted = QLatin1Char('"') + path + QLatin1Char('"');
    return list.isEmpty() ? quoted : list + QLatin1Char(' ') + quoted;
}

QStringList attachmentPaths(const QString& list) {
    if (list.size() < 2)
        return {};
    // Drops the outer quotes and splits on the quote-blank-quote between entries, so "\"a b\"
    // \"c\"" gives "a b" and "c". A list shorter than two characters gives no paths.
    return list.mid(1, list.size() - 2).split(QuoteBlankQuote);
}

bool asksToZip(const QString& list) {
    if (list.isEmpty())
        return false;
    // Two or more entries always contain quote-blank-quote. A single entry asks unless it already
    // ends in ".zip".
    return list.contains(QuoteBlankQuote) || !list.endsWith(QStringLiteral(".zip\""));
}

QString zipFileName(const QStringList& paths, const QString& typedName) {
    QString name;
    if (paths.size() == 1)
        name = QFileInfo(paths.first()).fileName();
    else
        name = typedName.isEmpty() ? DefaultZipName : typedName;
    // The name may have been typed: it must stay a plain name inside the user's folder.
    name = scrapbook::safeItemName(name, DefaultZipName);
    // Only a dot after the first character cuts the name, so "report.final.doc" becomes
    // "report.zip". A name that starts with a dot keeps its whole text.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name + QStringLiteral(".zip");
}

Result<QString> zipAttachments(const QString& folder, const QString& list,
                               const QString& typedName) {
    const QStringList paths = attachmentPaths(list);
    if (!QDir(folder).exists()) {
        // The parent folders are made with default permissions, and the folder itself with mode
        // 0700, as reduced by the process umask.
        QDir().mkpath(QFileInfo(folder).path());
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    }
    const QString archive = QDir(folder).filePath(zipFileName(paths, typedName));
    // An archive of the same name from an earlier letter is replaced; the folder is the user's.
    QFile::remove(archive);
    if (Status made = scrapbook::createZip(archive, paths); !made)
        return made.error();
    // The result has the quoted form appendAttachment produces, so attachmentPaths reads it back
    // as one path.
    return QLatin1Char('"') + archive + QLatin1Char('"');
}

Result<QString> saveLetterToScrapbook(const QString& userFilesFile, const QString& typedName,
                                      const QString& letter) {
    // Names of 30 characters or more keep their first 29.
    QString name = typedName.size() >= 30 ? typedName.left(29) : typedName;
    name = scrapbook::safeItemName(name, QStringLiteral("Message.txt"));
    {
        // The braces end root's scope before StoreTextItem works on the same file.
        auto root = store::StorageFile::open(userFilesFile, store::Mode::ReadExclusive);
        if (!root)
            return root.error();
        if (root->exists(name))
            return Error{NameTakenError, QStringLiteral("A file with that name already exsits.")};
    }
    return scrapbook::StoreTextItem(userFilesFile, name, letter);
}

} // namespace hv::mail
