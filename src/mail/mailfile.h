#pragma once

// The user's mail file (nM.bdl): the storage Mail with its counters, the signature, the
// system folders Received, Sent and Trashcan and the user's own folders, one stream per message.
// Retrieval, sending and the mail window all read and write messages through this file.

#include "core/error.h"
#include "store/storage.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace hv::mail {

inline const QString ReceivedFolder = QStringLiteral("Received");
inline const QString SentFolder = QStringLiteral("Sent");
inline const QString TrashFolder = QStringLiteral("Trashcan");
inline const QString LastMessageNumber = QStringLiteral("LastMessageNumber");
inline const QString LastMessageSent = QStringLiteral("LastMessageSent");
inline const QString SignatureStream = QStringLiteral("Signature");
// The server's names (UIDL) of messages stored but not yet known to be gone from the server, so
// that a retrieval cut off between storing and the server's deletion files nothing twice.
inline const QString RetrievedIds = QStringLiteral("RetrievedIds");

inline const QString DirectionReceived = QStringLiteral("1");
inline const QString DirectionSent = QStringLiteral("2");
inline const QString Unread = QStringLiteral("1");
inline const QString Read = QStringLiteral("2");

// A stored message: seven values, in this order, one after the other in its stream.
struct StoredMessage {
    QString correspondent; // sender of a received message, the To line of a sent one
    QString subject;
    QString date;
    QString headers;
    QString direction = DirectionReceived;
    QString readState = Unread;
    QString body; // stored packed
};

// One row of the message list.
struct MessageRow {
    QString id; // the stream's name
    QString correspondent;
    QString subject;
    QString date;
    QString readState;
};

// Writes a message into a new stream of the folder; fails when the name is taken.
Status writeMessage(const store::Storage& folder, const QString& name, const StoredMessage& msg);
// Reads a message; without the body only the first six values are read.
Result<StoredMessage> readMessage(const store::Storage& folder, const QString& name,
                                  bool withBody = true);

enum class FolderRefusal {
    None,
    Empty,    // nothing to do
    System,   // Received, Sent, Trashcan
    Reserved, // one of the file's own streams
};
// Whether a name may become a new folder (the storage judges the characters itself).
FolderRefusal checkNewFolderName(const QString& name);
bool isSystemFolder(const QString& name);

class MailFile {
public:
    MailFile() = default;

    // Opens nM.bdl and its storage Mail; exclusive unless a mode says otherwise.
    static Result<MailFile> open(const QString& path,
                                 std::uint32_t mode = store::Mode::ReadWriteExclusive);

    bool isOpen() const { return mail_.isValid(); }
    const store::Storage& mail() const { return mail_; }
    const store::Storage& root() const { return root_; }
    void release();
    // Makes the changes of a transacted open permanent; nothing to do on a direct one.
    Status commit() const { return root_.commit(); }

    // Received, Sent, the user's folders in the storage's order, Trashcan.
    Result<QStringList> folders() const;
    Result<QList<MessageRow>> list(const QString& folder) const;
    Result<StoredMessage> message(const QString& folder, const QString& id) const;

    // Moves a message, renaming it "0" + id, then "919191" + id when the name is taken in the
    // target; returns the name it has there. On failure the message stays where it was.
    Result<QString> moveMessage(const QString& from, const QString& id, const QString& to) const;
    // Replaces the Trashcan with an empty one.
    Status emptyTrash() const;
    // Makes a user folder; a name already taken by a user folder gets the next free name
    // ("name(2)", ...). Returns the name made.
    Result<QString> createFolder(const QString& name) const;
    Status deleteFolder(const QString& name) const;

    // Stores a message in a folder under the counter's next number, skipping numbers that are
    // taken, and writes the counter; returns the stream's name.
    Result<QString> addMessage(const QString& folder, const QString& counter,
                               const StoredMessage& msg) const;

    // Counters: decimal text; a missing, empty or unreadable counter counts as 0.
    int counter(const QString& name) const;
    Status setCounter(const QString& name, int value) const;
    Result<QString> signature() const;
    Status setSignature(const QString& text) const;

    QStringList retrievedIds() const;
    Status setRetrievedIds(const QStringList& ids) const;
    Status addRetrievedId(const QString& id) const;
    Status addRetrievedIds(const QStringList& ids) const;

private:
    store::Storage root_;
    store::Storage mail_;
};

// Files a run of messages into one folder as addMessage does each, numbered from the counter,
// but writes the counter and the server's ids of the messages once per flush: a retrieval
// flushes just before each commit, so every message costs one write of its own.
class MessageFiler {
public:
    static Result<MessageFiler> start(const MailFile& file, const QString& folder,
                                      const QString& counter);
    // Returns the message's name; retrievedId (when not empty) is kept until the next flush.
    Result<QString> add(const StoredMessage& msg, const QString& retrievedId);
    Status flush();

private:
    MailFile file_;
    store::Storage folder_;
    QString counter_;
    int number_ = 0;
    bool dirty_ = false;
    QStringList ids_;
};

} // namespace hv::mail
