/*
 * Lists, extracts and creates zip archives with libzip, writing only into a chosen folder. listZip
 * reads the central directory alone. extractZip and extractMemberForView open with consistency
 * checks and turn each member into a ZipMember through memberAt. They refuse links, encrypted
 * members and names that safeMemberPath rejects, and check the expanded size against free space
 * before writing anything. writeMember puts each member into a temporary file in its folder and
 * renames it over the target only when its byte count matches the listed size. createZip adds
 * files under their base names to a new archive and removes it when closing fails.
 */
#include "scrapbook/ziparchive.h"

#include "scrapbook/storedfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStorageInfo>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

namespace hv::scrapbook {

namespace {

// GiB and ExpansionRatio only act together in expansionTooLarge; Piece is the size of the read
// buffer used for each extracted member.
constexpr qint64 GiB = qint64(1) << 30;
constexpr qint64 ExpansionRatio = 100;
constexpr size_t Piece = size_t(1) << 20;

// zip_discard closes without writing anything. createZip releases the pointer after a successful
// zip_close, so this never runs on a freed handle.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// writeMember releases the handle to call zip_fclose itself and read its result.
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, FileCloser>;

Error cannotOpen(const QString& detail) {
    return Error{ZipErrc::CannotOpen, detail};
}

// Extraction also compares every member's local header with the directory (a forged archive
// can disagree with itself); listing reads the directory alone, which stays fast for archives
// of many members.
enum class Check { DirectoryOnly, Consistency };

// ZIP_RDONLY leaves the archive unchanged. The libzip error code is turned into its text for the
// CannotOpen error.
Result<ZipPtr> openZip(const QString& path, Check check) {
    int code = 0;
    const int flags = ZIP_RDONLY | (check == Check::Consistency ? ZIP_CHECKCONS : 0);
    zip_t* z = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (!z) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return cannotOpen(text);
    }
    return ZipPtr(z);
}

// A failed zip_stat_index leaves a default member with an empty name; each field is set only when
// libzip marks it valid.
ZipMember memberAt(zip_t* z, zip_uint64_t index) {
    ZipMember m;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, index, 0, &st) != 0)
        return m;
    if (st.valid & ZIP_STAT_NAME)
        m.name = QString::fromUtf8(st.name);
    if (st.valid & ZIP_STAT_SIZE)
        m.size = qint64(st.size);
    if (st.valid & ZIP_STAT_COMP_SIZE)
        m.compressedSize = qint64(st.comp_size);
    if (st.valid & ZIP_STAT_MTIME)
        m.modified = QDateTime::fromSecsSinceEpoch(st.mtime, Qt::UTC);
    if (st.valid & ZIP_STAT_ENCRYPTION_METHOD)
        m.encrypted = st.encryption_method != ZIP_EM_NONE;
    // Only archives made on Unix carry a file mode in the upper 16 bits of the external
    // attributes, where S_IFLNK marks a symlink; members from other systems never count as links.
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX)
        m.link = ((attributes >> 16) & S_IFMT) == S_IFLNK;
    // A directory is recognised only by its name ending in a slash or backslash.
    m.directory = m.name.endsWith(QLatin1Char('/')) || m.name.endsWith(QLatin1Char('\\'));
    return m;
}

// Control characters, which safeMemberPath refuses anywhere in a path part.
bool badCharacter(QChar c) {
    return c.unicode() < 32 || c.unicode() == 127;
}

// Kept means the target already existed and overwrite was off; reason carries meaning only for
// Refused.
enum class Outcome { Written, Kept, Refused };
struct MemberResult {
    Outcome outcome = Outcome::Written;
    Refusal reason = Refusal::Damaged;
};

MemberResult refused(Refusal reason) {
    return {Outcome::Refused, reason};
}

// Makes the folders of parts below root, refusing to pass through a link (it could lead
// anywhere) or a file.
std::optional<Refusal> makeFolders(const QString& root, const QStringList& parts) {
    // lstat, not stat, so a link part is seen as the link itself and not as what it points to.
    // Missing parts are created with 0755, and EEXIST covers a folder made meanwhile.
    QString path = root;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(path);
        struct stat st;
        if (::lstat(native.constData(), &st) == 0) {
            if (S_ISLNK(st.st_mode))
                return Refusal::UnsafeName;
            if (!S_ISDIR(st.st_mode))
                return Refusal::CannotWrite;
            continue;
        }
        if (::mkdir(native.constData(), 0755) != 0 && errno != EEXIST)
            return Refusal::CannotWrite;
    }
    return std::nullopt;
}

// write may take fewer bytes than asked, so it loops over the rest; a write interrupted by a
// signal is retried.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Writes one member to root/parts. The bytes go to a new file beside the target first and
// replace it only when whole and checked; a link standing at the target is replaced, never
// followed. No file gets an executable bit.
MemberResult writeMember(zip_t* z, zip_uint64_t index, const ZipMember& member, const QString& root,
                         const QStringList& parts, bool overwrite, std::vector<char>& buffer) {
    // Every part except the last is a folder.
    if (auto r = makeFolders(root, parts.mid(0, parts.size() - 1)))
        return refused(*r);
    const QString target = root + QLatin1Char('/') + parts.join(QLatin1Char('/'));
    const QByteArray nativeTarget = QFile::encodeName(target);
    struct stat st;
    // An existing folder at the target is always refused. An existing file or link is replaced
    // only when overwrite is set.
    if (::lstat(nativeTarget.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return refused(Refusal::CannotWrite);
        if (!overwrite)
            return {Outcome::Kept, Refusal::Damaged};
    }
    // The temporary file sits in the target's folder so the later rename stays on one file system;
    // mkstemp fills the six X with a unique suffix and creates the file.
    QByteArray temp = QFile::encodeName(QFileInfo(target).path()) + "/.halvoran-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return refused(Refusal::CannotWrite);
    // The umask can only be read by setting it, so it is set to 0 and straight back. The file then
    // gets 0644 less the umask, never an executable bit.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0644 & ~mask);
    // From here on every failure closes the descriptor and removes the temporary file.
    auto fail = [&](Refusal reason) {
        ::close(fd);
        ::unlink(temp.constData());
        return refused(reason);
    };
    ZipFilePtr file(zip_fopen_index(z, index, 0));
    // The failure is reported as Encrypted when the directory marks the member encrypted, and as
    // Damaged otherwise.
    if (!file)
        return fail(member.encrypted ? Refusal::Encrypted : Refusal::Damaged);
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n < 0)
            return fail(Refusal::Damaged);
        if (n == 0)
            break;
        total += n;
        // The listed size is what the bound was checked against; more is a lie.
        if (total > member.size)
            return fail(Refusal::Damaged);
        if (!writeAll(fd, buffer.data(), size_t(n)))
            return fail(Refusal::CannotWrite);
    }
    // An error on closing, or fewer bytes than listed, also counts as damaged.
    if (zip_fclose(file.release()) != 0 || total != member.size)
        return fail(Refusal::Damaged);
    if (::close(fd) != 0) {
        ::unlink(temp.constData());
        return refused(Refusal::CannotWrite);
    }
    // rename replaces whatever file or link stands at the target in one step, so the target is
    // never half written and a link there is replaced, not followed.
    if (::rename(temp.constData(), nativeTarget.constData()) != 0) {
        ::unlink(temp.constData());
        return refused(Refusal::CannotWrite);
    }
    return {};
}

} // namespace

// An archive with no members, or a failed count, gives an Empty error instead of an empty list.
Result<QList<ZipMember>> listZip(const QString& archivePath) {
    auto z = openZip(archivePath, Check::DirectoryOnly);
    if (!z)
        return z.error();
    const zip_int64_t count = zip_get_num_entries(z->get(), 0);
    if (count <= 0)
        return Error{ZipErrc::Empty, archivePath};
    QList<ZipMember> members;
    members.reserve(count);
    for (zip_int64_t i = 0; i < count; ++i)
        members << memberAt(z->get(), zip_uint64_t(i));
    return members;
}

// Backslashes count as separators. Absolute paths, drive letters such as "C:", any ".." part and
// control characters are refused, while "." and empty parts are dropped. So "a//./b\\c" gives a,
// b, c, and "a/../b" is refused.
std::optional<QStringList> safeMemberPath(const QString& name) {
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':'))
        return std::nullopt;
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part == QLatin1String("."))
            continue;
        if (std::any_of(part.begin(), part.end(), badCharacter))
            return std::nullopt;
        parts << part;
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts;
}

// For example, 2 GiB expanded from 10 MiB is a bomb, since 2 GiB / 100 is about 21 MiB, more than
// 10 MiB. From 50 MiB it passes unless free space is under 2 GiB.
bool expansionTooLarge(qint64 uncompressed, qint64 compressed, qint64 freeBytes) {
    const bool bomb = uncompressed > GiB && uncompressed / ExpansionRatio > compressed;
    return bomb || uncompressed > freeBytes;
}

// bytesAvailable is the space the current user may use, which can be less than the free space of
// the volume.
qint64 freeSpaceOf(const QString& folder) {
    return QStorageInfo(folder).bytesAvailable();
}

Result<ExtractReport> extractZip(const QString& archivePath, const QString& destination,
                                 const QStringList& members, const ExtractOptions& options,
                                 const FreeSpace& freeSpace) {
    auto z = openZip(archivePath, Check::Consistency);
    if (!z)
        return z.error();
    const zip_int64_t count = zip_get_num_entries(z->get(), 0);
    if (count <= 0)
        return Error{ZipErrc::Empty, archivePath};

    // An empty list means every member; otherwise names not found in the archive are skipped
    // without a report.
    QList<zip_uint64_t> chosen;
    if (members.isEmpty()) {
        for (zip_int64_t i = 0; i < count; ++i)
            chosen << zip_uint64_t(i);
    } else {
        QHash<QString, zip_uint64_t> byName;
        // Walking backwards makes the lowest index win when a name appears more than once, since
        // later inserts overwrite earlier ones.
        for (zip_int64_t i = count - 1; i >= 0; --i)
            byName.insert(memberAt(z->get(), zip_uint64_t(i)).name, zip_uint64_t(i));
        for (const QString& name : members) {
            if (auto it = byName.constFind(name); it != byName.constEnd())
                chosen << *it;
        }
    }

    struct Planned {
        zip_uint64_t index;
        ZipMember member;
        QStringList parts;
    };
    ExtractReport report;
    std::vector<Planned> plan;
    qint64 uncompressed = 0;
    qint64 compressed = 0;
    // Refusals are tested in this order, so a link with a bad name is reported as a link; only
    // planned members count toward the size totals.
    for (zip_uint64_t index : chosen) {
        ZipMember m = memberAt(z->get(), index);
        const auto parts = safeMemberPath(m.name);
        if (m.link)
            report.refused << RefusedMember{m.name, Refusal::Link};
        else if (!parts)
            report.refused << RefusedMember{m.name, Refusal::UnsafeName};
        else if (m.encrypted)
            report.refused << RefusedMember{m.name, Refusal::Encrypted};
        else {
            uncompressed += m.size;
            compressed += m.compressedSize;
            plan.push_back({index, std::move(m), *parts});
        }
    }
    // The whole extraction fails before anything is written when the planned total would not fit
    // or looks like a bomb.
    if (expansionTooLarge(uncompressed, compressed, freeSpace(destination)))
        return Error{ZipErrc::TooLarge, archivePath};

    const QString root = QDir(destination).absolutePath();
    std::vector<char> buffer(Piece);
    // Directory members only create folders, and only with createDirs; otherwise writeMember makes
    // the folders each file needs.
    for (const Planned& p : plan) {
        if (p.member.directory) {
            if (options.createDirs) {
                if (auto r = makeFolders(root, p.parts))
                    report.refused << RefusedMember{p.member.name, *r};
            }
            continue;
        }
        // Without createDirs every file goes straight into root under its last name part, so
        // members with the same base name meet at one target and overwrite decides what happens.
        const QStringList parts = options.createDirs ? p.parts : QStringList{p.parts.last()};
        const MemberResult r =
            writeMember(z->get(), p.index, p.member, root, parts, options.overwrite, buffer);
        // Reported paths are relative to root and follow createDirs.
        const QString relative = parts.join(QLatin1Char('/'));
        switch (r.outcome) {
        case Outcome::Written:
            report.written << relative;
            break;
        case Outcome::Kept:
            report.kept << relative;
            break;
        case Outcome::Refused:
            report.refused << RefusedMember{p.member.name, r.reason};
            break;
        }
    }
    return report;
}

Result<QString> extractMemberForView(const QString& archivePath, const QString& member,
                                     const QString& folder) {
    // The first member with exactly this name is used. It is written under a safe base name
    // directly in folder, replacing any file of that name.
    auto z = openZip(archivePath, Check::Consistency);
    if (!z)
        return z.error();
    const zip_int64_t count = zip_get_num_entries(z->get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const ZipMember m = memberAt(z->get(), zip_uint64_t(i));
        if (m.name != member)
            continue;
        // Only encryption has its own reason here; links and directory members both get the link
        // text.
        if (m.link || m.directory || m.encrypted)
            return Error{ZipErrc::MemberRefused,
                         refusalText(m.encrypted ? Refusal::Encrypted : Refusal::Link)};
        if (expansionTooLarge(m.size, m.compressedSize, freeSpaceOf(folder)))
            return Error{ZipErrc::TooLarge, archivePath};
        QString base = m.name;
        base = base.mid(
            std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\'))) + 1);
        const QString name = safeItemName(base);
        std::vector<char> buffer(Piece);
        const MemberResult r = writeMember(z->get(), zip_uint64_t(i), m,
                                           QDir(folder).absolutePath(), {name}, true, buffer);
        if (r.outcome != Outcome::Written)
            return Error{ZipErrc::MemberRefused, refusalText(r.reason)};
        return QDir(folder).absoluteFilePath(name);
    }
    return Error{ZipErrc::NoSuchMember, member};
}

// Each text is a clause about the member, starting with "it" or "its".
QString refusalText(Refusal reason) {
    switch (reason) {
    case Refusal::UnsafeName:
        return QStringLiteral("its name would place it outside the chosen folder");
    case Refusal::Link:
        return QStringLiteral("it is a link, which could lead outside the chosen folder");
    case Refusal::Encrypted:
        return QStringLiteral("it is protected by a password");
    case Refusal::Damaged:
        return QStringLiteral("it is damaged");
    case Refusal::CannotWrite:
        return QStringLiteral("it could not be written");
    }
    return {};
}

// ZIP_EXCL makes an existing archivePath an error, so no archive is overwritten.
Status createZip(const QString& archivePath, const QStringList& files) {
    int code = 0;
    zip_t* raw = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!raw) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return cannotOpen(text);
    }
    ZipPtr z(raw);
    for (const QString& path : files) {
        // Only the base name is stored, so files of the same name from different folders meet;
        // ZIP_FL_OVERWRITE keeps the later one.
        const QString name = QFileInfo(path).fileName();
        zip_source_t* source = zip_source_file(z.get(), QFile::encodeName(path).constData(), 0, -1);
        if (!source)
            return cannotOpen(path + QStringLiteral(": ") +
                              QString::fromUtf8(zip_strerror(z.get())));
        if (zip_file_add(z.get(), name.toUtf8().constData(), source,
                         ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // A source that zip_file_add did not take must be freed here.
            zip_source_free(source);
            return cannotOpen(name + QStringLiteral(": ") +
                              QString::fromUtf8(zip_strerror(z.get())));
        }
    }
    // zip_close reads the files only now; a file that went away fails here.
    if (zip_close(z.get()) != 0) {
        const QString text = QString::fromUtf8(zip_strerror(z.get()));
        // Removes whatever file closing left at archivePath.
        QFile::remove(archivePath);
        return cannotOpen(text);
    }
    (void)z.release();
    return {};
}

} // namespace hv::scrapbook
