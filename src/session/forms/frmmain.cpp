/*
 * Runs the main screen: a background picture with a grid of picture buttons that open the suite's
 * windows, dial or hang up, show the connection status or exit. The buttons only report mouse
 * moves and presses; frmMain swaps their Normal, Over and ClickOn pictures and remembers the one
 * under the mouse in hot_. Buttons are enabled from the window registry, the user's refusals and
 * the clock's online state. A minute timer drives the session clock, the clock's ports call back
 * here, and end() finishes the program after a confirmed exit or a forced log-off.
 */
#include "session/forms/frmmain.h"

#include "dialogs/forms/accessiblerole.h"
#include "dialogs/forms/help.h"
#include "session/forms/centerform.h"
#include "session/forms/frmtime.h"
#include "session/forms/windowregistry.h"
#include "session/log.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOption>

namespace hv::session {

namespace {

// Where the buttons sit on the background picture: two columns of four rows.
constexpr int ButtonLeft[2] = {147, 343};
constexpr int ButtonTop = 96;
// Button i sits in column i % 2 and row i / 2: button 5 lands at x 343 and y 96 + 2 × 92 = 280.
constexpr int ButtonPitch = 92;

// Names a button's artwork by index and look: index 3 with "over" gives "button3-over".
QString lookName(int index, const char* look) {
    return QStringLiteral("button%1-%2").arg(index).arg(QLatin1String(look));
}

} // namespace

PictureButton::PictureButton(QWidget* parent) : QAbstractButton(parent) {
    // Mouse tracking delivers moves without a pressed mouse button, which the hover picture needs;
    // strong focus lets the keyboard reach the button.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void PictureButton::setPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

QSize PictureButton::sizeHint() const {
    // Without a picture the button still gets a 150 × 80 place; otherwise it is exactly as large
    // as its picture.
    return picture_.isNull() ? QSize(150, 80) : picture_.size();
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (isEnabled()) {
        p.drawPixmap(0, 0, picture_);
    } else {
        QStyleOption option;
        option.initFrom(this);
        // A disabled button shows the style's greyed form of its current picture rather than a
        // separate piece of artwork.
        p.drawPixmap(0, 0, style()->generatedIconPixmap(QIcon::Disabled, picture_, &option));
    }
    if (hasFocus()) {
        // The style's dotted focus frame is lost in the artwork: a ring of two contrasting
        // colours shows on any picture.
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.setPen(QPen(Qt::white, 5));
        p.drawRoundedRect(ring, 8, 8);
        p.setPen(QPen(palette().color(QPalette::Highlight), 3));
        p.drawRoundedRect(ring, 8, 8);
    }
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
    // Enter presses a focused picture button as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PictureButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // Entering counts as a move, so a button takes its hover picture even before the mouse moves
    // inside it.
    Q_EMIT mouseMoved();
}

void PictureButton::mouseMoveEvent(QMouseEvent* event) {
    QAbstractButton::mouseMoveEvent(event);
    event->accept(); // not the background's move
    Q_EMIT mouseMoved();
}

void PictureButton::mousePressEvent(QMouseEvent* event) {
    // mouseDown goes out before the base class handles the press, so the pressed picture is
    // already set when the button reacts.
    Q_EMIT mouseDown();
    QAbstractButton::mousePressEvent(event);
}

// The window hints leave out maximising for this fixed-size screen. ownHelp_ is declared before
// help_, so help_ can point at it here until setApplicationHelp replaces it.
frmMain::frmMain(Session& session, dialogs::MessageBox& messages, PlainMessages& plain,
                 WindowRegistry& windows, std::function<void(int)> endProgram, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      session_(session), messages_(messages), plain_(plain), windows_(windows),
      endProgram_(std::move(endProgram)), ownHelp_(session.layout.programFolder()),
      help_(&ownHelp_) {
    setObjectName(QStringLiteral("frmMain"));
    dialogs::setAccessibleRole(staticMetaObject, QAccessible::Window);
    setWindowTitle(MainText::title());
    setWindowIcon(suiteIcon());

    MP = new QLabel(this);
    MP->setObjectName(QStringLiteral("MP"));
    MP->setAccessibleName(MainText::title());
    MP->setPixmap(suitePicture(QStringLiteral("main")));
    MP->setMouseTracking(true);
    // The filter lets the bare background report moves and the mouse leaving, which put the hot
    // button back to normal.
    MP->installEventFilter(this);
    for (int i = 0; i < ButtonCount; ++i) {
        // The buttons are children of the background label, so their geometry is in the picture's
        // own coordinates.
        auto* button = new PictureButton(MP);
        button->setObjectName(QStringLiteral("Button(%1)").arg(i));
        button->setAccessibleName(buttonCaption(i));
        button->setPicture(suitePicture(lookName(i, "normal")));
        // Over and ClickOn are loaded here; Normal is filled in Load from the picture each button
        // shows by then.
        Over[size_t(i)] = suitePicture(lookName(i, "over"));
        ClickOn[size_t(i)] = suitePicture(lookName(i, "clickon"));
        button->setGeometry(ButtonLeft[i % 2], ButtonTop + (i / 2) * ButtonPitch,
                            button->sizeHint().width(), button->sizeHint().height());
        // Each lambda captures its button's index, so one set of handlers serves every button.
        connect(button, &PictureButton::mouseMoved, this, [this, i] { ButtonMouseMove(i); });
        connect(button, &PictureButton::mouseDown, this, [this, i] { ButtonMouseDown(i); });
        connect(button, &QAbstractButton::clicked, this, [this, i] { ButtonClick(i); });
        Button[size_t(i)] = button;
    }
    // A window that registers later can enable its button; if it is the browser and the main
    // screen is active, a waiting command-line address opens at once.
    connect(&windows_, &WindowRegistry::windowRegistered, this, [this](SuiteWindow window) {
        updateButtons();
        if (window == SuiteWindow::Browser && isActiveWindow())
            openCommandLineAddress();
    });
    windows_.setMainScreen(this);

    Timer1.setObjectName(QStringLiteral("Timer1"));
    connect(&Timer1, &QTimer::timeout, this, [this] {
        // Without a clock the timer still runs but does nothing.
        if (session_.clock)
            session_.clock->SessionTick();
    });
    // Only stored clock ports call back into the main screen; other port types get no callbacks.
    // Both capture this and are cleared again in the destructor.
    if (auto* ports = dynamic_cast<StoredClockPorts*>(session_.clockPorts.get())) {
        ports->onEndSession = [this] { EndSession(); };
        ports->onLineDropped = [this](const QString& reason) { lineDropped(reason); };
    }
    // The session asks through this whenever something must dial; it counts only a Yes answer as
    // true.
    session_.askToDial = [this] { return askToDial() == dialogs::AnswerYes; };

    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, this, [this] { dialogs::showHelp(*help_, HelpContext); });

    // Load runs last because it reads the pictures the buttons now show and enables the buttons
    // created above.
    Load();
}

// Every callback left in the session that captures this is cleared, so nothing the session keeps
// calls into a destroyed main screen.
frmMain::~frmMain() {
    session_.reachability = nullptr;
    if (auto* ports = dynamic_cast<StoredClockPorts*>(session_.clockPorts.get())) {
        ports->onEndSession = nullptr;
        ports->onLineDropped = nullptr;
    }
    session_.askToDial = nullptr;
}

void frmMain::followNetwork(NetworkReachability& reachability) {
    // From now on a change of reachability updates the buttons as well as the session's online
    // state.
    followReachability(session_, reachability, this, [this] { updateButtons(); });
}

void frmMain::Load() {
    // The window takes the background picture's size and cannot be resized.
    const QSize picture = MP->pixmap().size();
    MP->setGeometry(QRect(QPoint(0, 0), picture));
    setFixedSize(picture);

    if (session_.clock)
        session_.clock->start();
    // With ConnectionType 1 the timer does not start here; it starts when a dial is answered Yes,
    // in askToDial.
    if (session_.state.ConnectionType != 1)
        Timer1.start(60000);

    setWindowTitle(MainText::caption(session_.CurrentUser.Name));
    for (int i = 0; i < ButtonCount; ++i)
        Normal[size_t(i)] = Button[size_t(i)]->picture();
    updateButtons();
    SetBalloons();
    CenterForm(this);
}

// A button without a window, or whose window is registered, is available. Otherwise it is
// available only when clicking it shows a refusal, or when it is the dial button while online,
// where a click hangs up.
bool frmMain::buttonAvailable(int index) const {
    const std::optional<SuiteWindow> window = windowOfButton(index);
    if (!window || windows_.isRegistered(*window))
        return true;
    // A refusal needs no window: it must be able to show whatever the program holds.
    if (buttonRefusal(index, session_.CurrentUser, session_.state))
        return true;
    // Hanging up needs no dialer window either.
    return index == ButtonDial && session_.clock && session_.clock->Online;
}

void frmMain::updateButtons() {
    for (int i = 0; i < ButtonCount; ++i)
        Button[size_t(i)]->setEnabled(buttonAvailable(i));
}

void frmMain::SetBalloons() {
    for (int i = 0; i < ButtonCount; ++i)
        Button[size_t(i)]->setToolTip(session_.state.BalloonsOn ? buttonCaption(i) : QString());
}

void frmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Every activation refreshes the screen, including returning from another window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Activate();
}

void frmMain::Activate() {
    // The flag stops re-entry while Activate runs, since un-minimising or a message opened from
    // here can activate the window again; nothing happens once the program is ending.
    if (activating_ || ending_)
        return;
    activating_ = true;
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    session_.state.CurrentWindow = windowNumber(SuiteWindow::Main);
    // Clears any hourglass left on by the window the user came back from.
    showDefaultPointer();
    SetBalloons();
    updateButtons();
    openCommandLineAddress();
    activating_ = false;
}

void frmMain::openCommandLineAddress() {
    // The browser opens the address from the command line once and then clears it; until a
    // browser is there, the address waits for it.
    if (!session_.state.CommandLineAddress.isEmpty() && windows_.isRegistered(SuiteWindow::Browser))
        ButtonClick(ButtonBrowser);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    // Moving over the bare background, or leaving it, resets the hot button; the event is still
    // passed on, never swallowed.
    if (watched == MP && (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave))
        MPMouseMove();
    return QWidget::eventFilter(watched, event);
}

void frmMain::ButtonMouseMove(int index) {
    // Further moves over the same hot button change nothing, so its picture is not set again on
    // every move.
    if (index == hot_)
        return;
    // Only one button shows its hover picture: the previous hot one returns to normal first.
    if (hot_ >= 0)
        Button[size_t(hot_)]->setPicture(Normal[size_t(hot_)]);
    hot_ = index;
    Button[size_t(index)]->setPicture(Over[size_t(index)]);
}

void frmMain::ButtonMouseDown(int index) {
    // Pressing the hot button keeps it hot with the pressed picture; it returns to normal only
    // when the mouse moves onto another button or the background.
    if (hot_ >= 0 && hot_ != index)
        Button[size_t(hot_)]->setPicture(Normal[size_t(hot_)]);
    hot_ = index;
    Button[size_t(index)]->setPicture(ClickOn[size_t(index)]);
}

void frmMain::MPMouseMove() {
    if (hot_ < 0)
        return;
    Button[size_t(hot_)]->setPicture(Normal[size_t(hot_)]);
    hot_ = -1;
}

void frmMain::ButtonClick(int index) {
    // Indexes out of range, possible when the program calls in, and any click once the program is
    // ending are ignored.
    if (index < 0 || index >= ButtonCount || ending_)
        return;
    // The hourglass stays on while a window opens; Activate clears it when the main screen becomes
    // active again.
    showHourglass();
    // The refusal comes first: whether the window is there matters only to whoever may open it.
    if (const auto refusal = buttonRefusal(index, session_.CurrentUser, session_.state)) {
        messages_.showMessage(dialogs::StyleOk, refusal->text, {}, {}, refusal->helpContext);
        showDefaultPointer();
        return;
    }
    // A button whose window is missing does nothing, even when clicked from code while disabled.
    if (!buttonAvailable(index)) {
        showDefaultPointer();
        return;
    }
    switch (index) {
    case ButtonBrowser:
        openBrowser();
        return;
    case ButtonMail:
    case ButtonNews:
    case ButtonScrapbook:
    case ButtonAdministration:
        openWindow(*windowOfButton(index));
        return;
    case ButtonStatus:
        showStatus();
        return;
    case ButtonDial:
        dialOrHangUp();
        return;
    case ButtonExit:
        close();
        return;
    }
}

void frmMain::openWindow(SuiteWindow window) {
    if (!windows_.open(window)) {
        showDefaultPointer();
        return;
    }
    // Once the window has opened, the main screen is minimised and hidden; Activate lifts the
    // minimising when the screen is active again.
    setWindowState(windowState() | Qt::WindowMinimized);
    hide();
}

void frmMain::openBrowser() {
    // The browser opens only after going online succeeds; on failure nothing opens and the pointer
    // is reset.
    if (!goOnline(session_, messages_)) {
        showDefaultPointer();
        return;
    }
    openWindow(SuiteWindow::Browser);
}

int frmMain::askToDial() {
    if (!session_.clock)
        return 0;
    // The callback opens the dialer modally and, once it closes, reports whether the clock is
    // online.
    const int answer = session_.clock->AskToDial([this] {
        windows_.openModal(SuiteWindow::Dialer);
        return session_.clock->Online;
    });
    // The dialer starts the minute timer on connection; make sure it runs while online.
    if (answer == dialogs::AnswerYes && !Timer1.isActive())
        Timer1.start(60000);
    return answer;
}

void frmMain::dialOrHangUp() {
    if (session_.clock && session_.clock->Online) {
        // Online, the button asks before hanging up, with help context "3002"; offline it offers
        // to dial instead.
        if (messages_.showMessage(dialogs::StyleYesNo, MainText::currentlyConnected(),
                                  MainText::hangUpQuestion(), {},
                                  QStringLiteral("3002")) == dialogs::AnswerYes)
            hangUp();
    } else {
        askToDial();
    }
    // Either way the buttons then follow the new online state.
    updateButtons();
    showDefaultPointer();
}

void frmMain::hangUp() {
    if (session_.clockPorts)
        session_.clockPorts->hangUp();
    windows_.unload(SuiteWindow::Dialer);
    Timer1.stop();
    // A usage record that cannot be written is only logged; the hang-up goes on and the line is
    // marked offline.
    logDropped(lcSession, session_.clock->WriteUsageRecord(store::CommitDefault),
               "The usage record of the hang-up was not written");
    session_.clock->Online = false;
    showDefaultPointer();
    plain_.show(MainText::connectionEnded(), AlertIcon::Information);
}

void frmMain::lineDropped(const QString& reason) {
    // The clock stops counting at once; the minutes so far go into the usage record.
    Timer1.stop();
    if (session_.clock) {
        logDropped(lcSession, session_.clock->WriteUsageRecord(store::CommitDefault),
                   "The usage record of a lost line was not written");
        session_.clock->Online = false;
    }
    windows_.unload(SuiteWindow::Dialer);
    updateButtons();
    showDefaultPointer();
    // A reason, when given, goes on its own line under the standard text.
    plain_.show(reason.isEmpty() ? MainText::connectionEnded()
                                 : MainText::connectionEnded() + QLatin1Char('\n') + reason,
                AlertIcon::Information);
}

void frmMain::showStatus() {
    // Help in the status dialog reads help_ when clicked, so a help file set later with
    // setApplicationHelp applies there too.
    frmTime status(
        session_, [this](int context) { dialogs::showHelp(*help_, context); }, this);
    // exec blocks until the dialog closes; the dialog reads the clock once when built, so its
    // figures stay fixed while it is open.
    status.exec();
    showDefaultPointer();
}

void frmMain::closeEvent(QCloseEvent* event) {
    // Once the program is ending the close is accepted without asking; otherwise Unload asks and
    // may keep the window open.
    if (ending_ || Unload())
        event->accept();
    else
        event->ignore();
}

bool frmMain::Unload() {
    if (ending_)
        return true;
    if (messages_.showMessage(dialogs::StyleYesNo, MainText::exitQuestion(), {}, {},
                              QStringLiteral("3005")) != dialogs::AnswerYes) {
        showDefaultPointer();
        return false;
    }
    showHourglass();
    if (session_.clock && session_.clock->Online) {
        // Only with ConnectionType 1 does the exit hang up the line itself; other connection types
        // keep their line and just get the last usage record.
        if (session_.state.ConnectionType == 1) {
            if (session_.clockPorts)
                session_.clockPorts->hangUp();
            windows_.unload(SuiteWindow::Dialer);
            session_.clock->Online = false;
        }
        // The last record is written even when it holds no minutes.
        logDropped(lcSession, session_.clock->WriteUsageRecord(store::CommitDefault),
                   "The last usage record was not written");
    }
    Timer1.stop();
    saveSession(session_, windows_.saveScrapbook);
    end();
    return true;
}

void frmMain::EndSession() {
    // A forced log-off neither asks, hangs up nor writes a usage record: it stops the timer, saves
    // the session and ends.
    if (ending_)
        return;
    Timer1.stop();
    saveSession(session_, windows_.saveScrapbook);
    end();
}

void frmMain::end() {
    // ending_ is set first so Activate, ButtonClick, closeEvent, Unload and EndSession stop acting
    // before endProgram_ runs, and a later close is accepted at once.
    ending_ = true;
    showDefaultPointer();
    if (endProgram_)
        endProgram_(0);
}

} // namespace hv::session
