/*
 * Asks the user to pick one folder name from a list. The first row is preselected. Move, or
 * activating a row, accepts the dialog; Cancel rejects it. After exec, the caller reads the pick
 * through chosen.
 */
#include "mail/forms/frmmove.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace hv::mail {

frmMove::frmMove(const QStringList& folders, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMove"));
    setWindowTitle(QStringLiteral("Move Message"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* label =
        new QLabel(QStringLiteral("Which folder do you wish to move this message ?"), this);
    lstMove = new QListWidget(this);
    lstMove->setObjectName(QStringLiteral("lstMove"));
    lstMove->addItems(folders);
    // With an empty list no row becomes current, and chosen then returns an empty string.
    lstMove->setCurrentRow(0);
    label->setBuddy(lstMove);
    // The list reuses the question as its accessible name, so a screen reader announces the
    // question.
    lstMove->setAccessibleName(label->text());
    cmdMove = new QPushButton(QStringLiteral("&Move"), this);
    cmdMove->setObjectName(QStringLiteral("cmdMove"));
    cmdMove->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdMove);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(lstMove);
    layout->addLayout(buttons);
    connect(cmdMove, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Activating an item (a double-click, or Enter on the list) accepts the dialog with that item
    // current.
    connect(lstMove, &QListWidget::itemActivated, this, &QDialog::accept);
}

QString frmMove::chosen() const {
    // Returns an empty QString when no item is current.
    return lstMove->currentItem() ? lstMove->currentItem()->text() : QString();
}

} // namespace hv::mail
