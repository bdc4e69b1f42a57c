#pragma once

// A received message taken apart: its header values as text, its body as plain text (the first
// text/plain part, or a rendering of its HTML when it has no plain text), and its named parts
// saved as files.

#include "core/error.h"

#include <QList>
#include <QString>

#include <functional>
#include <string>

namespace hv::mail {

struct SavedPart {
    QString name; // as the message names it (decoded), not yet made safe
    QString path; // the decoded bytes, in the working folder
};

struct ParsedMail {
    QString sender;
    QString subject;
    QString date;
    QString headers; // the header block as received
    QString body;
    QList<SavedPart> parts;
};

// Asked now and then during long work; true ends it with stoppedError().
using StopCheck = std::function<bool()>;
// The error of work ended by a StopCheck: nothing of it is kept.
inline constexpr int StoppedNumber = int(0x800704C7u);
Error stoppedError();

// Parses the message in rawPath; named parts go to new files in workFolder, which the caller
// removes. Parsing reads the file as a stream, so a large message is never held in memory.
// stopped is asked as the parse and the writing of the parts move through the file.
Result<ParsedMail> parseMessageFile(const QString& rawPath, const QString& workFolder,
                                    const StopCheck& stopped = {});
// The same for a message held in memory, for those small enough to hold.
Result<ParsedMail> parseMessage(const std::string& raw, const QString& workFolder);

// Header text with its encoded words decoded and folds unwrapped; 8-bit text is read as UTF-8
// when it is valid UTF-8, else as windows-1252.
QString decodeHeaderText(const QByteArray& raw);
// Plain text from HTML: tags dropped, block ends and <br> as line breaks, entities decoded.
QString htmlToText(const QString& html);

} // namespace hv::mail
