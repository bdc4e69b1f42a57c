#include "platform/programfolder.h"
#include "wizard/addresscheck.h"
#include "wizard/forms/wizard_main.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("HSetupW"));
    const QString folder = hv::platform::programFolder(QApplication::applicationDirPath());
    // Started by hand, or over a suite that is set up already: say so and change nothing.
    if (const auto refusal = hv::wizard::StartRefusal(QApplication::arguments().mid(1), folder)) {
        QMessageBox::information(nullptr, QStringLiteral("HSetupW"), *refusal);
        return 1;
    }
    return hv::wizard::WizardMain(folder);
}
