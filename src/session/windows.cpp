/*
 * Maps the main screen's button and window numbers to windows, captions and refusal messages, and
 * builds the texts the main and status screens show. buttonRefusal reads the user record and
 * session state to decide whether a button is stopped, and windowOfButton gives the window the
 * button would open. saveSession first calls the scrapbook callback, then saves the balloon
 * setting, then deletes the user's temporary files. A failed balloon save is only logged, so the
 * temporary files are still removed.
 */
#include "session/windows.h"

#include "session/log.h"
#include "store/layout.h"
#include "store/modes.h"
#include "store/storage.h"

#include <QDir>
#include <QFile>

#include <array>

namespace hv::session {

using store::str;

std::optional<SuiteWindow> mainWindowOfNumber(int number) {
    // Only the numbers Main to Message, 0 to 5, count as main windows. Scrapbook, Administration
    // and Dialer follow with 6 to 8, but 6, for instance, gives none.
    if (number < windowNumber(SuiteWindow::Main) || number > windowNumber(SuiteWindow::Message))
        return std::nullopt;
    return SuiteWindow(number);
}

QString buttonCaption(int button) {
    // Indexed by button number, so the order must follow MainButton: captions[3] is Button(3), the
    // scrapbook.
    static const std::array<const char16_t*, ButtonCount> captions = {
        u"Web Browser",   u"E-Mail",         u"News",           u"Scrapbook",
        u"Online Status", u"Dial / Hang Up", u"Administration", u"Exit",
    };
    // A number outside 0 to ButtonCount - 1 gives an empty string instead of reading past the
    // array.
    if (button < 0 || button >= ButtonCount)
        return {};
    return QString::fromUtf16(captions[size_t(button)]);
}

std::optional<SuiteWindow> windowOfButton(int button) {
    switch (button) {
    case ButtonBrowser:
        return SuiteWindow::Browser;
    case ButtonMail:
        return SuiteWindow::Mail;
    case ButtonNews:
        return SuiteWindow::News;
    case ButtonScrapbook:
        return SuiteWindow::Scrapbook;
    case ButtonDial:
        return SuiteWindow::Dialer;
    case ButtonAdministration:
        return SuiteWindow::Administration;
    default:
        return std::nullopt;
    }
}

namespace MainText {
QString title() {
    return QStringLiteral("Brindell's Halvoran 3.0");
}
// Three spaces separate the title from the user part, so caption("guest") ends in "   Current
// User: guest".
QString caption(const QString& userName) {
    return title() + QStringLiteral("   Current User: ") + userName;
}
QString noEmailAddress() {
    return QStringLiteral("You have not been assigned an E-Mail address by the Administrator.");
}
QString noNewsServer() {
    return QStringLiteral("A news server has not been configured by the Administrator.");
}
QString currentlyConnected() {
    return QStringLiteral("You are currently connected.");
}
QString hangUpQuestion() {
    return QStringLiteral("Do you wish to hang up ?");
}
QString notDialUp() {
    return QStringLiteral("You are not configured for Dial Up.");
}
QString administratorOnly() {
    return QStringLiteral("Only the Administrator can use this option.");
}
QString exitQuestion() {
    return QStringLiteral("Are you sure you want to exit ?");
}
QString connectionEnded() {
    return QStringLiteral("Your Internet connection has ended.");
}
} // namespace MainText

std::optional<Refusal> buttonRefusal(int button, const store::UserRecord& user,
                                     const SessionState& state) {
    // Only the mail, news, dial and administration buttons can be refused; every other button, and
    // any number out of range, reaches the final none.
    switch (button) {
    case ButtonMail:
        if (user.EmailType == str(store::NoEmailAccount))
            return Refusal{MainText::noEmailAddress(), QStringLiteral("3000")};
        break;
    case ButtonNews:
        if (state.NewsServer.isEmpty())
            return Refusal{MainText::noNewsServer(), QStringLiteral("3001")};
        break;
    case ButtonDial:
        // Any connection type other than 1 refuses the dial button, so types 0 and 2 both get the
        // 3003 message.
        if (state.ConnectionType != 1)
            return Refusal{MainText::notDialUp(), QStringLiteral("3003")};
        break;
    case ButtonAdministration:
        // Only this exact type has administrator rights, whatever else has no time limits.
        if (user.UserType != str(store::Administrator))
            return Refusal{MainText::administratorOnly(), QStringLiteral("3004")};
        break;
    default:
        break;
    }
    return std::nullopt;
}

namespace StatusText {
QString connectionType(int connectionType) {
    switch (connectionType) {
    case 0:
        return QStringLiteral("Brindell's Dialer");
    case 1:
        return QStringLiteral("Microsoft's Pre-Installed Dialer");
    case 2:
        return QStringLiteral("LAN or Other Dialer Connection");
    default:
        return {};
    }
}

QString connectionStatus(bool online) {
    return online ? QStringLiteral("Connected") : QStringLiteral("Not Connected");
}

QString timeUsed(double monthMinutes) {
    // Fractional minutes are cut off, not rounded: 125.9 becomes 125 and shows as "2:05 hrs", with
    // the minutes padded to two digits.
    const qint64 minutes = qint64(monthMinutes);
    return QStringLiteral("%1:%2 hrs").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString timeAllowed(int allowanceMinutes) {
    if (allowanceMinutes == -1)
        return QStringLiteral("No Time Restrictions");
    // 'g' with 15 significant digits drops trailing zeros: 120 gives "2 hrs" and 100 gives
    // "1.66666666666667 hrs".
    return QString::number(allowanceMinutes / 60.0, 'g', 15) + QStringLiteral(" hrs");
}

QString timeOnline(int sessionMinutes) {
    return QString::number(sessionMinutes) + QStringLiteral(" mins");
}
} // namespace StatusText

Status saveBalloonsOn(const Session& session) {
    // The user file is opened for exclusive read-write. A failed open or write returns before
    // commit, so nothing from this call reaches the file.
    auto root = store::StorageFile::open(session.layout.userFile(session.CurrentUser.Number),
                                         store::Mode::ReadWriteExclusive);
    if (!root)
        return root.error();
    if (Status s =
            store::writeBalloonsOn(*root, session.state.BalloonsOn, store::Mode::CreateWrite);
        !s)
        return s;
    return root->commit(store::CommitOverwrite);
}

void deleteTempFiles(const store::Layout& layout, const QString& userNumber) {
    if (userNumber.isEmpty())
        return; // every name would match
    // Hidden and system files are listed too, so every file whose name starts with the number is
    // checked.
    QDir tmp(layout.tmpFolder());
    const QStringList files =
        tmp.entryList({userNumber + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : files) {
        // User 1's files are "1" and a name that does not go on with a digit: "10..." and
        // "12..." belong to users 10 and 12.
        const QString rest = name.mid(userNumber.size());
        if (!rest.isEmpty() && rest.front().isDigit())
            continue;
        QFile::remove(tmp.filePath(name));
    }
    QDir(layout.userTmpFolder(userNumber)).removeRecursively();
}

void saveSession(Session& session, const std::function<void()>& saveScrapbook) {
    // The callback runs only when the scrapbook is marked changed; a null callback is skipped, not
    // called.
    if (session.state.ScrapbookChanged && saveScrapbook)
        saveScrapbook();
    logDropped(lcSession, saveBalloonsOn(session), "The balloon-help setting was not saved");
    deleteTempFiles(session.layout, session.CurrentUser.Number);
}

} // namespace hv::session
