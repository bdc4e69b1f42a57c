/*
 * Builds and runs the message box: a fixed-size, always-on-top dialog with an icon, three centred
 * text lines, a hidden label holding the help context, and a bottom strip of OK, Yes, No and Help
 * buttons. fill measures the lines and buttons in twips and hands them to layoutMsgbox. It then
 * grows labels whose wrapped text needs more height and turns the result into pixels. A button
 * press stores the answer and ends the dialog with it, while Escape and close requests are refused
 * until then. Y, N and Enter are caught both on the dialog and on every button.
 */
#include "dialogs/forms/frmmsgbox.h"

#include "dialogs/forms/accessiblerole.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace hv::dialogs {

namespace {

// Design-time places, in twips.
constexpr int IconLeft = 240;
constexpr int IconTop = 240;
constexpr int LabelLeft = 800;
// Tops of the three text lines, 480 twips apart; each label is LabelHeight tall unless its wrapped
// text needs more.
constexpr int LabelTops[3] = {240, 720, 1200};
constexpr int LabelHeight = 375;
// The button strip runs along the form's bottom; ButtonTop is measured from the strip's top, not
// the form's.
constexpr int StripHeight = 600;
constexpr int ButtonTop = 105;
constexpr int ButtonHeight = 375;
constexpr int ButtonMinWidth = 1215;

QPushButton* makeButton(const QString& caption, const QString& name, const QString& accessible,
                        QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    return b;
}

} // namespace

// CustomizeWindowHint with only WindowTitleHint gives a title bar without Qt's close, minimise or
// maximise buttons.
frmMsgbox::frmMsgbox(HelpOpener helpOpener, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      helpOpener_(std::move(helpOpener)) {
    setObjectName(QStringLiteral("frmMsgbox"));
    // Announced as an alert by its message, not as a dialog called "Message".
    setAccessibleRole(staticMetaObject, QAccessible::AlertMessage);
    setWindowTitle(QStringLiteral("Message"));

    I = new QLabel(this);
    I->setObjectName(QStringLiteral("I"));
    I->setAccessibleName(QStringLiteral("Message"));
    // The icon is a square 480 twips wide, the standard information icon drawn at that size.
    const int iconSize = twipsToPixels(480);
    I->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(iconSize));
    I->setGeometry(twipsToPixels(IconLeft), twipsToPixels(IconTop), iconSize, iconSize);

    // Four labels: three message lines and L(3), kept hidden, which holds the help context text
    // that openHelp reads back.
    for (int i = 0; i < 4; ++i) {
        L[i] = new QLabel(this);
        L[i]->setObjectName(QStringLiteral("L(%1)").arg(i));
        L[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        L[i]->setWordWrap(true);
        L[i]->setTextFormat(Qt::PlainText);
    }
    L[0]->setText(QStringLiteral("This is a test."));
    L[3]->hide();

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    // The buttons are children of the strip, so the geometry given to them in fill is relative to
    // it.
    cmdOK =
        makeButton(QStringLiteral("&OK"), QStringLiteral("cmdOK"), QStringLiteral("OK"), Picture1);
    cmdYes = makeButton(QStringLiteral("&Yes"), QStringLiteral("cmdYes"), QStringLiteral("Yes"),
                        Picture1);
    cmdNo =
        makeButton(QStringLiteral("&No"), QStringLiteral("cmdNo"), QStringLiteral("No"), Picture1);
    cmdHelp = makeButton(QStringLiteral("&Help"), QStringLiteral("cmdHelp"), QStringLiteral("Help"),
                         Picture1);
    cmdOK->setDefault(true);

    // Focus sits on a button, so key presses reach it before the dialog; the filter sends them
    // through previewKey first.
    for (QPushButton* b : {cmdOK, cmdYes, cmdNo, cmdHelp})
        b->installEventFilter(this);
    connect(cmdOK, &QPushButton::clicked, this, [this] { press(AnswerOk); });
    connect(cmdYes, &QPushButton::clicked, this, [this] { press(AnswerYes); });
    connect(cmdNo, &QPushButton::clicked, this, [this] { press(AnswerNo); });
    connect(cmdHelp, &QPushButton::clicked, this, &frmMsgbox::openHelp);

    // Laid out once with the placeholder text, so the box has a size before the first real fill.
    fill(StyleOk, L[0]->text(), QString(), QString(), QString());
}

// 1440 twips to the inch, rounded to the nearest pixel: at 96 dpi, 240 twips is 240 × 96 / 1440 =
// 16 pixels.
int frmMsgbox::twipsToPixels(int twips) const {
    return int(std::lround(double(twips) * logicalDpiX() / 1440.0));
}

// Rounds up, so a measured width never shrinks on its way to twips: 7 pixels at 110 dpi is 91.6,
// giving 92.
int frmMsgbox::pixelsToTwips(int pixels) const {
    return int(std::ceil(double(pixels) * 1440.0 / logicalDpiX()));
}

void frmMsgbox::fill(int style, const QString& line1, const QString& line2, const QString& line3,
                     const QString& helpContext) {
    const QString lines[3] = {line1, line2, line3};
    for (int i = 0; i < 3; ++i) {
        L[i]->setText(lines[i]);
        L[i]->setAccessibleName(lines[i]);
        // An empty line is not there for a screen reader.
        L[i]->setVisible(!lines[i].isEmpty());
    }
    L[3]->setText(helpContext);
    // The first line names the alert for a screen reader; the other non-empty lines, joined by
    // blanks, describe it.
    setAccessibleName(line1);
    QStringList more;
    for (const QString& line : {line2, line3})
        if (!line.isEmpty())
            more << line;
    setAccessibleDescription(more.join(QLatin1Char(' ')));

    MsgboxInput in;
    in.style = style;
    const QFontMetrics fm(font());
    // A pixel to spare, so that a line measured to fit is not wrapped by rounding.
    for (int i = 0; i < 3; ++i)
        in.lineWidths[i] =
            lines[i].isEmpty() ? 0 : pixelsToTwips(fm.horizontalAdvance(lines[i]) + 1);
    in.line2Empty = line2.isEmpty();
    in.line3Empty = line3.isEmpty();
    // Every button gets one width: the widest size hint among the four, but at least
    // ButtonMinWidth.
    int buttonPixels = twipsToPixels(ButtonMinWidth);
    for (QPushButton* b : {cmdOK, cmdYes, cmdNo, cmdHelp})
        buttonPixels = std::max(buttonPixels, b->sizeHint().width());
    in.buttonWidth = pixelsToTwips(buttonPixels);
    // Before it is shown the box may have no screen, so the primary one is used; with no screen at
    // all the area is empty and measures 0.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    in.screenWidth = pixelsToTwips(area.width());
    in.screenHeight = pixelsToTwips(area.height());
    // layoutMsgbox decides, in twips, the form's size and place, the text width, whether lines
    // wrap, and which buttons show and where.
    layout_ = layoutMsgbox(in);

    // Lines wrapped to the screen's width take the height they need, and push the lines below
    // them and the buttons down.
    const int labelWidth = twipsToPixels(layout_.textWidth);
    int extra = 0;
    for (int i = 0; i < 3; ++i) {
        int height = twipsToPixels(LabelHeight);
        if (layout_.wraps && !lines[i].isEmpty()) {
            // A very tall rectangle leaves the height free, so the measure gives the wrapped
            // text's full height.
            const QRect need = fm.boundingRect(QRect(0, 0, labelWidth, 1 << 20),
                                               Qt::TextWordWrap | Qt::AlignHCenter, lines[i]);
            height = std::max(height, need.height());
        }
        L[i]->setGeometry(twipsToPixels(LabelLeft), twipsToPixels(LabelTops[i]) + extra, labelWidth,
                          height);
        extra += height - twipsToPixels(LabelHeight);
    }
    if (extra > 0) {
        // The form grows by the extra height but not past the screen's height, unless it was
        // already taller. For example, 2000 twips plus 600 extra on a 2400-twip screen gives
        // min(2600, 2400) = 2400. centreMsgbox then runs again with the new height.
        layout_.formHeight = std::min(layout_.formHeight + pixelsToTwips(extra),
                                      std::max(layout_.formHeight, in.screenHeight));
        centreMsgbox(layout_, in.screenWidth, in.screenHeight);
    }

    const int width = twipsToPixels(layout_.formWidth);
    const int height = twipsToPixels(layout_.formHeight);
    // The strip spans the form's full width along its bottom edge.
    Picture1->setGeometry(0, height - twipsToPixels(StripHeight), width,
                          twipsToPixels(StripHeight));
    auto place = [&](QPushButton* b, const MsgboxButton& spec) {
        b->setVisible(spec.visible);
        b->setGeometry(twipsToPixels(spec.left), twipsToPixels(ButtonTop), buttonPixels,
                       twipsToPixels(ButtonHeight));
    };
    place(cmdOK, layout_.ok);
    place(cmdYes, layout_.yes);
    place(cmdNo, layout_.no);
    place(cmdHelp, layout_.help);
    setFixedSize(width, height);
    // layout_'s left and top are measured from the available area's corner, not from the whole
    // screen's.
    move(area.topLeft() + QPoint(twipsToPixels(layout_.left), twipsToPixels(layout_.top)));
}

void frmMsgbox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Callers often leave the hourglass on.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    (cmdOK->isVisibleTo(this) ? cmdOK : cmdYes)->setFocus(Qt::ActiveWindowFocusReason);
    raise();
}

void frmMsgbox::press(int answer) {
    // answer_ is set before done so that closeEvent lets the close through; exec then returns the
    // answer.
    answer_ = answer;
    done(answer);
}

void frmMsgbox::openHelp() {
    // A help context that yields 0, or having no opener, leaves the Help button doing nothing.
    const int context = helpContextNumber(L[3]->text());
    if (context == 0 || !helpOpener_)
        return;
    // The box stays above other windows only until it has opened the help: then it gives way,
    // so the help the person asked for is not hidden behind it. Its platform window changes
    // in place; the widget's own flags would hide it and end its modal run.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, false);
    helpOpener_(context);
}

// Escape and other rejections land here and do nothing, so only a button ends the box.
void frmMsgbox::reject() {}

void frmMsgbox::closeEvent(QCloseEvent* event) {
    // The box closes only through its buttons.
    if (answer_ == 0)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Y and N answer only while Yes and No show, and Return and Enter only while OK shows. It returns
// true for a key it handled; any other key goes on to normal handling.
bool frmMsgbox::previewKey(QKeyEvent* event) {
    if (cmdYes->isVisibleTo(this)) {
        if (event->key() == Qt::Key_Y) {
            cmdYes->click();
            return true;
        }
        if (event->key() == Qt::Key_N) {
            cmdNo->click();
            return true;
        }
    }
    if (cmdOK->isVisibleTo(this) &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        cmdOK->click();
        return true;
    }
    return false;
}

void frmMsgbox::keyPressEvent(QKeyEvent* event) {
    if (!previewKey(event))
        QDialog::keyPressEvent(event);
}

bool frmMsgbox::eventFilter(QObject* watched, QEvent* event) {
    // This runs for key presses on every button, so the shortcuts work whichever button has focus.
    if (event->type() == QEvent::KeyPress && previewKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace hv::dialogs
