#pragma once

#include "wizard/forms/wizardscreen.h"
#include "wizard/initialdata.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

namespace hv::wizard {

class frmAdmin;
class frmConnection;
class frmDialer;
class frmNewDialer;
class frmSetupNews;
class frmWelcome;

// Opens the wizard's help at a context number.
using WizardHelp = std::function<void(int context)>;

// The six screens and the way between them. Nothing is written before Finished; Finished
// creates every data file (all or nothing) and the wizard ends.
class Wizard final : public QObject {
    Q_OBJECT
public:
    enum ExitCode { Finished = 0, Cancelled = 1 };

    Wizard(WizardPrompts& prompts, connection::Phonebook& phonebook, QString programFolder,
           WizardHelp help);
    ~Wizard() override;

    // Shows the welcome screen.
    void start();

    frmWelcome* welcome() const { return welcome_; }
    frmConnection* connectionScreen() const { return connection_; }
    frmDialer* dialer() const { return dialer_; }
    frmNewDialer* newDialer() const { return newDialer_; }
    frmSetupNews* setupNews() const { return setupNews_; }
    frmAdmin* admin() const { return admin_; }
    // The one screen shown, or none once the wizard has ended.
    WizardScreen* current() const { return current_; }

    // -1 when the administrator chose a new dial-up entry, else 0.
    int NewEntry() const { return newEntry_ ? -1 : 0; }
    // What the screens hold now, as CreateInitialData takes it.
    SetupChoices choices() const;

Q_SIGNALS:
    // The wizard is over: Finished after the data files were made, or Cancelled.
    void ended(int exitCode);

private:
    void wire(WizardScreen* screen);
    void go(WizardScreen* screen);
    void cancel();
    void connectionNext();
    void setupNewsBack();
    void finish();
    void created(const Status& status, const QStringList& notices);
    void end(int exitCode);

    std::unique_ptr<WizardContext> context_;
    WizardHelp help_;
    frmWelcome* welcome_;
    frmConnection* connection_;
    frmDialer* dialer_;
    frmNewDialer* newDialer_;
    frmSetupNews* setupNews_;
    frmAdmin* admin_;
    WizardScreen* current_ = nullptr;
    bool newEntry_ = false;
    bool existingEntry_ = false;
    bool working_ = false;
    QThread* worker_ = nullptr;
};

// The wizard for a program folder, its welcome screen shown; or, when the folder is set up
// already, the refusal shown and nothing.
std::unique_ptr<Wizard> StartWizard(WizardPrompts& prompts, connection::Phonebook& phonebook,
                                    const QString& programFolder, WizardHelp help);

} // namespace hv::wizard
