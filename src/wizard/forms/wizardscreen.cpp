/*
 * Builds the common frame of every wizard screen and turns its buttons, F1, Escape and the close
 * box into signals for the wizard to handle; a screen never moves on by itself. The constructor
 * lays out an optional picture beside a column of heading, body and button row, and subclasses
 * fill body() afterwards. Because the buttons exist before a subclass's inputs, the first show
 * reorders Tab so inputs come first. Each show then focuses the first input and centres the
 * dialog.
 */
#include "wizard/forms/wizardscreen.h"

#include "wizard/addresscheck.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

namespace hv::wizard {

WizardScreen::WizardScreen(WizardContext& context, const QString& formName, const QString& heading,
                           int helpContext, int buttons, bool withPicture, QWidget* parent)
    : QDialog(parent), context_(context), helpContext_(helpContext) {
    setObjectName(formName);
    setWindowTitle(WizardText::caption());
    setWindowIcon(QIcon(welcomePicture()));
    // Picture screens get a fixed border with a title bar only, so no close or other title buttons
    // appear.
    if (withPicture) {
        // A fixed dialog border without a control box.
        setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                       Qt::WindowTitleHint);
    }

    auto* outer = new QHBoxLayout(this);
    if (withPicture) {
        auto* picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("imgPicture"));
        picture->setAccessibleName(QStringLiteral("Halvoran"));
        picture->setPixmap(welcomePicture());
        picture->setAlignment(Qt::AlignTop);
        outer->addWidget(picture);
    }
    auto* column = new QVBoxLayout;
    outer->addLayout(column, 1);
    heading_ = new QLabel(heading, this);
    heading_->setObjectName(QStringLiteral("lblHeading"));
    heading_->setWordWrap(true);
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    column->addWidget(heading_);
    body_ = new QVBoxLayout;
    column->addLayout(body_, 1);

    auto* row = new QHBoxLayout;
    column->addLayout(row);
    if (buttons & Help) {
        help_ = addButton(row, QStringLiteral("Help (F1)"), QStringLiteral("cmdHelp"));
        connect(help_, &QPushButton::clicked, this, [this] { Q_EMIT helpRequested(helpContext_); });
    }
    // The stretch pushes Back, Next, Finished and Cancel to the right, leaving Help alone at the
    // left.
    row->addStretch(1);
    if (buttons & Back) {
        back_ = addButton(row, QStringLiteral("< Back"), QStringLiteral("cmdBack"));
        connect(back_, &QPushButton::clicked, this, &WizardScreen::backRequested);
    }
    if (buttons & Next) {
        next_ = addButton(row, QStringLiteral("Next >"), QStringLiteral("cmdNext"));
        next_->setDefault(true);
        connect(next_, &QPushButton::clicked, this, &WizardScreen::nextRequested);
    }
    if (buttons & Finished) {
        finished_ = addButton(row, QStringLiteral("Finished"), QStringLiteral("cmdFinished"));
        // On a screen with both Next and Finished, Finished is made default last; a dialog keeps
        // only one default push button, so Finished is the one Enter presses from an input.
        finished_->setDefault(true);
        connect(finished_, &QPushButton::clicked, this, &WizardScreen::finishRequested);
    }
    if (buttons & Cancel) {
        cancel_ = addButton(row, QStringLiteral("Cancel"), QStringLiteral("cmdCancel"));
        connect(cancel_, &QPushButton::clicked, this, &WizardScreen::cancelRequested);
    }

    // F1 works anywhere in the window, also on screens without a Help button, and emits the same
    // help context as the button.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    f1->setObjectName(QStringLiteral("helpKey"));
    f1->setContext(Qt::WindowShortcut);
    connect(f1, &QShortcut::activated, this, [this] { Q_EMIT helpRequested(helpContext_); });
}

QPushButton* WizardScreen::addButton(QBoxLayout* row, const QString& caption, const QString& name) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setAccessibleName(caption);
    // Enter presses the focused button; from an input it presses the screen's default button.
    button->setAutoDefault(true);
    row->addWidget(button);
    return button;
}

// When Cancel is absent or disabled, Escape does nothing and the dialog stays open, because
// QDialog::reject is never called.
void WizardScreen::reject() {
    // Escape is Cancel where the screen has one; the last screen has none.
    if (cancel_ && cancel_->isEnabled())
        Q_EMIT cancelRequested();
}

// The close is always refused; whether it counts as Cancel is left to reject().
void WizardScreen::closeEvent(QCloseEvent* event) {
    event->ignore();
    reject();
}

// Walks the window's focus ring once, from the dialog back round to itself, keeping only widgets
// of this window that accept Tab focus, in their current Tab order.
QList<QWidget*> WizardScreen::focusChain() const {
    QList<QWidget*> chain;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (w->window() == this && (w->focusPolicy() & Qt::TabFocus))
            chain << w;
    }
    return chain;
}

// Buttons never count as inputs and hidden or disabled widgets are skipped, so a screen with no
// usable input gets null.
QWidget* WizardScreen::firstInput() const {
    for (QWidget* w : focusChain()) {
        if (!qobject_cast<QPushButton*>(w) && w->isVisibleTo(this) && w->isEnabled())
            return w;
    }
    return nullptr;
}

void WizardScreen::putButtonsLast() {
    // The button row is made before a screen's inputs; Tab goes through the inputs first.
    QList<QWidget*> inputs, buttons;
    for (QWidget* w : focusChain())
        (qobject_cast<QPushButton*>(w) ? buttons : inputs) << w;
    // setTabOrder on each consecutive pair chains the inputs and then the buttons; with fewer than
    // two widgets nothing changes.
    const QList<QWidget*> order = inputs + buttons;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void WizardScreen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Reordering only on the first show keeps later shows from rebuilding the order.
    if (!tabOrderSet_) {
        putButtonsLast();
        tabOrderSet_ = true;
    }
    // Each screen opens ready for typing; a screen without inputs, on its default button.
    if (QWidget* input = firstInput())
        input->setFocus(Qt::OtherFocusReason);
    else if (next_)
        next_->setFocus(Qt::OtherFocusReason);
    // Recentred on every show: the frame's centre goes onto the centre of the primary screen's
    // available area, so a 400 by 300 frame on a 1920 by 1040 area starting at 0,0 gets its
    // top-left at 760, 370.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

QPixmap WizardScreen::welcomePicture() {
    // Painted once, on the first call, into a function-local static; every call returns a copy of
    // that pixmap, which also serves as the window icon.
    static const QPixmap picture = [] {
        // A 120 by 260 vertical gradient from dark to light blue, with bold 14-point text centred
        // 20 pixels below the top.
        QPixmap p(120, 260);
        QPainter painter(&p);
        QLinearGradient sky(0, 0, 0, p.height());
        sky.setColorAt(0, QColor(0x1c, 0x3f, 0x8c));
        sky.setColorAt(1, QColor(0x6f, 0xa8, 0xdc));
        painter.fillRect(p.rect(), sky);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setBold(true);
        font.setPointSize(14);
        painter.setFont(font);
        painter.drawText(p.rect().adjusted(0, 20, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("Halvoran"));
        return p;
    }();
    return picture;
}

QLineEdit* WizardScreen::addTextBox(QGridLayout* grid, int row, const QString& label,
                                    const QString& name) {
    // Box and label are created without a parent; adding them to the grid reparents them to the
    // grid's widget.
    auto* box = new QLineEdit;
    box->setObjectName(name);
    box->setAccessibleName(label);
    auto* caption = new QLabel(label);
    caption->setBuddy(box);
    grid->addWidget(caption, row, 0);
    grid->addWidget(box, row, 1);
    return box;
}

QLineEdit* WizardScreen::addPasswordBox(QGridLayout* grid, int row, const QString& label,
                                        const QString& name) {
    QLineEdit* box = addTextBox(grid, row, label, name);
    makePasswordBox(box);
    return box;
}

void WizardScreen::makePasswordBox(QLineEdit* box) {
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

QLabel* WizardScreen::addText(QBoxLayout* layout, const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

} // namespace hv::wizard
