/*
 * Starts the wizard program: builds Qt prompts and a PPP phone book, starts the wizard with a help
 * callback bound to the program folder, and runs the event loop until the wizard's ended signal
 * supplies the exit code.
 */
#include "wizard/forms/wizard_main.h"

#include "connection/phonebook.h"
#include "dialogs/forms/help.h"
#include "wizard/forms/qtprompts.h"
#include "wizard/forms/wizard.h"

#include <QApplication>

namespace hv::wizard {

namespace {

// An unset variable and one set to an empty string both fall back to the default folder.
QString environmentFolder(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

} // namespace

int WizardMain(const QString& programFolder) {
    QtPrompts prompts;
    connection::PppPhonebook phonebook(
        environmentFolder("HALVORAN_PPP_PEERS", QStringLiteral("/etc/ppp/peers")),
        environmentFolder("HALVORAN_DEVICES", QStringLiteral("/dev")));
    std::unique_ptr<Wizard> wizard =
        StartWizard(prompts, phonebook, programFolder, [programFolder](int context) {
            dialogs::showHelp(programFolder, dialogs::HelpFile::Hsetupw, context);
        });
    // A null wizard did not start, so the program exits with 1 before any event loop runs.
    if (!wizard)
        return 1;
    // The screens take turns; the wizard alone decides when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(wizard.get(), &Wizard::ended, qApp,
                     [](int code) { QCoreApplication::exit(code); });
    return QApplication::exec();
}

} // namespace hv::wizard
