/*
 * Shows the administration menu: six picture buttons in two rows of three, each leading to one
 * screen. The constructor remembers the current help file and switches to the administration help.
 * done restores the remembered help file and runs onUnload, once only. openScreen hides the menu
 * while a screen is up and shows it again when that screen finishes or is destroyed.
 */
#include "admin/forms/frmsetupmain.h"

#include "admin/forms/frmratings.h"
#include "admin/forms/frmusage.h"
#include "admin/forms/frmuserlist.h"
#include "session/forms/centerform.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace hv::admin {

namespace {
struct SetupButton {
    const char* caption;
    const char* balloon;
    const char* name;
};
// Index i sets the button's place, row i/3 and column i%3 (e.g. 4 goes to row 1, column 1), and is
// the value passed to cmdSetupClick.
constexpr SetupButton Buttons[6] = {
    {"Users", "Click to add, remove or change a user's profile.", "cmdSetup(0)"},
    {"Ratings", "Click to add, remove or change the ratings.", "cmdSetup(1)"},
    {"Usage", "Click to view a 3 month Internet Usage summary for all users.", "cmdSetup(2)"},
    {"Network", "Click to change your Internet configuration settings.", "cmdSetup(3)"},
    {"Razo Zoded", "Click setup other settings.", "cmdSetup(4)"},
    {"E&xit", "Click to exit.", "cmdSetup(5)"},
};
} // namespace

frmSetupMain::frmSetupMain(AdminContext& context, std::function<void()> onUnload, QWidget* parent)
    : QDialog(parent), context_(context), onUnload_(std::move(onUnload)),
      previousHelp_(context.help.currentFile()) {
    setObjectName(QStringLiteral("frmSetupMain"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(session::suiteIcon());
    setWindowTitle(adminCaption(QStringLiteral("Setup")));
    context_.help.setCurrentFile(dialogs::HelpFile::Admnhelp);

    auto* layout = new QHBoxLayout(this);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(session::suitePicture(QStringLiteral("main")).scaledToHeight(160));
    Image1->setAccessibleName(QStringLiteral("Halvoran"));
    layout->addWidget(Image1);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    const bool balloons = context_.balloonsOn();
    for (int i = 0; i < 6; ++i) {
        QPushButton* b =
            pictureButton(this, QLatin1String(Buttons[i].caption), QLatin1String(Buttons[i].name));
        b->setMinimumSize(96, 64);
        setBalloon(b, QLatin1String(Buttons[i].balloon), balloons);
        grid->addWidget(b, i / 3, i % 3);
        connect(b, &QPushButton::clicked, this, [this, i] { cmdSetupClick(i); });
        cmdSetup[size_t(i)] = b;
    }
    // Without an Internet settings screen in this program the button has nothing to open.
    cmdSetup[3]->setEnabled(bool(context_.openNetworkSettings));
    cmdSetup[0]->setDefault(true);
    setFixedSize(sizeHint());
}

frmSetupMain::~frmSetupMain() {
    // Its screens go with it and must not show a menu that is being destroyed.
    for (QObject* child : children())
        QObject::disconnect(child, nullptr, this, nullptr);
}

// A null screen only clears the hourglass set by the caller, and the menu stays shown.
void frmSetupMain::openScreen(QWidget* screen) {
    if (!screen) {
        session::showDefaultPointer();
        return;
    }
    screen->setAttribute(Qt::WA_DeleteOnClose);
    const auto back = [this] {
        show();
        session::showDefaultPointer();
    };
    // finished when it is a dialog: the menu may itself be going away with its screens.
    if (auto* dialog = qobject_cast<QDialog*>(screen))
        connect(dialog, &QDialog::finished, this, back);
    else
        connect(screen, &QObject::destroyed, this, back);
    screen->show();
    hide();
}

void frmSetupMain::cmdSetupClick(int index) {
    switch (index) {
    case 0:
        // The hourglass stays until back runs or the menu is activated again.
        session::showHourglass();
        openScreen(new frmUserList(context_, this));
        return;
    case 1:
        session::showHourglass();
        openScreen(new frmRatings(context_, this));
        return;
    case 2:
        session::showHourglass();
        openScreen(new frmUsage(context_, this));
        return;
    case 3:
        // The button is already disabled when openNetworkSettings is empty, but the check guards
        // direct calls to cmdSetupClick.
        if (context_.openNetworkSettings) {
            session::showHourglass();
            openScreen(context_.openNetworkSettings(this));
        }
        return;
    case 4:
        return;
    case 5:
        close();
        return;
    }
}

void frmSetupMain::changeEvent(QEvent* event) {
    // Activating the menu again clears any hourglass left from opening or closing a screen.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        session::showDefaultPointer();
    QDialog::changeEvent(event);
}

// Close box, Escape and Exit all end here.
void frmSetupMain::done(int result) {
    // unloaded_ makes the help restore and onUnload run once, even though done can be reached more
    // than once through the close box, Escape or Exit.
    if (!unloaded_) {
        unloaded_ = true;
        context_.help.setCurrentFile(previousHelp_);
        if (onUnload_)
            onUnload_();
    }
    QDialog::done(result);
}

} // namespace hv::admin
