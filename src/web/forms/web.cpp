/*
 * Registers the browser as a suite window and gives it a per-user web profile. installWindows
 * makes one shared Browser that holds the hooks, a BrowserState and a profile created on first
 * use. The registry's create callback builds each frmWeb from that Browser, so every browser
 * window shares one profile, one state and one set of hooks. Of the two show callbacks, one
 * maximizes the window and starts Timer1 at 100 ms; the other maximizes it and goes to the
 * scrapbook address.
 */
#include "web/forms/web.h"

#include "session/forms/windowregistry.h"

#include <QDir>
#include <QWebEngineProfile>

#include <memory>

namespace hv::web {

// For example, "/opt/hv" and user "7" give "/opt/hv/web/7".
QString profileFolder(const QString& programFolder, const QString& userNumber) {
    return QDir(programFolder).filePath(QStringLiteral("web/") + userNumber);
}

namespace {

// Lives as long as the program's window registry: the profile is made at the first opening,
// for the user who is logged on, and outlasts every browser window.
struct Browser {
    std::unique_ptr<QWebEngineProfile> profile;
    BrowserState state;
    BrowserHooks hooks;

    QWebEngineProfile& profileFor(const session::Session& s) {
        // The profile is made once, for the user of the first call; later calls return it whatever
        // user s names.
        if (!profile) {
            const QString folder = profileFolder(s.layout.programFolder(), s.CurrentUser.Number);
            QDir().mkpath(folder);
            // Only the owner may read, write or enter the folder.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // A profile with a storage name keeps its data on disk; the paths below place that
            // data under the user's folder.
            profile = std::make_unique<QWebEngineProfile>(QStringLiteral("halvoran-") +
                                                          s.CurrentUser.Number);
            profile->setPersistentStoragePath(folder + QStringLiteral("/storage"));
            profile->setCachePath(folder + QStringLiteral("/cache"));
            // Session cookies are kept on disk too, so logins survive a restart.
            profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
            profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        }
        return *profile;
    }
};

} // namespace

void installWindows(session::SuiteContext& context, BrowserHooks hooks) {
    // Each callback holds this pointer, so the Browser lives as long as the registry keeps the
    // callbacks.
    auto browser = std::make_shared<Browser>();
    browser->hooks = std::move(hooks);
    // Captured raw, so context must outlive the registered callbacks.
    session::SuiteContext* c = &context;
    context.windows.registerWindow(session::SuiteWindow::Browser,
                                   {[c, browser]() -> QWidget* {
                                        return new frmWeb(c->session, c->messages, c->windows,
                                                          browser->profileFor(c->session),
                                                          browser->hooks, browser->state);
                                    },
                                    [](QWidget* w) {
                                        w->showMaximized();
                                        // The cast relies on w having come from the create
                                        // callback above.
                                        static_cast<frmWeb*>(w)->Timer1.start(100);
                                    },
                                    [](QWidget* w) {
                                        w->showMaximized();
                                        static_cast<frmWeb*>(w)->goToScrapbookAddress();
                                    }});
}

} // namespace hv::web
