/*
 * Builds the connection status dialog from a snapshot of the session taken in its constructor:
 * connection type, online state, this month's minutes and allowance, and this session's minutes.
 * Each value sits in a boxed, white, selectable label beside its caption. OK accepts, Help and F1
 * both go through the help opener with the dialog's help context, and showing the dialog centres
 * it and clears the hourglass.
 */
#include "session/forms/frmtime.h"

#include "session/forms/centerform.h"
#include "session/windows.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

namespace hv::session {

namespace {

QLabel* valueLabel(QWidget* parent, const char16_t* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromUtf16(name));
    label->setFrameShape(QFrame::Box);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    // White with black text whatever the style's palette, so the values stand out like fields.
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    label->setMinimumWidth(220);
    label->setMargin(2);
    // Keyboard selection as well as mouse selection lets a value be selected and copied without a
    // mouse.
    label->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// The hints give a title bar without a close button, so the dialog is left through OK or Escape.
frmTime::frmTime(const Session& session, dialogs::HelpOpener help, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      help_(std::move(help)) {
    setObjectName(QStringLiteral("frmTime"));
    setWindowTitle(QStringLiteral("Connection Status"));
    setWindowIcon(suiteIcon());

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(suitePicture(QStringLiteral("connection")));
    Image1->setAccessibleName(QStringLiteral("Connection"));
    lbName = new QLabel(QStringLiteral("Online Status"), this);
    lbName->setObjectName(QStringLiteral("lbName"));
    lbName->setAlignment(Qt::AlignCenter);
    QFont heading = lbName->font();
    heading.setPointSize(18);
    lbName->setFont(heading);

    const SessionClock* clock = session.clock.get();
    // Without a clock the dialog shows offline, zero minutes used and online, and an allowance of
    // -1, worded by StatusText.
    const bool online = clock && clock->Online;
    lbConnectionType = valueLabel(this, u"lbConnectionType",
                                  StatusText::connectionType(session.state.ConnectionType));
    lbStatus = valueLabel(this, u"lbStatus", StatusText::connectionStatus(online));
    lbUsed = valueLabel(this, u"lbUsed", StatusText::timeUsed(clock ? clock->MonthMinutes : 0));
    lbAllowed = valueLabel(this, u"lbAllowed",
                           StatusText::timeAllowed(clock ? clock->AllowanceMinutes : -1));
    lbOnline =
        valueLabel(this, u"lbOnline", StatusText::timeOnline(clock ? clock->SessionMinutes : 0));

    const std::array<const char16_t*, 5> captions = {
        u"Connection Type", u"Connection Status", u"Time Used this Month",
        u"Time Allowed This Month", u"Time Online This Session"};
    // captions and values share one order, so the caption at index i names the value at index i.
    const std::array<QLabel*, 5> values = {lbConnectionType, lbStatus, lbUsed, lbAllowed, lbOnline};
    auto* grid = new QGridLayout;
    for (int i = 0; i < 5; ++i) {
        const QString caption = QString::fromUtf16(captions[size_t(i)]);
        l[size_t(i)] = new QLabel(caption, this);
        l[size_t(i)]->setObjectName(QStringLiteral("l(%1)").arg(i));
        // A screen reader says the value with its caption, and the caption label alone once.
        values[size_t(i)]->setAccessibleName(caption + QStringLiteral(": ") +
                                             values[size_t(i)]->text());
        grid->addWidget(l[size_t(i)], i, 0);
        grid->addWidget(values[size_t(i)], i, 1);
    }

    cmdClose = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                               QStringLiteral("&Ok"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAccessibleName(QStringLiteral("Ok"));
    // As the default button OK answers Enter, so the keyboard closes the dialog too.
    cmdClose->setDefault(true);
    Command1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton),
                               QStringLiteral("&Help"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAccessibleName(QStringLiteral("Help"));

    auto* top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addWidget(lbName, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdClose);
    // The stretch keeps OK at the left edge and Help at the right.
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The dialog keeps the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(Command1, &QPushButton::clicked, this, [this] {
        // A dialog built without a help opener ignores Help and F1.
        if (help_)
            help_(HelpContext);
    });
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    // F1 clicks the Help button, so both take the same path.
    connect(f1, &QShortcut::activated, Command1, &QPushButton::click);
}

void frmTime::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterForm(this);
    // The main screen turns the hourglass on before opening this dialog; it goes off once the
    // dialog is visible.
    showDefaultPointer();
}

} // namespace hv::session
