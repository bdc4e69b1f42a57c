#include "scrapbook/forms/frmadd.h"

#include "session/forms/centerform.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hv::scrapbook {

AddRowDialog::AddRowDialog(dialogs::MessageBox& messages, const QString& caption,
                           const QString& addCaption, QWidget* parent)
    : QDialog(parent), messages_(messages) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    form_ = new QFormLayout;
    layout->addLayout(form_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdAdd = new QPushButton(addCaption);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdAdd->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addWidget(cmdAdd);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    connect(cmdAdd, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QLineEdit* AddRowDialog::addBox(const QString& caption, const QString& objectName,
                                const QString& text) {
    auto* box = new QLineEdit(text);
    box->setObjectName(objectName);
    auto* label = new QLabel(caption);
    label->setBuddy(box);
    box->setAccessibleName(QString(caption).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    form_->addRow(label, box);
    return box;
}

void AddRowDialog::fixSize() {
    setFixedSize(sizeHint());
    session::CenterForm(this);
}

frmAddWeb::frmAddWeb(dialogs::MessageBox& messages, const ListRow* change, QWidget* parent)
    : AddRowDialog(messages,
                   change ? QStringLiteral("Brindell's Halvoran - [Change Web Site in Scapbook]")
                          : QStringLiteral("Brindell's Halvoran - [Add Web Site to Scapbook]"),
                   change ? QStringLiteral("Change") : QStringLiteral("Add"), parent) {
    setObjectName(QStringLiteral("frmAddWeb"));
    txtAddress = addBox(QStringLiteral("&Address"), QStringLiteral("txtAddress"),
                        change ? change->first : QString());
    txtDesc = addBox(QStringLiteral("&Description"), QStringLiteral("txtDesc"),
                     change ? change->second : QString());
    txtAddress->setMinimumWidth(360);
    fixSize();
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
    : AddRowDialog(messages,
                   change ? QStringLiteral("Brindell's Halvoran - [Update E-mail Addresses]")
                          : QStringLiteral("Brindell's Halvoran - [Add E-mail Addresses]"),
                   change ? QStringLiteral("Update") : QStringLiteral("Add"), parent),
      changing_(change != nullptr) {
    setObjectName(QStringLiteral("frmAddEmail"));
    txtName = addBox(QStringLiteral("&Name:"), QStringLiteral("txtName"),
                     change ? change->first : QString());
    txtAddress = addBox(QStringLiteral("E-Mail &Address"), QStringLiteral("txtAddress"),
                        change ? change->second : QString());
    txtAddress->setMinimumWidth(300);
    fixSize();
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
