#include "admin/forms/installwindows.h"

#include "admin/forms/admincontext.h"
#include "admin/forms/frmsetupmain.h"
#include "session/forms/windowregistry.h"

#include <memory>

namespace hv::admin {

void installWindows(session::SuiteContext& context) {
    auto admin = std::make_shared<AdminContext>(context.session.layout, context.messages,
                                                context.plain, context.help);
    admin->balloonsOn = [&session = context.session] { return session.state.BalloonsOn; };
    session::WindowRegistry& windows = context.windows;
    context.windows.registerWindow(session::SuiteWindow::Administration, [admin, &windows] {
        return new frmSetupMain(*admin, [&windows] { windows.ShowWindow(0); });
    });
}

} // namespace hv::admin
