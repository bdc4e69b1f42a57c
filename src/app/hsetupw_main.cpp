#include "platform/launcher.h"
#include "platform/programfolder.h"
#include "session/startup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#ifdef HALVORAN_HAS_WIZARD
#include "wizard/forms/wizard_main.h"
#endif

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("HSetupW"));
    const QString folder = hv::platform::programFolder(QApplication::applicationDirPath());
    const QStringList args = QApplication::arguments().mid(1);
    if (args != QStringList{QString::fromUtf16(hv::platform::LaunchToken)}) {
        QMessageBox::critical(nullptr, QStringLiteral("HSetupW"),
                              QStringLiteral("This EXE can be only run from Brindell's Halvoran."));
        return 1;
    }
#ifdef HALVORAN_HAS_WIZARD
    return hv::wizard::WizardMain(folder);
#else
    return 0;
#endif
}
