#pragma once

// Stand-ins for the desktop ports that window tests hand to a suite context.

#include "platform/launcher.h"
#include "session/session.h"

#include <QStringList>

namespace hv::testsupport {

// The platform's plain message box: keeps what it shows, answers every question No.
struct PlainLog : session::PlainMessages {
    QStringList shown;
    void show(const QString& text, session::AlertIcon) override { shown << text; }
    bool ask(const QString&) override { return false; }
};

// A desktop that starts no program.
struct NoLauncher : platform::Launcher {
    bool start(const QString&, const QStringList&) override { return false; }
};

} // namespace hv::testsupport
