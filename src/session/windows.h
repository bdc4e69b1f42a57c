#pragma once

// The main screen's rules that need no window: the numbers of the suite's windows, the picture
// buttons and the messages that refuse them, the status screen's texts, and the exit's saves.

#include "core/error.h"
#include "session/session.h"

#include <QString>

#include <functional>
#include <optional>

namespace hv::session {

// The suite's windows the main screen and ShowWindow open. The first six are the numbered main
// windows; their values are the window numbers that CurrentWindow, PreviousWindow and NextWindow
// hold.
enum class SuiteWindow {
    Main = 0,
    Mail = 1,
    Browser = 2,
    News = 3,
    Compose = 4,
    Message = 5,
    Scrapbook,
    Administration, // frmSetupMain
    Dialer,
};

inline constexpr int windowNumber(SuiteWindow window) {
    return int(window);
}
// The main window of a number; none for any other number.
std::optional<SuiteWindow> mainWindowOfNumber(int number);

// The main screen's picture buttons, Button(0) to Button(7).
inline constexpr int ButtonCount = 8;
enum MainButton {
    ButtonBrowser = 0,
    ButtonMail = 1,
    ButtonNews = 2,
    ButtonScrapbook = 3,
    ButtonStatus = 4,
    ButtonDial = 5,
    ButtonAdministration = 6,
    ButtonExit = 7,
};

// The caption a button's picture shows; its accessible name and balloon text.
QString buttonCaption(int button);
// The window a button opens; none for the status screen and the exit, which the main screen
// handles itself.
std::optional<SuiteWindow> windowOfButton(int button);

namespace MainText {
QString title(); // "Brindell's Halvoran 3.0"
QString caption(const QString& userName);
QString noEmailAddress();     // help 3000
QString noNewsServer();       // help 3001
QString currentlyConnected(); // help 3002, with hangUpQuestion()
QString hangUpQuestion();
QString notDialUp();         // help 3003
QString administratorOnly(); // help 3004
QString exitQuestion();      // help 3005
QString connectionEnded();
} // namespace MainText

// A message that stops a button: the text and its help context.
struct Refusal {
    QString text;
    QString helpContext;
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// Why a button may not open its window for this user now, if it may not.
std::optional<Refusal> buttonRefusal(int button, const store::UserRecord& user,
                                     const SessionState& state);

// The texts of the online status screen.
namespace StatusText {
QString connectionType(int connectionType);
QString connectionStatus(bool online);
QString timeUsed(double monthMinutes);     // 125 gives "2:05 hrs"
QString timeAllowed(int allowanceMinutes); // 90 gives "1.5 hrs"; -1 "No Time Restrictions"
QString timeOnline(int sessionMinutes);    // "12 mins"
} // namespace StatusText

// Writes the balloon-help setting into the user file's Settings stream.
Status saveBalloonsOn(const Session& session);

// Deletes, ignoring errors, the user's files of the tmp folder (their names are the user's number
// followed by anything but a digit), and the user's own tmp/<n>/ folder.
void deleteTempFiles(const store::Layout& layout, const QString& userNumber);

// What every end of a session saves, asked for or forced: the scrapbook when it changed, the
// balloon setting and the user's temporary files.
void saveSession(Session& session, const std::function<void()>& saveScrapbook);

} // namespace hv::session
