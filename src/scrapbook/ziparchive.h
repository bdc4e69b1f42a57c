#pragma once

// Reading zip archives that came from outside. Extraction never writes outside the folder the
// user chose: members with absolute names, "..", links or names that would leave the folder are
// refused and reported while the others still extract, and an archive that would expand far
// beyond its size, or beyond the free space, is refused before anything is written.

#include "core/error.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace hv::scrapbook {

// Error numbers of the archive functions.
namespace ZipErrc {
inline constexpr int CannotOpen = 1; // missing, not a zip file, damaged directory
inline constexpr int Empty = 2;      // an archive without members
inline constexpr int TooLarge = 3;   // the expansion bound: nothing was written
inline constexpr int NoSuchMember = 4;
inline constexpr int MemberRefused = 5; // the one member asked for cannot be extracted
} // namespace ZipErrc

struct ZipMember {
    QString name;    // as stored, UTF-8 or the old code page decoded
    qint64 size = 0; // uncompressed
    qint64 compressedSize = 0;
    QDateTime modified; // in UTC
    bool encrypted = false;
    bool link = false;
    bool directory = false;
};

// The members in the archive's order; CannotOpen or Empty as errors.
Result<QList<ZipMember>> listZip(const QString& archivePath);

// The path of a member below the destination as its parts, or nothing when the name is
// absolute (also "C:..." and "\\..."), holds "..", is empty or holds a character no file name
// may hold. Backslashes count as separators, as old archivers wrote them.
std::optional<QStringList> safeMemberPath(const QString& name);

// The expansion bound: more than 100 times the compressed size and over 1 GiB in total, or more
// than the free space.
bool expansionTooLarge(qint64 uncompressed, qint64 compressed, qint64 freeBytes);

struct ExtractOptions {
    bool overwrite = true;  // else an existing file is kept
    bool createDirs = true; // else every member goes straight into the folder under its base name
};

// Why a member was not extracted.
enum class Refusal { UnsafeName, Link, Encrypted, Damaged, CannotWrite };

struct RefusedMember {
    QString name;
    Refusal reason = Refusal::UnsafeName;
};

struct ExtractReport {
    QStringList written; // relative paths, in the order written
    QStringList kept;    // existing files left alone (overwrite off)
    QList<RefusedMember> refused;
};

// Free bytes of the file system holding a folder.
using FreeSpace = std::function<qint64(const QString& folder)>;
qint64 freeSpaceOf(const QString& folder);

// Extracts the members named (all members when the list is empty) into destination, which must
// exist. Names not in the archive are ignored. CannotOpen, Empty and TooLarge are errors, with
// nothing written; every other problem is a refused member in the report.
Result<ExtractReport> extractZip(const QString& archivePath, const QString& destination,
                                 const QStringList& members, const ExtractOptions& options,
                                 const FreeSpace& freeSpace = freeSpaceOf);

// Extracts one member into folder under its base name (the part after the last "/" or "\"),
// replacing an earlier copy; returns the file's path.
Result<QString> extractMemberForView(const QString& archivePath, const QString& member,
                                     const QString& folder);

// Writes a new archive at archivePath holding each file under its base name (the compose
// window's attachments). The archive is created exclusively: an existing file is an error, so a
// name in a shared folder cannot be pointed elsewhere. Nothing is left behind on failure.
Status createZip(const QString& archivePath, const QStringList& files);

// A refusal in the user's words, for the report after an extraction.
QString refusalText(Refusal reason);

} // namespace hv::scrapbook
