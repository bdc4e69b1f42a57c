#include "platform/launcher.h"
#include "platform/programfolder.h"
#include "session/forms/main.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvoran"));
    hv::platform::ProcessLauncher launcher;
    return hv::session::Main(hv::platform::programFolder(QApplication::applicationDirPath()),
                             launcher, QApplication::arguments().mid(1));
}
