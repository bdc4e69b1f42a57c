#include "admin/forms/installwindows.h"
#include "connection/forms/install.h"
#include "mail/forms/emailfrm.h"
#include "mail/forms/frmsendmail.h"
#include "mail/forms/frmsendstatus.h"
#include "news/forms/install.h"
#include "platform/launcher.h"
#include "platform/programfolder.h"
#include "scrapbook/forms/scrapbookwindows.h"
#include "session/forms/main.h"
#include "session/forms/windowregistry.h"
#include "web/forms/downloads.h"
#include "web/forms/web.h"

#include <QApplication>

namespace {

// What the browser may hand to the other windows of the suite.
void installBrowser(hv::session::SuiteContext& c) {
    hv::web::BrowserHooks hooks;
    hooks.startDownload = [&c](const QString& address) {
        hv::web::openDownload(c, address, c.windows.loaded(hv::session::SuiteWindow::Browser));
    };
    hooks.addFavourite = [&c](const QString& address, const QString& title) {
        hv::scrapbook::addFavourite(c.windows, address, title);
    };
    hooks.openScrapbook = [&c] { return hv::scrapbook::openFromBrowser(c.windows); };
    hooks.composeMail = [&c](const QString& to, const QString& subject, const QString& letter) {
        hv::mail::ComposeRequest request;
        request.mode = 0;
        request.to = to;
        request.subject = subject;
        request.letter = letter;
        // A page's text goes as it is; a letter to a mail link is wrapped.
        request.wrapLetter = letter.isEmpty();
        c.session.state.NextWindow = 2;
        hv::mail::openCompose(c.windows, request);
    };
    hv::web::installWindows(c, std::move(hooks));
}

// The mail client, its compose window and the sending window behind it.
void installMail(hv::session::SuiteContext& c) {
    hv::mail::ComposeHooks hooks;
    hooks.send = hv::mail::makeSendFunction(c);
    hv::mail::installWindows(c, std::move(hooks));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvoran"));
    hv::platform::ProcessLauncher launcher;
    // Each subsystem with windows adds its installer here.
    // clang-format off
    const std::vector<hv::session::WindowInstaller> installers{
        hv::admin::installWindows,
        hv::connection::installWindows,
        installMail,
        hv::news::installWindows,
        hv::scrapbook::installWindows,
        installBrowser,
    };
    // clang-format on
    return hv::session::Main(hv::platform::programFolder(QApplication::applicationDirPath()),
                             launcher, QApplication::arguments().mid(1), installers);
}
