/*
 * Holds the helpers that every news window shares: paths and filters for the current user, a check
 * for an email account, building NNTP settings from the session, window captions, button
 * construction, and the standard error and restriction messages. Each helper reads the session
 * through the context on every call, so a change of user or settings applies to the next call
 * without any caching.
 */
#include "news/forms/newscontext.h"

#include "connection/internetsettings.h"
#include "store/layout.h"
#include "store/networksettings.h"
#include "store/travellog.h"
#include "store/userrecord.h"

#include <QPushButton>

namespace hv::news {

NewsFilter NewsContext::filter() const {
    return NewsFilter::of(session.engine.get(), session.filter);
}

QString NewsContext::userFile() const {
    // The path follows CurrentUser.Number, so it changes whenever the session's user changes.
    return session.layout.userFile(session.CurrentUser.Number);
}

QString NewsContext::userFilesFile() const {
    return session.layout.userFilesFile(session.CurrentUser.Number);
}

bool NewsContext::hasEmailAccount() const {
    // Compares against the stored string form of NoEmailAccount, so any other EmailType value
    // counts as having an account.
    return session.CurrentUser.EmailType != store::str(store::NoEmailAccount);
}

void SessionNewsPorts::appendTravelLog(const QString& line) {
    (void)store::AppendTravelLog(session_.layout.userFile(session_.CurrentUser.Number), line);
}

NntpSettings sessionServer(const session::Session& session) {
    NntpSettings s;
    s.host = session.state.NewsServer;
    // The stored port is narrowed to quint16.
    s.port = quint16(session.state.NntpPort);
    // Read when a connection is made, so the administrator's choice counts at once.
    const auto network = store::loadNetworkSettings(session.layout.systemFile());
    // Plain logon stays off whenever the network settings fail to load.
    s.allowPlainLogon = network && connection::plainLogonFrom(network->laterLines).news;
    return s;
}

namespace NewsCaption {
QString news() {
    return QStringLiteral("Brindell's Halvoran 3.0  - [News]");
}
QString groupList() {
    return QStringLiteral("Brindell's Halvoran 3.0 - [News Group List]");
}
QString findGroup() {
    return QStringLiteral("Brindell's Halvoran 3.0 - [Find News Group]");
}
QString article() {
    return QStringLiteral("Brindell's Halvoran 3.0 - [News Article]");
}
} // namespace NewsCaption

QPushButton* newsButton(QWidget* parent, const QString& objectName, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    QString plain = caption;
    // The accessible name drops the mnemonic ampersand, so "E&xit" is read as "Exit".
    b->setAccessibleName(plain.remove(QLatin1Char('&')));
    // With autoDefault on, Enter presses whichever button has focus in a dialog.
    b->setAutoDefault(true);
    return b;
}

void refuseRestrictedGroup(NewsContext& context) {
    // The refusal is logged before the message is shown, so it is recorded even if the user
    // dismisses the message.
    context.ports.appendTravelLog(RestrictedGroupLine);
    context.messages.showMessage(dialogs::StyleOk,
                                 QStringLiteral("That newsgroup has been restricted by the "
                                                "Administrator."),
                                 {}, {}, QStringLiteral("3074"));
}

void showNewsError(NewsContext& context, const Error& error) {
    if (error.number == ServerNotFoundError) {
        context.messages.showMessage(dialogs::StyleOk,
                                     QStringLiteral("The News Server : ") +
                                         context.session.state.NewsServer +
                                         QStringLiteral(" cannot be found."),
                                     {}, {}, QStringLiteral("3073"));
        return;
    }
    // A cancelled operation shows nothing.
    if (error.number == CancelledError)
        return;
    // Any other error shows its number as the main line and its text beneath it.
    context.messages.showMessage(dialogs::StyleOk, QString::number(error.number), error.text, {},
                                 QStringLiteral("2999"));
}

} // namespace hv::news
