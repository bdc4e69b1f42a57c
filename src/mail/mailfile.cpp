/*
 * Reads and writes the user's mail file: a root storage holding the storage Mail, whose
 * sub-storages are folders and whose streams hold counters, the signature and the retrieved ids.
 * Each message is one stream of seven values; writeMessage puts them in a single write, and
 * readMessage reads them back, with a fast path that parses the six leading values from one read
 * of the stream's start. MailFile opens both storages and offers folder, message and counter
 * operations on them. MessageFiler numbers messages the way addMessage does, but holds back the
 * counter and id writes until flush.
 */
#include "mail/mailfile.h"

#include "store/errors.h"
#include "store/layout.h"
#include "store/packedtext.h"

#include <QtEndian>

namespace hv::mail {

using namespace hv::store;

namespace {

constexpr std::uint32_t ElementMode = Mode::ReadWriteExclusive;
constexpr std::uint32_t ReadMode = Mode::ReadExclusive;

// After the plain id, moveMessage tries these prefixes in order when a name is already taken in
// the target folder.
const QString ZeroPrefix = QStringLiteral("0");
const QString LastPrefix = QStringLiteral("919191");

QString fromBytes(const QByteArray& b) {
    return QString::fromUtf8(b);
}

// The first values of a message from one read of its start; false when they do not all fit
// in the bytes read (a long header block), so the caller reads them one by one.
bool parseLeadingValues(const QByteArray& bytes, QString* const* fields, int count) {
    qsizetype at = 0;
    for (int i = 0; i < count; ++i) {
        if (bytes.size() - at < 4)
            return false;
        const quint32 len = qFromLittleEndian<quint32>(bytes.constData() + at);
        // The comparison is done in 64 bits, so a huge length read from the file cannot wrap and
        // let a value run past the bytes read.
        if (quint64(bytes.size() - at - 4) < len)
            return false;
        *fields[i] = QString::fromUtf8(bytes.constData() + at + 4, qsizetype(len));
        at += 4 + qsizetype(len);
    }
    return true;
}

// Header blocks longer than these 8192 bytes miss the fast path and are read value by value.
constexpr qint64 LeadingRead = 8192;

} // namespace

Status writeMessage(const Storage& folder, const QString& name, const StoredMessage& msg) {
    // An existing name is refused, never overwritten, so a new message cannot replace a stored one
    // under the same number.
    if (folder.exists(name))
        return makeError(Errc::FileAlreadyExists, name);
    auto stream = folder.createStream(name, Mode::CreateReadWrite);
    if (!stream)
        return stream.error();
    // The order matters: readMessage and parseLeadingValues take the first six back in exactly
    // this order, and the packed body comes last.
    const QByteArray values[] = {
        msg.correspondent.toUtf8(), msg.subject.toUtf8(),   msg.date.toUtf8(), msg.headers.toUtf8(),
        msg.direction.toUtf8(),     msg.readState.toUtf8(), PackText(msg.body)};
    // One write: the short values share a chunk, which is all a folder's listing reads.
    return stream->variantPutAll(0, QList<QByteArray>(std::begin(values), std::end(values)));
}

Result<StoredMessage> readMessage(const Storage& folder, const QString& name, bool withBody) {
    auto stream = folder.openStream(name, ReadMode);
    if (!stream)
        return stream.error();
    StoredMessage m;
    QString* fields[] = {&m.correspondent, &m.subject,   &m.date,
                         &m.headers,       &m.direction, &m.readState};
    // Listing a folder reads only these six values; one read of the start serves them.
    if (!withBody) {
        auto start = stream->get(0, LeadingRead);
        // When the start cannot be read or does not hold all six values, the code falls through to
        // reading them one by one with variantGet.
        if (start && parseLeadingValues(*start, fields, 6))
            return m;
    }
    for (QString* f : fields) {
        auto v = stream->variantGet();
        if (!v)
            return v.error();
        *f = fromBytes(*v);
    }
    // The body is read only when asked for, after the six values, and is unpacked; a failed unpack
    // fails the whole read.
    if (withBody) {
        auto packed = stream->variantGet();
        if (!packed)
            return packed.error();
        auto body = UnpackText(*packed);
        if (!body)
            return body.error();
        m.body = *body;
    }
    return m;
}

bool isSystemFolder(const QString& name) {
    // Case is ignored, so "received" or "TRASHCAN" count as system folders too.
    return name.compare(ReceivedFolder, Qt::CaseInsensitive) == 0 ||
           name.compare(SentFolder, Qt::CaseInsensitive) == 0 ||
           name.compare(TrashFolder, Qt::CaseInsensitive) == 0;
}

FolderRefusal checkNewFolderName(const QString& name) {
    if (name.isEmpty())
        return FolderRefusal::Empty;
    if (isSystemFolder(name))
        return FolderRefusal::System;
    // The file's own streams live in the same storage as the folders, so a folder with one of
    // their names, in any case, would clash with them.
    for (const QString& own : {LastMessageNumber, LastMessageSent, SignatureStream, RetrievedIds}) {
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return FolderRefusal::Reserved;
    }
    return FolderRefusal::None;
}

Result<MailFile> MailFile::open(const QString& path, std::uint32_t mode) {
    auto root = StorageFile::open(path, mode);
    if (!root)
        return root.error();
    // The root opens with the caller's mode, but Mail always opens read-write exclusive.
    auto mail = root->openStorage(str(Name::Mail), ElementMode);
    if (!mail)
        return mail.error();
    MailFile f;
    f.root_ = *root;
    f.mail_ = *mail;
    return f;
}

void MailFile::release() {
    mail_.release();
    root_.release();
}

Result<QStringList> MailFile::folders() const {
    auto entries = mail_.entries();
    if (!entries)
        return entries.error();
    // The system folders are placed here and skipped in the loop in any case of their names, so
    // Received and Sent always come first and Trashcan last, once each, whether or not they exist
    // as storages.
    QStringList out{ReceivedFolder, SentFolder};
    for (const Entry& e : *entries) {
        if (e.type == ElementType::Storage && !isSystemFolder(e.name))
            out << e.name;
    }
    out << TrashFolder;
    return out;
}

Result<QList<MessageRow>> MailFile::list(const QString& folder) const {
    auto storage = mail_.openStorage(folder, ReadMode);
    if (!storage)
        return storage.error();
    auto entries = storage->entries();
    if (!entries)
        return entries.error();
    // The first chunk of every message in one pass; a message whose leading values do not fit
    // in it (a long header block, or written value by value) is read on its own.
    auto heads = storage->readStreams(0);
    if (!heads)
        return heads.error();
    QList<MessageRow> rows;
    rows.reserve(heads->size());
    for (const StreamBytes& head : *heads) {
        StoredMessage msg;
        QString* fields[] = {&msg.correspondent, &msg.subject,   &msg.date,
                             &msg.headers,       &msg.direction, &msg.readState};
        // A head that failed to read or to parse is read on its own; if that also fails, the row
        // keeps its name but its values are empty.
        if (!head.ok || !parseLeadingValues(head.bytes, fields, 6)) {
            auto m = readMessage(*storage, head.name, false);
            // A damaged message still gets its row, so that it can be opened (and shown as
            // unreadable) or deleted.
            msg = m ? *m : StoredMessage{};
        }
        rows.append({head.name, msg.correspondent, msg.subject, msg.date, msg.readState});
    }
    return rows;
}

Result<StoredMessage> MailFile::message(const QString& folder, const QString& id) const {
    auto storage = mail_.openStorage(folder, ReadMode);
    if (!storage)
        return storage.error();
    return readMessage(*storage, id);
}

Result<QString> MailFile::moveMessage(const QString& from, const QString& id,
                                      const QString& to) const {
    auto source = mail_.openStorage(from, ElementMode);
    if (!source)
        return source.error();
    auto target = mail_.openStorage(to, ElementMode);
    if (!target)
        return target.error();
    // The error starts as "already exists", so it is what comes back when all three names are
    // taken. Example: id 12, with 12 and 012 taken in the target, arrives as 91919112.
    Error last = makeError(Errc::FileAlreadyExists, id);
    for (const QString& name : {id, ZeroPrefix + id, LastPrefix + id}) {
        if (target->exists(name))
            continue;
        // A failed move goes on to the next name and keeps only the last error.
        if (Status s = source->moveElementTo(id, name, *target); s)
            return name;
        else
            last = s.error();
    }
    return last;
}

Status MailFile::emptyTrash() const {
    // The storage created here is not used further; only its creation matters.
    auto fresh = mail_.createStorage(TrashFolder, Mode::CreateReadWrite | Mode::ShareExclusive);
    if (!fresh)
        return fresh.error();
    return {};
}

Result<QString> MailFile::createFolder(const QString& name) const {
    QString free = name;
    // Example: "Work", with "Work" and "Work(2)" taken, gives "Work(3)".
    for (int n = 2; mail_.exists(free); ++n)
        free = name + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
    auto made = mail_.createStorage(free, ElementMode);
    if (!made)
        return made.error();
    return free;
}

Status MailFile::deleteFolder(const QString& name) const {
    // System folders and names that do not exist are refused with InvalidParameter before anything
    // is destroyed.
    if (isSystemFolder(name) || !mail_.exists(name))
        return makeError(Errc::InvalidParameter, name);
    return mail_.destroyElement(name);
}

Result<QString> MailFile::addMessage(const QString& folder, const QString& counterName,
                                     const StoredMessage& msg) const {
    auto storage = mail_.openStorage(folder, ElementMode);
    if (!storage)
        return storage.error();
    // Example: a counter of 7 with streams 8 and 9 present gives 10.
    int number = counter(counterName) + 1;
    // A counter left behind the stored numbers must not make a new message replace one.
    while (storage->exists(QString::number(number)))
        ++number;
    const QString name = QString::number(number);
    // A failed write removes the half-made stream so that its number is free again. The counter is
    // written only after the message is stored, so if that write fails the message stays under an
    // unrecorded number, which the skip loop steps over next time.
    if (Status s = writeMessage(*storage, name, msg); !s) {
        (void)storage->destroyElement(name);
        return s.error();
    }
    if (Status s = setCounter(counterName, number); !s)
        return s.error();
    return name;
}

// Only the first line counts: " 12 " gives 12, while "-3", "0" or text that is not a number gives
// 0.
int MailFile::counter(const QString& name) const {
    auto lines = readLines(mail_, name);
    if (!lines || lines->isEmpty())
        return 0;
    bool ok = false;
    const int value = lines->first().trimmed().toInt(&ok);
    return ok && value > 0 ? value : 0;
}

Status MailFile::setCounter(const QString& name, int value) const {
    return writeLines(mail_, name, {QString::number(value)});
}

Result<QString> MailFile::signature() const {
    // A missing stream is an empty signature rather than an error; only the first line is
    // returned.
    if (!mail_.exists(SignatureStream))
        return QString();
    auto lines = readLines(mail_, SignatureStream);
    if (!lines)
        return lines.error();
    return lines->isEmpty() ? QString() : lines->first();
}

Status MailFile::setSignature(const QString& text) const {
    return writeLines(mail_, SignatureStream, {text});
}

QStringList MailFile::retrievedIds() const {
    if (!mail_.exists(RetrievedIds))
        return {};
    // A read error gives an empty list, just as a missing stream does.
    return readLines(mail_, RetrievedIds).valueOr({});
}

Status MailFile::setRetrievedIds(const QStringList& ids) const {
    return writeLines(mail_, RetrievedIds, ids);
}

Status MailFile::addRetrievedId(const QString& id) const {
    return addRetrievedIds({id});
}

// New ids are appended after the existing ones instead of the list being rewritten; the stream is
// created the first time it is needed.
Status MailFile::addRetrievedIds(const QStringList& ids) const {
    if (ids.isEmpty())
        return {};
    auto stream = mail_.exists(RetrievedIds)
                      ? mail_.openStream(RetrievedIds, ElementMode)
                      : mail_.createStream(RetrievedIds, Mode::CreateReadWrite);
    if (!stream)
        return stream.error();
    if (Status s = stream->seekToEnd(); !s)
        return s;
    return stream->putStrings(ids);
}

Result<MessageFiler> MessageFiler::start(const MailFile& file, const QString& folder,
                                         const QString& counter) {
    auto storage = file.mail().openStorage(folder, ElementMode);
    if (!storage)
        return storage.error();
    MessageFiler f;
    f.file_ = file;
    f.folder_ = *storage;
    f.counter_ = counter;
    // Numbering starts from the counter as stored when the filer starts; numbers used after that
    // live only in number_ until flush.
    f.number_ = file.counter(counter);
    return f;
}

Result<QString> MessageFiler::add(const StoredMessage& msg, const QString& retrievedId) {
    // number_ advances only after a successful write, so a failed add leaves the next add starting
    // from the same point.
    int number = number_ + 1;
    // A counter left behind the stored numbers must not make a new message replace one.
    while (folder_.exists(QString::number(number)))
        ++number;
    const QString name = QString::number(number);
    if (Status s = writeMessage(folder_, name, msg); !s) {
        (void)folder_.destroyElement(name);
        return s.error();
    }
    number_ = number;
    dirty_ = true;
    if (!retrievedId.isEmpty())
        ids_ << retrievedId;
    return name;
}

// The counter is written before the ids; if either write fails, dirty_ and the pending ids are
// kept, so a later flush writes both again.
Status MessageFiler::flush() {
    if (!dirty_)
        return {};
    if (Status s = file_.setCounter(counter_, number_); !s)
        return s;
    if (Status s = file_.addRetrievedIds(ids_); !s)
        return s;
    ids_.clear();
    dirty_ = false;
    return {};
}

} // namespace hv::mail
