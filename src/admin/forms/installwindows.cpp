/*
 * Hooks the administration windows into the suite. It builds a shared AdminContext and a
 * NetworkSettingsPorts, lets AdminContext open the Internet settings window through them, and
 * registers a factory that makes frmSetupMain. Both objects are held by shared pointers captured
 * in the lambdas, so they live as long as those lambdas do.
 */
#include "admin/forms/installwindows.h"

#include "admin/forms/admincontext.h"
#include "admin/forms/frmsetupmain.h"
#include "connection/forms/frmdialersetup.h"
#include "connection/forms/frminternetsetup.h"
#include "connection/phonebook.h"
#include "session/forms/windowregistry.h"

#include <memory>

namespace hv::admin {

namespace {

// An unset variable and an empty one both give the fallback; for example, no peers variable gives
// /etc/ppp/peers.
QString environmentFolder(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// The Internet settings window's outside world; it lives as long as the menu can open it.
struct NetworkSettingsPorts {
    // phonebook is declared before context and dialerSetup, so it is built first even though their
    // initializers refer to it; context precedes dialerSetup, so context.openHelp is ready when
    // dialerSetup copies it.
    NetworkSettingsPorts(session::SuiteContext& suite, std::function<void(int)> openHelp)
        : context{suite.session.layout.systemFile(),
                  suite.internet,
                  phonebook,
                  suite.messages,
                  suite.plain,
                  std::move(openHelp),
                  true,
                  true,
                  {},
                  {}},
          dialerSetup{phonebook, suite.plain, context.openHelp} {
        context.openDialerSetup = [this](QWidget* parent, const QString& entry, bool change) {
            connection::openDialerSetup(dialerSetup, parent, entry, change);
        };
    }

    connection::PppPhonebook phonebook{
        environmentFolder("HALVORAN_PPP_PEERS", QStringLiteral("/etc/ppp/peers")),
        environmentFolder("HALVORAN_DEVICES", QStringLiteral("/dev"))};
    // Only the administrator reaches this menu, so the stored dial-in password may be shown.
    connection::InternetSetupContext context;
    connection::DialerSetupContext dialerSetup;
};

} // namespace

void installWindows(session::SuiteContext& context) {
    auto admin = std::make_shared<AdminContext>(context.session.layout, context.messages,
                                                context.plain, context.help);
    // Reads the session flag on every call, so a change is seen the next time a window asks; the
    // session must outlive admin.
    admin->balloonsOn = [&session = context.session] { return session.state.BalloonsOn; };
    auto network = std::make_shared<NetworkSettingsPorts>(context, admin->openHelp);
    admin->openNetworkSettings = [network, admin](QWidget* parent) -> QWidget* {
        network->context.balloonsOn = admin->balloonsOn();
        return new connection::frmInternetSetup(network->context, parent);
    };
    session::WindowRegistry& windows = context.windows;
    context.windows.registerWindow(session::SuiteWindow::Administration, [admin, &windows] {
        return new frmSetupMain(*admin, [&windows] { windows.ShowWindow(0); });
    });
}

} // namespace hv::admin
