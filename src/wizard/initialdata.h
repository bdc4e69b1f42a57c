#pragma once

// The data files of a new installation: the system file with the administrator, the
// connection settings, the system ratings and the predefined sites; user 1's files; the
// phone book entry of a new dial-up connection; the registry value Mail.

#include "core/error.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace hv::connection {
class Phonebook;
}
namespace hv::platform {
class Registry;
}

namespace hv::wizard {

// The new-entry screen's settings for the phone book entry the wizard makes.
struct NewDialEntry {
    QString modemName;
    QString deviceType;
    bool serverAssignedIp = true;
    QString ipAddress;
    bool serverAssignedDns = true;
    QString primaryDns;
    QString secondaryDns;
};

inline constexpr char16_t DefaultStartingPage[] = u"http://www.brindell.example/";
inline constexpr char16_t NewEntryName[] = u"Halvoran Dialer";

// What the wizard's screens collected.
struct SetupChoices {
    enum class Connection {
        PhoneNewEntry,
        PhoneExistingEntry,
        LocalNetwork
    } connection = Connection::LocalNetwork;
    QString entryName; // the chosen existing entry
    // The dial-in boxes of the screen that was used (for a local network: the pick-a-dialer
    // screen's boxes, empty unless filled there).
    QString dialUserName, dialPassword, phoneNumber;
    NewDialEntry newEntry;
    QString startingPage = QString::fromUtf16(DefaultStartingPage);
    QString newsServer;
    QString pop3Port = QStringLiteral("110");
    QString smtpPort = QStringLiteral("25");
    QString nntpPort = QStringLiteral("119");
    QString adminName, adminPassword;
    bool hasEmail = false;
    QString emailAddress, emailPassword, emailServer;
};

// Shows a text to the administrator (an information box); used for a failed phone book save.
using Inform = std::function<void(const QString&)>;
// Called with a step's name before the step; an error stops the creation there. Tests use it
// to fail a step.
using StepHook = std::function<hv::Status(const QString& step)>;

// Creates every data file, all or nothing: the files are built in a staging folder under the
// program folder and moved into place, the system file last, only when every step succeeded.
// Refuses when the system file already exists. A phone book entry that cannot be saved is
// reported through inform and the creation goes on.
hv::Status CreateInitialData(const QString& programFolder, const SetupChoices& choices,
                             connection::Phonebook& phonebook, platform::Registry& machineRegistry,
                             const Inform& inform, const StepHook& beforeStep = {});

// Saves the phone book entry "Halvoran Dialer" for a new dial-up connection; it holds no real
// dial-in details ("0", "0", "*"). A failed save shows its text + " Unknown RAS Error.". True
// when the entry was saved.
bool CreateDialUpEntry(const SetupChoices& choices, connection::Phonebook& phonebook,
                       const Inform& inform);

// The built-in seed data, decoded: criteria lines of system rating 1..8 ("W" word TAB flag,
// "S" address, "N" group) and the predefined-site lines (number TAB address TAB description).
QStringList systemRatingCriteria(int number);
QStringList predefinedSiteLines();
// The eight system ratings: names and descriptions, index 0 = rating 1.
QStringList systemRatingNames();
QStringList systemRatingDescriptions();

} // namespace hv::wizard
