/*
 * Builds the suite's file paths under one program folder and reads and writes the small line
 * streams kept inside those files. Counters and the balloon flag are single-line streams: counters
 * go through LineCodec, while the Settings flag is plain text. Both parsers report malformed
 * content with one shared "Type mismatch" error. createUserMailFile lays out a fresh mail file in
 * one pass over the storage calls, stopping at the first failure.
 */
#include "store/layout.h"

#include "store/linecodec.h"

#include <QDir>

namespace hv::store {

namespace {
// Error 13 is returned by readCounter and readBalloonsOn whenever a stream exists but its first
// line is missing or is not a number.
const Error TypeMismatch{13, QStringLiteral("Type mismatch")};
}

Layout::Layout(QString programFolder) : folder_(std::move(programFolder)) {}

// Every instance path is the bare file name joined onto the program folder, so the static
// *FileName helpers and these getters always agree.
QString Layout::file(const QString& name) const {
    return QDir(folder_).filePath(name);
}

QString Layout::systemFileName() {
    return QStringLiteral("brindell.bdl");
}
QString Layout::userFileName(const QString& n) {
    return n + QStringLiteral(".bdl");
}
QString Layout::userMailFileName(const QString& n) {
    return n + QStringLiteral("M.bdl");
}
QString Layout::userFilesFileName(const QString& n) {
    return n + QStringLiteral("F.bdl");
}
QString Layout::userDictionaryFileName(const QString& n) {
    return n + QStringLiteral(".vtc");
}

QString Layout::systemFile() const {
    return file(systemFileName());
}
QString Layout::userFile(const QString& n) const {
    return file(userFileName(n));
}
QString Layout::userMailFile(const QString& n) const {
    return file(userMailFileName(n));
}
QString Layout::userFilesFile(const QString& n) const {
    return file(userFilesFileName(n));
}
QString Layout::userDictionaryFile(const QString& n) const {
    return file(userDictionaryFileName(n));
}
QString Layout::tmpFolder() const {
    return file(QStringLiteral("tmp"));
}
QString Layout::userTmpFolder(const QString& n) const {
    return QDir(tmpFolder()).filePath(n);
}
QString Layout::instanceLock() const {
    return file(QStringLiteral("Halvoran.instance"));
}
QString Layout::userSessionLock(const QString& n) const {
    return file(n + QStringLiteral(".bdl-session"));
}
QString Layout::machineRegistryFile() const {
    return file(QStringLiteral("registry.ini"));
}
QString lockCompanion(const QString& file) {
    return file + QStringLiteral("-lock");
}
QString Layout::helpFile() const {
    return file(QStringLiteral("halvoran.hlp"));
}
QString Layout::adminHelpFile() const {
    return file(QStringLiteral("admnhelp.hlp"));
}
QString Layout::wizardHelpFile() const {
    return file(QStringLiteral("hsetupw.hlp"));
}

// cleanPath removes doubled or trailing slashes and "." or ".." parts. For example, folder
// "/opt/hv" with parts ("Helpers", "Acrobat") gives "/opt/hv/Helpers/Acrobat", and empty parts
// give "/opt/hv".
QString Layout::under(const QStringList& parts) const {
    return QDir::cleanPath(folder_ + QLatin1Char('/') + parts.join(QLatin1Char('/')));
}

Result<QStringList> readLines(const Storage& storage, const QString& name) {
    // The stream is opened read-exclusive and held only for this call, so the lines come from one
    // open of the stream.
    auto stream = storage.openStream(name, Mode::ReadExclusive);
    if (!stream)
        return stream.error();
    return stream->getStrings();
}

Result<QStringList> readEncodedLines(const Storage& storage, const QString& name) {
    auto lines = readLines(storage, name);
    if (!lines)
        return lines.error();
    // Lines are decoded in place. The first line that fails to decode fails the whole read, and
    // none of the decoded lines are returned.
    for (QString& line : *lines) {
        auto decoded = LineDecode(line);
        if (!decoded)
            return decoded.error();
        line = *decoded;
    }
    return lines;
}

Status writeLines(const Storage& storage, const QString& name, const QStringList& lines,
                  std::uint32_t mode) {
    auto stream = storage.createStream(name, mode);
    if (!stream)
        return stream.error();
    return stream->putStrings(lines);
}

Status writeEncodedLines(const Storage& storage, const QString& name, const QStringList& lines,
                         std::uint32_t mode) {
    QStringList encoded;
    encoded.reserve(lines.size());
    for (const QString& line : lines)
        encoded << LineEncode(line);
    return writeLines(storage, name, encoded, mode);
}

Result<int> readCounter(const Storage& storage, const QString& name) {
    auto lines = readEncodedLines(storage, name);
    if (!lines)
        return lines.error();
    // An empty stream is an error here, not zero. Only the first line counts, trimmed, so " 42"
    // reads as 42 and "4x" fails.
    if (lines->isEmpty())
        return TypeMismatch;
    bool ok = false;
    const int value = lines->first().trimmed().toInt(&ok);
    if (!ok)
        return TypeMismatch;
    return value;
}

Status writeCounter(const Storage& storage, const QString& name, int value) {
    return writeEncodedLines(storage, name, {QString::number(value)});
}

// The Settings stream is read as plain lines, not through LineDecode.
Result<bool> readBalloonsOn(const Storage& userRoot) {
    auto lines = readLines(userRoot, str(Name::Settings));
    if (!lines)
        return lines.error();
    bool ok = false;
    // On an empty stream, ok stays false, so an empty Settings stream fails with TypeMismatch
    // rather than reading as off. Any nonzero short counts as on: "-1" gives true and "0" gives
    // false.
    const int value = lines->isEmpty() ? 0 : lines->first().trimmed().toShort(&ok);
    if (!ok)
        return TypeMismatch;
    return value != 0;
}

Status writeBalloonsOn(const Storage& userRoot, bool on, std::uint32_t mode) {
    // The flag is written plain, to match readBalloonsOn, which does not decode it.
    return writeLines(userRoot, str(Name::Settings),
                      {on ? QStringLiteral("-1") : QStringLiteral("0")}, mode);
}

Status createUserMailFile(const QString& path) {
    // The file at path is created with CreateWrite, so an existing file there is replaced.
    auto root = StorageFile::create(path, Mode::CreateWrite);
    if (!root)
        return root.error();
    auto mail = root->createStorage(str(Name::Mail), Mode::CreateWrite);
    if (!mail)
        return mail.error();
    // Counters hold "0", not nothing: a counter that cannot be read would stop the mail client.
    for (const char16_t* counter : {Name::LastMessageNumber, Name::LastMessageSent}) {
        if (Status s = writeLines(*mail, str(counter), {QStringLiteral("0")}, Mode::CreateWrite);
            !s)
            return s;
    }
    // The three folders are made after the counters. A failure at any step returns that step's
    // error at once, and the later elements are not made.
    for (const char16_t* folder : {Name::Received, Name::Sent, Name::Trashcan}) {
        if (auto made = mail->createStorage(str(folder), Mode::CreateWrite); !made)
            return made.error();
    }
    return {};
}

} // namespace hv::store
