#include "mail/forms/emailfrm.h"
#include "platform/launcher.h"
#include "platform/programfolder.h"
#include "session/forms/main.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvoran"));
    hv::platform::ProcessLauncher launcher;
    // Each subsystem with windows adds its installer here.
    const std::vector<hv::session::WindowInstaller> installers{hv::mail::installWindows};
    return hv::session::Main(hv::platform::programFolder(QApplication::applicationDirPath()),
                             launcher, QApplication::arguments().mid(1), installers);
}
