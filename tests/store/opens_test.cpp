// What opens check before they open: the kind of file, the access the mode needs, the space to
// write, and which path failed.
#include "fullvfs.h"
#include "store/storage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace hv::store;

namespace {

// Lists regular, system and hidden files of the folder by name, leaving subfolders out, so tests
// can compare which files exist before and after an operation.
QStringList filesIn(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

// Makes a compound file with one stream Lines holding the single string kept. ASSERT in a void
// helper returns only from the helper, so the calling test records the failure but goes on.
void makeFile(const QString& path) {
    auto root = StorageFile::create(path, Mode::CreateReadWrite);
    ASSERT_TRUE(root.ok());
    ASSERT_TRUE(root->createStream(QStringLiteral("Lines"), Mode::CreateReadWrite)
                    ->putString(QStringLiteral("kept"))
                    .ok());
}

// Tries a named pipe, a folder and a device node with four open modes, then with create, the
// storage-file check and compaction. Every attempt must fail, and each failed open's error text
// must contain the path.
TEST(StorageOpens, WhatIsNotAFileIsRefusedAtOnce) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.bdl"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.bdl"));
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString& path : {fifo, folder, QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(path.toStdString());
        for (std::uint32_t mode : {Mode::ReadExclusive, Mode::TransactedRead,
                                   Mode::TransactedReadWrite, Mode::TransactedConvert}) {
            auto root = StorageFile::open(path, mode);
            ASSERT_FALSE(root.ok());
            EXPECT_TRUE(root.error().text.contains(path));
        }
        EXPECT_FALSE(StorageFile::create(path, Mode::CreateReadWrite).ok());
        EXPECT_FALSE(StorageFile::isStorageFile(path));
        EXPECT_FALSE(StorageFile::compact(path).ok());
    }
}

TEST(StorageOpens, NoCompanionFileAndErrorsNameThePathThatFailed) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bdl"));
    makeFile(path);
    {
        auto a = StorageFile::open(path, Mode::TransactedReadWrite);
        auto b = StorageFile::open(path, Mode::TransactedRead);
        ASSERT_TRUE(a.ok() && b.ok());
        // Two transacted roots hold the same file here, and no file name in the folder may end in
        // -lock.
        for (const QString& name : filesIn(dir))
            EXPECT_FALSE(name.endsWith(QStringLiteral("-lock"))) << name.toStdString();
        // While both roots are open, an exclusive open is refused as a share violation.
        auto exclusive = StorageFile::open(path, Mode::ReadWriteExclusive);
        ASSERT_FALSE(exclusive.ok());
        EXPECT_TRUE(is(exclusive.error(), Errc::ShareViolation));
    }
    EXPECT_TRUE(StorageFile::open(path, Mode::ReadExclusive).ok()) << "free again once released";

    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain text");
    f.close();
    // before is taken after notes.txt exists, so the comparison checks only what the failed open
    // might add.
    const QStringList before = filesIn(dir);
    EXPECT_TRUE(is(StorageFile::open(text, Mode::TransactedRead).error(), Errc::InvalidHeader));
    EXPECT_EQ(filesIn(dir), before) << "nothing left beside a file that is not ours";

    const QString missingFolder = dir.filePath(QStringLiteral("gone"));
    auto inMissing =
        StorageFile::open(missingFolder + QStringLiteral("/a.bdl"), Mode::TransactedRead);
    // For a path inside a missing folder, the error is PathNotFound and names that folder; for a
    // missing file, it is FileNotFound and names the file.
    EXPECT_TRUE(is(inMissing.error(), Errc::PathNotFound));
    EXPECT_TRUE(inMissing.error().text.contains(missingFolder));
    auto missing =
        StorageFile::open(dir.filePath(QStringLiteral("none.bdl")), Mode::TransactedRead);
    EXPECT_TRUE(is(missing.error(), Errc::FileNotFound));
    EXPECT_TRUE(missing.error().text.contains(QStringLiteral("none.bdl")));
}

// Permissions are checked by another process, as nobody when the tests run as root (root may
// write anything).
QString probe(const QString& mode, const QString& path) {
    // Runs the child's probe command for at most 20 s. A timeout or a non-zero exit gives text
    // starting with neither 0 nor the denied number, so the checks on it fail.
    QProcess child;
    child.start(QStringLiteral(CHILD_PATH), {QStringLiteral("probe"), mode, path});
    if (!child.waitForFinished(20000) || child.exitCode() != 0)
        return QStringLiteral("probe failed %1").arg(child.exitCode());
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

TEST(StorageOpens, AccessIsCheckedWhenTheFileIsOpened) {
    QTemporaryDir dir;
    // The folder is made writable by everyone so that the child, which may run as nobody, can
    // reach the file in it; the file itself then becomes read-only.
    ASSERT_TRUE(QFile::setPermissions(
        dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::WriteOther));
    const QString path = dir.filePath(QStringLiteral("a.bdl"));
    makeFile(path);
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(path, readOnly));
    // The child prints 0 on success and otherwise the error's display text, which these checks
    // expect to start with this AccessDenied number.
    const QString denied = QString::number(int(Errc::AccessDenied));
    const QString readWrite = QString::number(Mode::ReadWriteExclusive);
    const QString transactedWrite = QString::number(Mode::TransactedReadWrite);

    EXPECT_EQ(probe(QString::number(Mode::ReadExclusive), path), QStringLiteral("0"));
    EXPECT_TRUE(probe(readWrite, path).startsWith(denied)) << probe(readWrite, path).toStdString();
    EXPECT_TRUE(probe(transactedWrite, path).startsWith(denied));
    // Even create, which would replace the file, is refused with AccessDenied.
    EXPECT_TRUE(probe(QStringLiteral("create"), path).startsWith(denied));
    EXPECT_TRUE(StorageFile::isStorageFile(path)) << "a refused create leaves the file";

    // A folder that may only be read: reading works, writing is refused naming the folder.
    const QString sub = dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString inside = sub + QStringLiteral("/b.bdl");
    makeFile(inside);
    // The file is compacted while the folder is still writable. Afterwards the file gets its write
    // bits, but the folder loses them.
    ASSERT_TRUE(StorageFile::compact(inside).ok());
    ASSERT_TRUE(QFile::setPermissions(inside, readOnly | QFileDevice::WriteOwner |
                                                  QFileDevice::WriteOther));
    ASSERT_TRUE(
        QFile::setPermissions(sub, readOnly | QFileDevice::ExeOwner | QFileDevice::ExeOther));
    EXPECT_EQ(probe(QString::number(Mode::ReadExclusive), inside), QStringLiteral("0"));
    EXPECT_EQ(probe(QString::number(Mode::TransactedRead), inside), QStringLiteral("0"));
    const QString refused = probe(readWrite, inside);
    // The refusal to open read-write must carry the read-only folder's path as well as the denied
    // code.
    EXPECT_TRUE(refused.startsWith(denied) && refused.contains(sub)) << refused.toStdString();
    // Gives the owner full rights on the folder again so that QTemporaryDir can delete it and the
    // file inside.
    QFile::setPermissions(sub,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(StorageOpens, AFullDiskIsReportedAsFullAndLeavesNothing) {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("a.bdl"));
    makeFile(existing);
    const QString fresh = dir.filePath(QStringLiteral("new.bdl"));
    {
        // While full lives, every SQLite write in this process fails with SQLITE_FULL.
        FullDisk full;
        auto made = StorageFile::create(fresh, Mode::CreateReadWrite);
        ASSERT_FALSE(made.ok());
        EXPECT_TRUE(is(made.error(), Errc::MediumFull)) << made.error().display().toStdString();
        // The failed create must report MediumFull and leave only a.bdl in the folder, with no
        // new.bdl.
        EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("a.bdl")});

        auto root = StorageFile::open(existing, Mode::TransactedReadWrite);
        ASSERT_TRUE(root.ok());
        auto lines = root->openStream(QStringLiteral("Lines"), Mode::ReadWriteExclusive);
        ASSERT_TRUE(lines->seekToEnd().ok());
        ASSERT_TRUE(lines->putString(QStringLiteral("lost")).ok()); // private until commit
        // The appended line reaches the disk only at commit, so the commit is the call that must
        // report MediumFull.
        hv::Status committed = root->commit(CommitDefault);
        ASSERT_FALSE(committed.ok());
        EXPECT_TRUE(is(committed.error(), Errc::MediumFull))
            << committed.error().display().toStdString();
    }
    // Once FullDisk is gone, the file still reads exactly as makeFile left it: the line kept and
    // nothing after it.
    auto root = StorageFile::open(existing, Mode::TransactedRead);
    auto lines = root->openStream(QStringLiteral("Lines"), Mode::ReadExclusive);
    EXPECT_EQ(lines->getString().valueOr({}), QStringLiteral("kept"));
    EXPECT_TRUE(lines->eof());
}

} // namespace
