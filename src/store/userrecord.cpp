/*
 * Maps a user record to its 27 or 28 text lines and back, and reads, writes or patches one record
 * in the Users storage of the system file. leadingFields gives the first 20 fields in line order
 * for both directions, and the seven day-hour lines follow them. ReadUserRecord decodes lines
 * through LineDecode before userRecordFromLines, and UpdateUserLine overwrites one encoded line in
 * place.
 */
#include "store/userrecord.h"

#include "store/layout.h"
#include "store/linecodec.h"

namespace hv::store {

namespace {

// The record's fields in line order, lines 1 to 20.
template <class Record> auto leadingFields(Record& r) {
    // Works on const and non-const records alike, giving pointers the caller reads from or assigns
    // to, so writing and parsing share one order.
    return std::array{&r.Number,           &r.Name,
                      &r.Password,         &r.StartingPage,
                      &r.UserType,         &r.EmailType,
                      &r.EmailAddress,     &r.EmailPassword,
                      &r.EmailServer,      &r.SystemRatingKeys,
                      &r.CustomRatingKeys, &r.EnforceRatings,
                      &r.ReservedFlag,     &r.DownloadsAllowed,
                      &r.PredefinedOnly,   &r.PredefinedSiteKeys,
                      &r.EmailSizeLimit,   &r.MonthlyAllowance,
                      &r.UsedMinutes,      &r.LastAccess};
}

} // namespace

QStringList userRecordLines(const UserRecord& record, bool withLastSaved) {
    QStringList lines;
    for (const QString* field : leadingFields(record))
        lines << *field;
    for (const QString& day : record.DayHours)
        lines << day;
    if (withLastSaved)
        lines << record.LastSaved;
    return lines;
}

Result<UserRecord> userRecordFromLines(const QStringList& lines) {
    if (lines.size() < UserLine::LoginLines)
        return Error{62, QStringLiteral("Input past end of file")};
    UserRecord record;
    int at = 0;
    for (QString* field : leadingFields(record))
        *field = lines[at++];
    // Only LastAccess is trimmed; every other field keeps its text exactly as read.
    record.LastAccess = record.LastAccess.trimmed();
    for (QString& day : record.DayHours)
        day = lines[at++];
    if (lines.size() > UserLine::LoginLines)
        record.LastSaved = lines[UserLine::LoginLines];
    return record;
}

Result<UserRecord> ReadUserRecord(const QString& systemFilePath, const QString& number) {
    auto root = StorageFile::open(systemFilePath, Mode::TransactedRead);
    if (!root)
        return root.error();
    auto users = root->openStorage(str(Name::Users), Mode::ReadExclusive);
    if (!users)
        return users.error();
    auto stream = users->openStream(number, Mode::ReadExclusive);
    if (!stream)
        return stream.error();
    QStringList lines;
    // Stops after 27 lines or at end of stream; a shorter record then fails in userRecordFromLines
    // with error 62.
    while (lines.size() < UserLine::LoginLines && !stream->eof()) {
        auto line = stream->getString();
        if (!line)
            return line.error();
        auto decoded = LineDecode(*line);
        if (!decoded)
            return decoded.error();
        lines << *decoded;
    }
    return userRecordFromLines(lines);
}

Status writeUserRecord(const Storage& users, const UserRecord& record, bool withLastSaved,
                       std::uint32_t mode) {
    return writeEncodedLines(users, record.Number, userRecordLines(record, withLastSaved), mode);
}

Status UpdateUserLine(const QString& systemFilePath, const QString& number, int line,
                      const QString& text) {
    if (line < 1 || line > UserLine::AllLines)
        return makeError(Errc::InvalidParameter, QString::number(line));
    auto root = StorageFile::open(systemFilePath, Mode::TransactedReadWrite);
    if (!root)
        return root.error();
    auto users = root->openStorage(str(Name::Users), Mode::ReadWriteExclusive);
    if (!users)
        return users.error();
    auto stream = users->openStream(number, Mode::ReadWriteExclusive);
    if (!stream)
        return stream.error();
    // Reads past the lines before the target so the stream position lands at its start, which is
    // saved before the old line is read.
    for (int i = 1; i < line; ++i) {
        auto skipped = stream->getString();
        if (!skipped)
            return skipped.error();
    }
    const std::int64_t at = stream->position();
    auto old = stream->getString();
    if (!old)
        return old.error();
    const QString encoded = LineEncode(text);
    // A longer or shorter line would overwrite the start of the next one.
    if (old->toUtf8().size() != encoded.toUtf8().size())
        return makeError(Errc::InvalidParameter,
                         QStringLiteral("line %1 changes length").arg(line));
    // Seeks back to the saved start so the new line is written over the old one.
    stream->seek(at);
    if (Status s = stream->putString(encoded); !s)
        return s;
    return root->commit(line == UserLine::UsedMinutes ? CommitOverwrite : CommitDefault);
}

} // namespace hv::store
