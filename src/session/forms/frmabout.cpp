/*
 * Builds the about box in its constructor: the suite's picture beside a bold, enlarged title, a
 * wrapped description and an OK button that accepts the dialog, all in a grid fixed to its content
 * size. Each time the box is shown it centres itself on its screen.
 */
#include "session/forms/frmabout.h"

#include "session/forms/centerform.h"
#include "session/windows.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace hv::session {

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Halvoran"));
    setWindowIcon(suiteIcon());

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(suitePicture(QStringLiteral("halvoran")));
    Image1->setAccessibleName(QStringLiteral("Halvoran"));
    GVL = new QLabel(this);
    GVL->setObjectName(QStringLiteral("GVL"));
    QFont title = GVL->font();
    title.setBold(true);
    // The title grows by four points over the label's inherited font, so it follows the user's
    // font settings instead of a fixed size.
    title.setPointSize(title.pointSize() + 4);
    GVL->setFont(title);
    GVL->setText(MainText::title());
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    // Empty: a screen reader would announce a nameless label.
    Label3->hide();
    Label2 = new QLabel(QStringLiteral("The family Internet suite: the web, e-mail and newsgroups "
                                       "for everyone at home, each with their own ratings and "
                                       "hours.\n\nBrindell Software Ltd. - www.brindell.example"),
                        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setMinimumWidth(300);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAccessibleName(QStringLiteral("OK"));
    Command1->setDefault(true);

    auto* layout = new QGridLayout(this);
    // The picture spans the three text rows; the rule runs under both columns and the button sits
    // right-aligned beneath the text.
    layout->addWidget(Image1, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(GVL, 0, 1);
    layout->addWidget(Label3, 1, 1);
    layout->addWidget(Label2, 2, 1);
    layout->addWidget(line, 3, 0, 1, 2);
    layout->addWidget(Command1, 4, 1, Qt::AlignRight);
    // The dialog keeps the layout's size and cannot be resized, and the description wraps at no
    // less than its 300-pixel minimum width.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
}

void frmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centring after the base class has shown the dialog lets CenterForm measure the size the
    // dialog actually has on screen.
    CenterForm(this);
}

} // namespace hv::session
