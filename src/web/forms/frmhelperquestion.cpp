/*
 * Builds the question of what to do with a file of a known type: three radio buttons in one group
 * with ids 0 Play, 1 Save and 2 Play and Save, the clicked id kept in choice_. OK clears Cancel
 * and accepts; Cancel and Escape go through reject, which sets it. downloadChoice turns the answer
 * into the play-and-save pair the download uses.
 */
#include "web/forms/frmhelperquestion.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace hv::web {

namespace {
QString text(const char* s) {
    return QString::fromUtf8(s);
}
} // namespace

frmHelperQuestion::frmHelperQuestion(const QString& description, const QIcon& icon, bool mayPlay,
                                     QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmHelperQuestion"));
    setWindowTitle(text("Download File"));

    Pic1 = new QLabel(this);
    Pic1->setObjectName(QStringLiteral("Pic1"));
    // The label keeps its 36x36 space even when a null icon leaves it empty.
    Pic1->setFixedSize(36, 36);
    if (!icon.isNull())
        Pic1->setPixmap(icon.pixmap(32, 32));
    Pic1->setAccessibleName(text("File type icon"));
    lbHelper = new QLabel(description, this);
    lbHelper->setObjectName(QStringLiteral("lbHelper"));
    QFont bold = lbHelper->font();
    bold.setBold(true);
    lbHelper->setFont(bold);
    lbHelper->setAccessibleName(description);
    auto* explain =
        new QLabel(text("This helper application has been configured as following."), this);

    auto* group = new QButtonGroup(this);
    const char* captions[] = {"Play", "Save", "Play and Save"};
    // Ids equal the array index, so the id from idClicked is the value downloadChoice maps.
    for (int i = 0; i < 3; ++i) {
        opWhat[i] = new QRadioButton(text(captions[i]), this);
        opWhat[i]->setObjectName(QStringLiteral("opWhat(%1)").arg(i));
        opWhat[i]->setAccessibleName(text(captions[i]));
        group->addButton(opWhat[i], i);
    }
    // Programs and scripts are only ever kept, never opened.
    if (!mayPlay) {
        // Both options that open the file are disabled and Save is preselected, since the default
        // choice_ of 0 would name a disabled button.
        opWhat[0]->setEnabled(false);
        opWhat[2]->setEnabled(false);
        choice_ = 1;
    }
    opWhat[choice_]->setChecked(true);
    // idClicked fires only on user clicks, so the setChecked above leaves choice_ as set.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { choice_ = id; });

    Command1 = new QPushButton(text("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAccessibleName(text("OK"));
    Command1->setDefault(true);
    Command2 = new QPushButton(text("Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setAccessibleName(text("Cancel"));
    connect(Command1, &QPushButton::clicked, this, &frmHelperQuestion::ok);
    connect(Command2, &QPushButton::clicked, this, &frmHelperQuestion::reject);

    auto* head = new QHBoxLayout;
    head->addWidget(Pic1, 0, Qt::AlignTop);
    head->addWidget(lbHelper, 1);
    auto* options = new QVBoxLayout;
    for (QRadioButton* option : opWhat)
        options->addWidget(option);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* top = new QVBoxLayout(this);
    top->addLayout(head);
    top->addWidget(explain);
    top->addLayout(options);
    top->addLayout(buttons);
    // Fixed at the hint once every widget is laid out.
    setFixedSize(sizeHint());
}

DownloadChoice frmHelperQuestion::downloadChoice() const {
    if (Cancel)
        return {false, false};
    // The first member is true for Play, the second for Save: 0 gives {true, false}, 1 gives
    // {false, true}, 2 gives {true, true}.
    return {choice_ == 0 || choice_ == 2, choice_ == 1 || choice_ == 2};
}

void frmHelperQuestion::ok() {
    // Cleared before accept, since accept emits finished and openDownload's handler reads Cancel
    // there.
    Cancel = false;
    accept();
}

void frmHelperQuestion::reject() {
    // Set before QDialog::reject emits finished, so that handler starts no download.
    Cancel = true;
    QDialog::reject();
}

} // namespace hv::web
