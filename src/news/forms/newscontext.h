#pragma once

// What the news windows share: the session, the suite's dialogs, and the seams tests replace.

#include "dialogs/applicationhelp.h"
#include "dialogs/messagebox.h"
#include "news/articles.h"
#include "news/grouplist.h"
#include "news/inputbox.h"
#include "news/newsworker.h"
#include "news/nntpclient.h"
#include "session/session.h"

#include <QLoggingCategory>

#include <functional>

class QPrinter;
class QPushButton;
class QWidget;

namespace hv::session {
class WindowRegistry;
}

namespace hv::news {

struct NewsContext {
    session::Session& session;
    dialogs::MessageBox& messages;
    session::WindowRegistry& windows;
    const dialogs::ApplicationHelp& help;
    InputBox& input;
    NewsPorts& ports;
    // The threads the news windows' network work runs on, kept from one fetch to the next.
    NewsThreads& threads;
    // Opens the compose window with the request; the news windows enable their reply, forward
    // and post commands only while a compose window is registered.
    std::function<void(const ComposeRequest&)> openCompose;
    // The connection to the session's news server.
    std::function<NntpSettings()> server;
    // A file name to save to (empty when cancelled), and a printer chosen by the user (false
    // when cancelled).
    std::function<QString(const QString& title, const QString& folder)> saveFileName;
    std::function<bool(QPrinter& printer)> choosePrinter;

    NewsFilter filter() const;
    QString userFile() const;
    QString userFilesFile() const;
    bool hasEmailAccount() const;
};

// The travel log of the session's user and the clock of the system.
class SessionNewsPorts final : public NewsPorts {
public:
    explicit SessionNewsPorts(session::Session& session) : session_(session) {}
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    void appendTravelLog(const QString& line) override;

private:
    session::Session& session_;
};

// The session's server and port; TLS first, certificates checked, no password in clear.
NntpSettings sessionServer(const session::Session& session);

namespace NewsCaption {
QString news();      // "Brindell's Halvoran 3.0  - [News]"
QString groupList(); // "Brindell's Halvoran 3.0 - [News Group List]"
QString findGroup(); // "Brindell's Halvoran 3.0 - [Find News Group]"
QString article();   // "Brindell's Halvoran 3.0 - [News Article]"
} // namespace NewsCaption

// A picture button of the news windows: its caption is its accessible name.
QPushButton* newsButton(QWidget* parent, const QString& objectName, const QString& caption);
// The restricted-group refusal: the travel-log line and the message (help 3074).
void refuseRestrictedGroup(NewsContext& context);
// A failure of the news server or the connection, in the server's words.
void showNewsError(NewsContext& context, const Error& error);

} // namespace hv::news
