/*
 * Sorts a received file into how View may show it, using Qt's MIME database. The type is looked up
 * twice, once by content and once by extension. A file that either lookup places under a Runnable
 * type, or whose first two bytes are "#!", is save-only before any other test. Then PDF, a fixed
 * set of picture formats and text, all judged by content, go to the suite's viewers. Remaining
 * document and media types go to the desktop only when the name agrees with the content, and
 * anything else is save-only.
 */
#include "scrapbook/viewkind.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>

#include <array>

namespace hv::scrapbook {

namespace {

// inherits also matches types the database declares as subtypes or aliases of a listed name, not
// only the exact name.
bool inheritsAny(const QMimeType& type, const auto& names) {
    for (const char* name : names) {
        if (type.inherits(QLatin1String(name)))
            return true;
    }
    return false;
}

// Types that can run or install something; a file matching any of them by content or by name can
// only be saved.
constexpr std::array Runnable{
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-object",
    "application/x-core",
    "application/x-elf",
    "application/x-msdownload",
    "application/x-ms-dos-executable",
    "application/vnd.microsoft.portable-executable",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-shellscript",
    "application/x-executable-script",
    "application/x-desktop",
    "application/x-deb",
    "application/vnd.debian.binary-package",
    "application/x-rpm",
    "application/x-redhat-package-manager",
    "application/vnd.flatpak",
    "application/vnd.flatpak.ref",
    "application/vnd.snap",
    "application/vnd.appimage",
    "application/x-iso9660-appimage",
    "application/java-archive",
    "application/x-java",
    "application/x-java-jnlp-file",
    "application/javascript",
    "text/javascript",
    "application/x-perl",
    "text/x-python",
    "text/x-python3",
    "application/x-python-bytecode",
    "application/x-ruby",
    "application/x-php",
    "application/x-tcl",
    "application/x-csh",
    "application/x-bat",
    "application/x-mswinurl",
    "application/x-ms-wim",
    "text/x-makefile",
    "application/x-sh",
};

// Documents and media the desktop's viewers show without running anything of the file.
constexpr std::array DesktopDocuments{
    "audio/",
    "video/",
    "image/",
    "application/vnd.oasis.opendocument.",
    "application/vnd.openxmlformats-officedocument.",
    "application/msword",
    "application/vnd.ms-excel",
    "application/vnd.ms-powerpoint",
    "application/rtf",
    "application/epub+zip",
    "application/postscript",
    "application/ogg",
};

// Matches by name prefix, not by inheritance: "image/" covers every image type, and
// "application/vnd.oasis.opendocument." covers each OpenDocument format.
bool isDesktopDocument(const QMimeType& type) {
    const QString name = type.name();
    for (const char* prefix : DesktopDocuments) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// A file that cannot be opened is not taken for a script, and a file shorter than two bytes never
// matches.
bool startsAsScript(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(2) == "#!";
}

} // namespace

ViewKind viewKindOf(const QString& path) {
    QMimeDatabase db;
    // Both lookups are needed: content says what the bytes are, and the extension says what the
    // desktop will take them for.
    const QMimeType byContent = db.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    const QMimeType byName = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // Runnable wins over every later test, so "notes.sh" holding plain text is save-only because
    // of its name.
    if (inheritsAny(byContent, Runnable) || inheritsAny(byName, Runnable) || startsAsScript(path))
        return ViewKind::SaveOnly;
    if (byContent.inherits(QStringLiteral("application/pdf")))
        return ViewKind::Pdf;
    // Image types outside this list fall through to the tests below.
    if (byContent.name().startsWith(QLatin1String("image/"))) {
        static const QStringList shown{
            QStringLiteral("image/png"),   QStringLiteral("image/jpeg"),
            QStringLiteral("image/gif"),   QStringLiteral("image/bmp"),
            QStringLiteral("image/x-bmp"), QStringLiteral("image/x-ms-bmp")};
        if (shown.contains(byContent.name()))
            return ViewKind::Picture;
    }
    // Types the database derives from text/plain are shown as text too.
    if (byContent.inherits(QStringLiteral("text/plain")))
        return ViewKind::Text;
    // Containers such as zip are told apart by their name (a document is a zip inside); the
    // desktop picks its viewer by the name too, so the name must agree with the content.
    const QMimeType effective = byName.inherits(byContent.name()) ? byName : byContent;
    // isDefault means the extension is unknown. Otherwise the name's type must equal the effective
    // one: video bytes named ".txt" keep the video type as effective, but the name's text/plain
    // differs, so the file is save-only.
    if (isDesktopDocument(effective) && (byName.isDefault() || byName == effective))
        return ViewKind::Desktop;
    return ViewKind::SaveOnly;
}

} // namespace hv::scrapbook
