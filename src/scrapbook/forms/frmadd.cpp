#include "scrapbook/forms/frmadd.h"

#include "session/forms/centerform.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hv::scrapbook {

namespace {

QLineEdit* addBox(QFormLayout* form, const QString& caption, const QString& objectName) {
    auto* box = new QLineEdit;
    box->setObjectName(objectName);
    auto* label = new QLabel(caption);
    label->setBuddy(box);
    box->setAccessibleName(QString(caption).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    form->addRow(label, box);
    return box;
}

// The common frame: fixed, no minimise or maximise, centred, Escape cancels (QDialog's own).
void frame(QDialog* dialog, const QString& caption, QFormLayout*& form, QPushButton*& add,
           QPushButton*& cancel, const QString& addCaption) {
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setWindowTitle(caption);
    auto* layout = new QVBoxLayout(dialog);
    form = new QFormLayout;
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    add = new QPushButton(addCaption);
    add->setObjectName(QStringLiteral("cmdAdd"));
    add->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

} // namespace

frmAddWeb::frmAddWeb(dialogs::MessageBox& messages, const ListRow* change, QWidget* parent)
    : QDialog(parent), messages_(messages) {
    setObjectName(QStringLiteral("frmAddWeb"));
    QFormLayout* form = nullptr;
    frame(this,
          change ? QStringLiteral("Brindell's Halvoran - [Change Web Site in Scapbook]")
                 : QStringLiteral("Brindell's Halvoran - [Add Web Site to Scapbook]"),
          form, cmdAdd, cmdCancel, change ? QStringLiteral("Change") : QStringLiteral("Add"));
    txtAddress = addBox(form, QStringLiteral("&Address"), QStringLiteral("txtAddress"));
    txtDesc = addBox(form, QStringLiteral("&Description"), QStringLiteral("txtDesc"));
    txtAddress->setMinimumWidth(360);
    if (change) {
        txtAddress->setText(change->first);
        txtDesc->setText(change->second);
    }
    connect(cmdAdd, &QPushButton::clicked, this, &frmAddWeb::AddClick);
    setFixedSize(sizeHint());
    session::CenterForm(this);
}

ListRow frmAddWeb::row() const {
    return {txtAddress->text().trimmed(), txtDesc->text()};
}

void frmAddWeb::AddClick() {
    if (txtAddress->text().trimmed().isEmpty()) {
        messages_.showMessage(
            dialogs::StyleOk,
            QStringLiteral("The Address box must be filled in before adding or updating."), {}, {},
            QStringLiteral("3044"));
        txtAddress->setFocus();
        return;
    }
    accept();
}

frmAddEmail::frmAddEmail(dialogs::MessageBox& messages, const ListRow* change, QWidget* parent)
    : QDialog(parent), messages_(messages), changing_(change != nullptr) {
    setObjectName(QStringLiteral("frmAddEmail"));
    QFormLayout* form = nullptr;
    frame(this,
          change ? QStringLiteral("Brindell's Halvoran - [Update E-mail Addresses]")
                 : QStringLiteral("Brindell's Halvoran - [Add E-mail Addresses]"),
          form, cmdAdd, cmdCancel, change ? QStringLiteral("Update") : QStringLiteral("Add"));
    txtName = addBox(form, QStringLiteral("&Name:"), QStringLiteral("txtName"));
    txtAddress = addBox(form, QStringLiteral("E-Mail &Address"), QStringLiteral("txtAddress"));
    txtAddress->setMinimumWidth(300);
    if (change) {
        txtName->setText(change->first);
        txtAddress->setText(change->second);
    }
    connect(cmdAdd, &QPushButton::clicked, this, &frmAddEmail::AddClick);
    setFixedSize(sizeHint());
    session::CenterForm(this);
}

ListRow frmAddEmail::row() const {
    return {txtName->text().trimmed(), txtAddress->text().trimmed()};
}

void frmAddEmail::AddClick() {
    if (txtName->text().trimmed().isEmpty() || txtAddress->text().trimmed().isEmpty()) {
        messages_.showMessage(
            dialogs::StyleOk,
            changing_ ? QStringLiteral("A name or an address must be filled in before updating.")
                      : QStringLiteral("A name or an address must be filled in before adding."),
            {}, {}, QStringLiteral("3044"));
        return;
    }
    accept();
}

} // namespace hv::scrapbook
