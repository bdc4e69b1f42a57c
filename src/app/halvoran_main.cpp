#include "platform/launcher.h"
#include "platform/programfolder.h"
#include "session/forms/main.h"
#include "web/forms/web.h"

#include <QApplication>

int main(int argc, char** argv) {
    // The browser's engine shares its drawing contexts with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvoran"));
    hv::platform::ProcessLauncher launcher;
    // Each subsystem with windows adds its installer here.
    const std::vector<hv::session::WindowInstaller> installers{
        [](hv::session::SuiteContext& c) { hv::web::installWindows(c); },
    };
    return hv::session::Main(hv::platform::programFolder(QApplication::applicationDirPath()),
                             launcher, QApplication::arguments().mid(1), installers);
}
