/*
 * Drives the six screens as separate top-level windows, one shown at a time. Each screen's Back
 * and Next signals are routed to go, which hides the current screen and shows the target, but Next
 * first waits for the screen's own check to pass. Screen One branches to the LAN, existing-entry
 * or new-entry path, and newEntry_ and existingEntry_ record the branch so that Screen Three's
 * Back returns the same way and choices reads the right screen. Finish runs CreateInitialData on a
 * worker thread while the admin screen is disabled. The result comes back on the wizard's thread
 * and either ends the wizard or re-enables the screen.
 */
#include "wizard/forms/wizard.h"

#include "platform/registry.h"
#include "wizard/addresscheck.h"
#include "wizard/forms/frmadmin.h"
#include "wizard/forms/frmconnection.h"
#include "wizard/forms/frmdialer.h"
#include "wizard/forms/frmnewdialer.h"
#include "wizard/forms/frmsetupnews.h"
#include "wizard/forms/frmwelcome.h"

#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QThread>

namespace hv::wizard {

namespace {

// The hourglass from a Next until the next screen is up.
class Hourglass {
public:
    // Override cursors stack, so each set paired with its restore leaves the cursor as it was.
    Hourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QGuiApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

} // namespace

Wizard::Wizard(WizardPrompts& prompts, connection::Phonebook& phonebook, QString programFolder,
               WizardHelp help)
    : context_(std::make_unique<WizardContext>(
          WizardContext{prompts, phonebook, std::move(programFolder)})),
      help_(std::move(help)) {
    // The screens have no parent widget, so each is a window of its own and the destructor deletes
    // it.
    welcome_ = new frmWelcome(*context_);
    connection_ = new frmConnection(*context_);
    dialer_ = new frmDialer(*context_);
    newDialer_ = new frmNewDialer(*context_);
    setupNews_ = new frmSetupNews(*context_);
    admin_ = new frmAdmin(*context_);
    for (WizardScreen* s :
         {static_cast<WizardScreen*>(welcome_), static_cast<WizardScreen*>(connection_),
          static_cast<WizardScreen*>(dialer_), static_cast<WizardScreen*>(newDialer_),
          static_cast<WizardScreen*>(setupNews_), static_cast<WizardScreen*>(admin_)})
        wire(s);
    // One size for every screen, so the wizard does not jump about as the screens change.
    const std::initializer_list<WizardScreen*> screens{welcome_,   connection_, dialer_,
                                                       newDialer_, setupNews_,  admin_};
    // For example, hints of 400x300 and 360x340 expand to 400x340, which then becomes the fixed
    // size of all six screens.
    QSize size;
    for (WizardScreen* s : screens)
        size = size.expandedTo(s->sizeHint());
    for (WizardScreen* s : screens)
        s->setFixedSize(size);

    connect(welcome_, &WizardScreen::nextRequested, this, [this] { go(connection_); });
    connect(connection_, &WizardScreen::backRequested, this, [this] { go(welcome_); });
    connect(connection_, &WizardScreen::nextRequested, this, &Wizard::connectionNext);
    connect(dialer_, &WizardScreen::backRequested, this, [this] { go(connection_); });
    connect(dialer_, &WizardScreen::nextRequested, this, [this] {
        // A failed check has already shown its message, so the wizard simply stays on the screen.
        if (dialer_->mayGoOn())
            go(setupNews_);
    });
    connect(newDialer_, &WizardScreen::backRequested, this, [this] { go(connection_); });
    connect(newDialer_, &WizardScreen::nextRequested, this, [this] {
        if (newDialer_->mayGoOn())
            go(setupNews_);
    });
    connect(setupNews_, &WizardScreen::backRequested, this, &Wizard::setupNewsBack);
    connect(setupNews_, &WizardScreen::nextRequested, this, [this] {
        if (setupNews_->mayGoOn())
            go(admin_);
    });
    connect(admin_, &WizardScreen::backRequested, this, [this] { go(setupNews_); });
    connect(admin_, &WizardScreen::finishRequested, this, &Wizard::finish);
}

Wizard::~Wizard() {
    // A running worker is waited for, so the thread has stopped before it is deleted. The finished
    // handler is tied to this object, so it does not run once the wizard is gone.
    if (worker_) {
        worker_->wait();
        delete worker_;
    }
    for (QWidget* s : std::initializer_list<QWidget*>{welcome_, connection_, dialer_, newDialer_,
                                                      setupNews_, admin_})
        delete s;
}

void Wizard::wire(WizardScreen* screen) {
    // An empty help function makes Help do nothing.
    connect(screen, &WizardScreen::helpRequested, this, [this](int context) {
        if (help_)
            help_(context);
    });
    connect(screen, &WizardScreen::cancelRequested, this, &Wizard::cancel);
}

void Wizard::start() {
    go(welcome_);
}

void Wizard::go(WizardScreen* screen) {
    // The hourglass lasts only for the switch and is restored when go returns.
    Hourglass hourglass;
    // Going to the screen already shown just raises and activates it again.
    if (current_ && current_ != screen)
        current_->hide();
    current_ = screen;
    screen->show();
    screen->raise();
    screen->activateWindow();
}

void Wizard::cancel() {
    // Cancel is ignored while the data files are being made.
    if (working_)
        return;
    if (context_->prompts.ask(WizardText::cancelQuestion()) == PromptAnswer::Yes)
        end(Cancelled);
}

void Wizard::connectionNext() {
    if (connection_->localNetwork()) {
        // Both flags false marks the LAN path, which skips Screen Two.
        newEntry_ = false;
        existingEntry_ = false;
        go(setupNews_);
        return;
    }
    switch (context_->prompts.askYesNoCancel(WizardText::existingDialerQuestion())) {
    case PromptAnswer::Yes:
        newEntry_ = false;
        existingEntry_ = true;
        go(dialer_);
        break;
    case PromptAnswer::No:
        newEntry_ = true;
        existingEntry_ = false;
        go(newDialer_);
        break;
    case PromptAnswer::Cancel:
        // Cancel in the question leaves Screen One shown and the path flags unchanged.
        break;
    }
}

void Wizard::setupNewsBack() {
    // Goes back along the path chosen on Screen One: the new-entry screen, the existing-entry
    // screen, or straight to Screen One for a LAN.
    if (newEntry_)
        go(newDialer_);
    else if (existingEntry_)
        go(dialer_);
    else
        go(connection_);
}

SetupChoices Wizard::choices() const {
    using C = SetupChoices::Connection;
    SetupChoices c;
    if (newEntry_) {
        c.connection = C::PhoneNewEntry;
        c.dialUserName = newDialer_->userName();
        c.dialPassword = newDialer_->password();
        c.phoneNumber = newDialer_->phoneNumber();
        c.newEntry = newDialer_->entry();
    } else {
        c.connection = existingEntry_ ? C::PhoneExistingEntry : C::LocalNetwork;
        if (existingEntry_)
            c.entryName = dialer_->entryName();
        c.dialUserName = dialer_->userName();
        c.dialPassword = dialer_->password();
        c.phoneNumber = dialer_->phoneNumber();
    }
    c.startingPage = setupNews_->startingPage();
    c.newsServer = setupNews_->newsServer();
    c.pop3Port = setupNews_->pop3();
    c.smtpPort = setupNews_->smtp();
    c.nntpPort = setupNews_->nntp();
    c.adminName = admin_->userName();
    c.adminPassword = admin_->password();
    c.hasEmail = admin_->hasEmail();
    // The e-mail fields keep their defaults unless the admin screen reports an e-mail account.
    if (c.hasEmail) {
        c.emailAddress = admin_->emailAddress();
        c.emailPassword = admin_->emailPassword();
        c.emailServer = admin_->emailServer();
    }
    return c;
}

void Wizard::finish() {
    // working_ stops a second Finish while the first still runs. mayFinish shows its own message
    // when it refuses.
    if (working_ || !admin_->mayFinish())
        return;
    working_ = true;
    admin_->setEnabled(false);
    // This cursor is restored in the finished handler, so it spans the worker's whole run.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);

    // Hashing the password and writing the files take a while: off the window's thread. The
    // screens stay disabled meanwhile, so nothing else touches the phone book.
    struct Outcome {
        Status status;
        QStringList notices;
    };
    // The outcome is shared: the worker writes it and the finished handler reads it once the
    // thread has ended. The choices and folder are copied into the lambda, and the phone book goes
    // in by pointer.
    auto outcome = std::make_shared<Outcome>();
    const SetupChoices chosen = choices();
    const QString folder = context_->programFolder;
    connection::Phonebook* phonebook = &context_->phonebook;
    QThread* worker = worker_ = QThread::create([outcome, chosen, folder, phonebook] {
        // The registry is opened inside the worker, so it is made and destroyed on that thread.
        platform::Registry machine(platform::machineRegistryFile(folder));
        outcome->status =
            CreateInitialData(folder, chosen, *phonebook, machine,
                              [outcome](const QString& text) { outcome->notices << text; });
    });
    // With this object as context, the handler runs on the wizard's thread. deleteLater frees the
    // thread object once control returns to the event loop.
    connect(worker, &QThread::finished, this, [this, worker, outcome] {
        worker->deleteLater();
        worker_ = nullptr;
        QGuiApplication::restoreOverrideCursor();
        created(outcome->status, outcome->notices);
    });
    worker->start();
}

void Wizard::created(const Status& status, const QStringList& notices) {
    for (const QString& notice : notices)
        context_->prompts.inform(notice, PromptIcon::Information);
    // working_ is cleared only after every notice has been shown, so Cancel and Finish stay
    // ignored while those modal boxes are up.
    working_ = false;
    if (status) {
        end(Finished);
        return;
    }
    // Nothing was left behind; the administrator may try again or go back.
    admin_->setEnabled(true);
    // The error is shown after the screen is enabled again, so the admin can act on it at once.
    context_->prompts.inform(status.error().display(), PromptIcon::Information);
}

void Wizard::end(int exitCode) {
    // The shown screen is hidden and current_ cleared before the exit code is announced, so
    // current reports none to any receiver.
    if (current_)
        current_->hide();
    current_ = nullptr;
    Q_EMIT ended(exitCode);
}

std::unique_ptr<Wizard> StartWizard(WizardPrompts& prompts, connection::Phonebook& phonebook,
                                    const QString& programFolder, WizardHelp help) {
    // When SystemFileExists reports the folder already set up, the refusal is shown and the caller
    // gets no wizard.
    if (SystemFileExists(programFolder)) {
        prompts.inform(WizardText::alreadySetUp(), PromptIcon::Information);
        return nullptr;
    }
    auto wizard = std::make_unique<Wizard>(prompts, phonebook, programFolder, std::move(help));
    wizard->start();
    return wizard;
}

} // namespace hv::wizard
