/*
 * Classifies download names and received files and formats the window's figures.
 * parseDownloadAddress takes an address apart by hand into url, host and a safe file name. The
 * type checks look names up in Qt's MIME database by extension, and checkPlayable looks at
 * content, against two fixed lists: documents and media that may be opened, and runnable types
 * that may only be kept. A file is playable only when it is in the first list, is not runnable,
 * and is not save-only by its name.
 */
#include "web/downloadfile.h"

#include "scrapbook/storedfiles.h"

#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace hv::web {

namespace {

// Families of documents and media a viewer shows without running anything of the file's own.
bool isDocumentOrMedia(const QMimeType& type) {
    // Any type under these prefixes counts, including image/svg+xml, which isRunnable rejects
    // separately.
    static const char* const prefixes[] = {"image/", "audio/", "video/"};
    static const char* const documents[] = {
        "application/pdf",
        "application/postscript",
        "application/rtf",
        "text/plain",
        "text/csv",
        "application/epub+zip",
        "application/msword",
        "application/vnd.ms-excel",
        "application/vnd.ms-powerpoint",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
        "application/vnd.openxmlformats-officedocument.presentationml.presentation",
        "application/vnd.oasis.opendocument.text",
        "application/vnd.oasis.opendocument.spreadsheet",
        "application/vnd.oasis.opendocument.presentation",
    };
    const QString name = type.name();
    for (const char* prefix : prefixes) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    for (const char* document : documents) {
        if (name == QLatin1String(document))
            return true;
    }
    return false;
}

// Programs, scripts, installers and desktop entries, also under a type that inherits from
// plain text (scripts and desktop entries do).
bool isRunnable(const QMimeType& type) {
    static const char* const runnable[] = {
        "application/x-executable",
        "application/x-pie-executable",
        "application/x-sharedlib",
        "application/x-object",
        "application/x-shellscript",
        "application/x-desktop",
        "application/x-ms-dos-executable",
        "application/x-msdownload",
        "application/x-msi",
        "application/x-ms-shortcut",
        "application/vnd.debian.binary-package",
        "application/x-rpm",
        "application/x-java-archive",
        "application/x-java",
        "application/x-executable-script",
        "application/javascript",
        "text/javascript",
        "text/x-python",
        "text/x-python3",
        "text/x-perl",
        "application/x-perl",
        "application/x-ruby",
        "application/x-php",
        "application/x-bat",
        "text/x-tcl",
        "application/x-appimage",
        "application/vnd.flatpak",
        "application/vnd.flatpak.ref",
        "application/x-sh",
        "application/x-csh",
        "text/html",
        "application/xhtml+xml",
        "image/svg+xml",
    };
    for (const char* name : runnable) {
        // inherits looks upward only: a subtype of a listed type matches, but a listed type's
        // parent such as text/plain does not.
        if (type.name() == QLatin1String(name) || type.inherits(QLatin1String(name)))
            return true;
    }
    return false;
}

} // namespace

DownloadAddress parseDownloadAddress(const QString& address) {
    DownloadAddress out;
    out.ftp = address.startsWith(QLatin1String("ftp"), Qt::CaseInsensitive);
    out.url = address.trimmed();
    const qsizetype schemeEnd = out.url.indexOf(QLatin1String("://"));
    const QString rest = schemeEnd < 0 ? out.url : out.url.mid(schemeEnd + 3);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    out.host = slash < 0 ? rest : rest.left(slash);
    // The default port is dropped only from the shown host, and only for HTTP; url keeps it.
    if (!out.ftp && out.host.endsWith(QLatin1String(":80")))
        out.host.chop(3);
    QString path = slash < 0 ? QString() : rest.mid(slash);
    // The query and fragment name no file.
    const qsizetype end = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (end >= 0)
        path.truncate(end);
    // With no path, last is empty and safeItemName is given "download" as the fallback.
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    out.fileName = scrapbook::safeItemName(QUrl::fromPercentEncoding(last.toUtf8()),
                                           QStringLiteral("download"));
    return out;
}

QString extensionOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "archive.tar.GZ" gives "gz", "README" gives an empty string, ".bashrc" gives "bashrc".
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

bool isSaveOnlyName(const QString& fileName) {
    QMimeDatabase db;
    // The extension list below still applies when the database maps a name to a type outside the
    // runnable list.
    if (isRunnable(db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension)))
        return true;
    static const char* const extensions[] = {
        "exe", "com", "bat",     "cmd",      "msi", "scr", "pif", "sh",  "run", "bin",
        "deb", "rpm", "desktop", "appimage", "jar", "py",  "pl",  "vbs", "js",  "ps1"};
    const QString ext = extensionOf(fileName);
    for (const char* e : extensions) {
        if (ext == QLatin1String(e))
            return true;
    }
    return false;
}

bool mayPlayName(const QString& fileName) {
    QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // Judged from the name alone, before anything is fetched; checkPlayable judges again after.
    return isDocumentOrMedia(type) && !isRunnable(type) && !isSaveOnlyName(fileName);
}

FileType fileTypeOf(const QString& fileName) {
    QMimeDatabase db;
    // A name may match several types; only the first is shown, and no match leaves known false.
    const QList<QMimeType> types = db.mimeTypesForFileName(fileName);
    FileType out;
    if (types.isEmpty())
        return out;
    const QMimeType& type = types.first();
    out.known = true;
    out.mimeType = type.name();
    out.description = type.comment();
    out.iconName = type.iconName();
    out.genericIconName = type.genericIconName();
    return out;
}

PlayCheck checkPlayable(const QString& path, const QString& fileName) {
    QMimeDatabase db;
    // MatchContent reads the file itself, so the received working copy must exist at path.
    const QMimeType content = db.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    PlayCheck out;
    out.mimeType = content.name();
    // The viewer is chosen from the name as well as the content: both must be harmless.
    out.playable = isDocumentOrMedia(content) && !isRunnable(content) && !isSaveOnlyName(fileName);
    return out;
}

QString kilobytesText(qint64 bytes) {
    // 1536 bytes gives "1.5".
    return QString::number(double(bytes) / 1024.0, 'f', 1);
}

QString rateText(qint64 bytes, qint64 msecsSinceFirstData) {
    const qint64 seconds = msecsSinceFirstData / 1000;
    if (seconds < 1)
        return {};
    // E.g. 5,000,000 bytes after 2,500 ms: seconds is 2, kilobytes rounds 4882.8 to 4883, giving
    // "2441.5".
    const double kilobytes = std::round(double(bytes) / 1024.0);
    return QString::number(kilobytes / double(seconds), 'f', 1);
}

} // namespace hv::web
