#pragma once

// Archives built by the tests themselves, member by member, with libzip.

#include <QByteArray>
#include <QList>
#include <QString>

struct TestMember {
    TestMember(QString name, QByteArray data, bool link = false, QString password = {},
               bool store = false)
        : name(std::move(name)), data(std::move(data)), link(link), password(std::move(password)),
          store(store) {}

    QString name;
    QByteArray data;
    bool link = false;  // a Unix symbolic link whose target is data
    QString password;   // encrypted with it when not empty
    bool store = false; // stored, not deflated
};

// Writes the archive; false when libzip refuses.
bool writeZip(const QString& path, const QList<TestMember>& members);

// A valid archive without members (libzip will not write one).
bool writeEmptyZip(const QString& path);

// Overwrites bytes of a file at an offset counted from its end (negative) or start.
bool patchFile(const QString& path, qint64 offset, const QByteArray& bytes);

// A zip64 archive of one stored member: every size and offset is in the zip64 fields and the
// end records are the zip64 ones.
bool writeZip64(const QString& path, const QString& name, const QByteArray& data);
