#pragma once

// Every file, storage and stream the suite keeps, and the paths of the files under the program
// folder. Both programs build their paths here, so the suite runs from any folder.

#include "core/error.h"
#include "store/storage.h"

#include <QString>
#include <QStringList>

namespace hv::store {

namespace Name {
// SystemFile
inline constexpr char16_t Usage[] = u"Usage";
inline constexpr char16_t Users[] = u"Users";
inline constexpr char16_t LastUserNumber[] = u"LastUserNumber";
inline constexpr char16_t UserList[] = u"UserList";
inline constexpr char16_t System[] = u"System";
inline constexpr char16_t Helpers[] = u"Helpers";
inline constexpr char16_t NetworkSettings[] = u"Network Settings";
inline constexpr char16_t Ratings[] = u"Ratings";
inline constexpr char16_t SystemRatings[] = u"SystemRatings";
inline constexpr char16_t LastSRNumber[] = u"LastSRNumber";
inline constexpr char16_t SystemRatingList[] = u"SystemRatingList";
inline constexpr char16_t CustomRating[] = u"CustomRating";
inline constexpr char16_t LastCRNumber[] = u"LastCRNumber";
inline constexpr char16_t CustomRatingList[] = u"CustomRatingList";
inline constexpr char16_t PredefinedSites[] = u"PredefinedSites";
inline constexpr char16_t PredefinedSiteList[] = u"PredefinedSiteList";
inline constexpr char16_t LastPDNumber[] = u"LastPDNumber";

// UserFile
inline constexpr char16_t Settings[] = u"Settings";
inline constexpr char16_t TravelLog[] = u"TravelLog"; // the storage and the stream in it
inline constexpr char16_t History[] = u"History";
inline constexpr char16_t News[] = u"News";
inline constexpr char16_t Subscribed[] = u"Subscribed";
inline constexpr char16_t FilteredList[] = u"FilteredList";
inline constexpr char16_t NewsInfo[] = u"NewsInfo";
inline constexpr char16_t Scapbook[] = u"Scapbook";
inline constexpr char16_t Sites[] = u"Sites";
inline constexpr char16_t Notepad[] = u"Notepad";
inline constexpr char16_t Email[] = u"Email";

// UserMailFile
inline constexpr char16_t Mail[] = u"Mail";
inline constexpr char16_t LastMessageNumber[] = u"LastMessageNumber";
inline constexpr char16_t LastMessageSent[] = u"LastMessageSent";
inline constexpr char16_t Signature[] = u"Signature";
inline constexpr char16_t Received[] = u"Received";
inline constexpr char16_t Sent[] = u"Sent";
inline constexpr char16_t Trashcan[] = u"Trashcan";
} // namespace Name

// Element paths from a file's root, joined by a backslash as openStorage/openStream take them.
namespace Path {
inline constexpr char16_t UserList[] = u"Users\\UserList";
inline constexpr char16_t LastUserNumber[] = u"Users\\LastUserNumber";
inline constexpr char16_t NetworkSettings[] = u"System\\Network Settings";
inline constexpr char16_t Helpers[] = u"System\\Helpers";
inline constexpr char16_t SystemRatings[] = u"Ratings\\SystemRatings";
inline constexpr char16_t CustomRating[] = u"Ratings\\CustomRating";
inline constexpr char16_t TravelLog[] = u"TravelLog\\TravelLog";
inline constexpr char16_t History[] = u"TravelLog\\History";
} // namespace Path

inline QString str(const char16_t* name) {
    return QString::fromUtf16(name);
}

// The files of the suite under one program folder; n is a user number in decimal.
class Layout {
public:
    explicit Layout(QString programFolder);

    const QString& programFolder() const { return folder_; }
    QString systemFile() const;                         // brindell.bdl
    QString userFile(const QString& n) const;           // n.bdl
    QString userMailFile(const QString& n) const;       // nM.bdl
    QString userFilesFile(const QString& n) const;      // nF.bdl
    QString userDictionaryFile(const QString& n) const; // n.vtc
    QString tmpFolder() const;                          // tmp
    // The user's own working folder for files from outside, tmp/n.
    QString userTmpFolder(const QString& n) const;
    QString helpFile() const;       // halvoran.hlp
    QString adminHelpFile() const;  // admnhelp.hlp
    QString wizardHelpFile() const; // hsetupw.hlp
    // Held by the running main program, so that a second copy ends at once: Halvoran.instance.
    QString instanceLock() const;
    // Held for a user's whole session, so that nobody logs on as that user twice: n.bdl-session.
    QString userSessionLock(const QString& n) const;
    // The machine's registry root, the program key and its values: registry.ini.
    QString machineRegistryFile() const;
    // A path below the program folder from parts ("Helpers", "Acrobat", "acroread.exe").
    QString under(const QStringList& parts) const;

    // Bare file names, for code that works in another folder (the wizard's staging folder).
    static QString systemFileName();
    static QString userFileName(const QString& n);
    static QString userMailFileName(const QString& n);
    static QString userFilesFileName(const QString& n);
    static QString userDictionaryFileName(const QString& n);

private:
    QString file(const QString& name) const;
    QString folder_;
};

// The companion file beside a data file that holds its sharing lock: file + "-lock".
QString lockCompanion(const QString& file);

// Counters: one LineCodec line holding the number last given out.
Result<int> readCounter(const Storage& storage, const QString& name);
// Recreates the counter's stream with the number.
Status writeCounter(const Storage& storage, const QString& name, int value);

// Every line of a stream from its start; encoded lines are decoded with LineDecode.
Result<QStringList> readLines(const Storage& storage, const QString& name);
Result<QStringList> readEncodedLines(const Storage& storage, const QString& name);
// Recreates the stream (mode) and writes the lines, encoded with LineEncode or plain.
Status writeLines(const Storage& storage, const QString& name, const QStringList& lines,
                  std::uint32_t mode = Mode::CreateReadWrite);
Status writeEncodedLines(const Storage& storage, const QString& name, const QStringList& lines,
                         std::uint32_t mode = Mode::CreateReadWrite);

// A new, empty user mail file: storage Mail with its counters at "0" and the folders
// Received, Sent and Trashcan. An existing file of that name is replaced.
Status createUserMailFile(const QString& path);

// The user file's Settings stream: the balloon-help flag, "-1" on, "0" off.
Result<bool> readBalloonsOn(const Storage& userRoot);
Status writeBalloonsOn(const Storage& userRoot, bool on, std::uint32_t mode = Mode::CreateWrite);

} // namespace hv::store
