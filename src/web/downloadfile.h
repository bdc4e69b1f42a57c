#pragma once

// What a download is before it starts and after it has arrived: its address taken apart, the
// name it is kept under, and whether it may be opened with the desktop's viewer.

#include <QString>

namespace hv::web {

struct DownloadAddress {
    bool ftp = false;
    QString url;      // what the transfer fetches (scheme and port kept as given)
    QString host;     // shown under "From"
    QString fileName; // shown under "Name"; a safe item name
};

// FTP when the address begins with "ftp", else HTTP; the host without a default ":80"; the
// file name from the text after the path's last "/", decoded and reduced to a safe name, or
// "download" when nothing usable is left.
DownloadAddress parseDownloadAddress(const QString& address);

// The lower-cased text after the last "." of a file name, or empty.
QString extensionOf(const QString& fileName);

// Files the user may only keep: programs, scripts, installers, desktop entries. Judged from
// the name alone, before anything is fetched.
bool isSaveOnlyName(const QString& fileName);

// Whether the name's type is one that Play may open (documents and media), before anything
// has arrived; the content is judged again once it has.
bool mayPlayName(const QString& fileName);

// The desktop's file type for a name, as the question about it shows it.
struct FileType {
    bool known = false; // false: no type is registered for the name's extension
    QString mimeType;
    QString description;
    QString iconName;        // in the desktop's icon theme
    QString genericIconName; // the theme's fallback
};
FileType fileTypeOf(const QString& fileName);

struct PlayCheck {
    bool playable = false;
    QString mimeType; // what the content says the file is
};
// Whether a received file may be opened with the desktop's viewer: only documents, pictures,
// sounds and videos, judged from the content, and never a file whose name says it is a
// program or script.
PlayCheck checkPlayable(const QString& path, const QString& fileName);

// "0.0" forms of the window's figures.
QString kilobytesText(qint64 bytes);
// Kilobytes per second: whole kilobytes over whole seconds since the first data; empty before
// a whole second has passed.
QString rateText(qint64 bytes, qint64 msecsSinceFirstData);

} // namespace hv::web
