/*
 * Builds Screen Two for an existing phone book entry. It shows a sorted single-choice list of
 * entry names from the phone book, plus fields for the dial-in user name, the password typed twice
 * and the phone number. Selecting an entry reads it back from the phone book and fills the fields.
 * mayGoOn passes the selection state and the field texts to checkDialer and shows the first
 * failure. The accessors read the widgets live, so the wizard gets whatever is on screen when it
 * asks.
 */
#include "wizard/forms/frmdialer.h"

#include "connection/phonebook.h"
#include "wizard/addresscheck.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace hv::wizard {

frmDialer::frmDialer(WizardContext& context, QWidget* parent)
    : WizardScreen(context, QStringLiteral("frmDialer"), QStringLiteral("Screen Two"), 40,
                   Help | Back | Next | Cancel, true, parent) {
    auto* frame = new QGroupBox(QStringLiteral("Pick a Dialer"), this);
    frame->setObjectName(QStringLiteral("fraPickDialer"));
    auto* layout = new QVBoxLayout(frame);
    QLabel* hint =
        addText(layout, QStringLiteral("Click on the Dialer you want to use from the list below."),
                QStringLiteral("lblPickDialer"));
    dialers_ = new QListWidget(frame);
    dialers_->setObjectName(QStringLiteral("lstDialers"));
    dialers_->setAccessibleName(QStringLiteral("Dialers"));
    dialers_->setSortingEnabled(true);
    dialers_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The label is tied to the list it describes, for keyboard focus and accessibility.
    hint->setBuddy(dialers_);
    layout->addWidget(dialers_);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    userName_ = addTextBox(grid, 0, QStringLiteral("Dial In User Name"),
                           QStringLiteral("txtDialinUserName"));
    password_ = addPasswordBox(grid, 1, QStringLiteral("Dial In Password"),
                               QStringLiteral("txtDialinPassword"));
    password2_ = addPasswordBox(grid, 2, QStringLiteral("Re-Enter Password"),
                                QStringLiteral("txtDialinPassword2"));
    phone_ = addTextBox(grid, 3, QStringLiteral("Phone Number"), QStringLiteral("txtPhoneNumber"));
    body()->addWidget(frame);

    // If the phone book cannot list its entries, the error is only shown: the list stays empty and
    // the screen still builds.
    if (auto names = context.phonebook.entryNames())
        dialers_->addItems(*names);
    else
        context.prompts.inform(names.error().text, PromptIcon::Information);
    // Clearing the selection also fires this signal. The empty-name guard then leaves the fields
    // as they were rather than blanking them.
    connect(dialers_, &QListWidget::itemSelectionChanged, this, [this] {
        if (const QString name = entryName(); !name.isEmpty())
            showEntry(name);
    });
}

void frmDialer::showEntry(const QString& name) {
    auto entry = context().phonebook.readEntry(name);
    // If an entry cannot be read, the fields keep whatever they held before.
    if (!entry) {
        context().prompts.inform(entry.error().text, PromptIcon::Information);
        return;
    }
    userName_->setText(entry->userName);
    password_->setText(entry->password);
    // The stored password goes into both boxes, so an entry taken unchanged has a matching pair.
    password2_->setText(entry->password);
    phone_->setText(entry->phoneNumber);
}

bool frmDialer::mayGoOn() {
    // The first member tells checkDialer whether any entry is selected at all.
    const CheckResult failed = checkDialer({!entryName().isEmpty(), userName_->text(),
                                            password_->text(), password2_->text(), phone_->text()});
    if (failed)
        context().prompts.inform(failed->message, failed->icon);
    return !failed;
}

QString frmDialer::entryName() const {
    const QList<QListWidgetItem*> selected = dialers_->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}
QString frmDialer::userName() const {
    return userName_->text();
}
QString frmDialer::password() const {
    return password_->text();
}
QString frmDialer::phoneNumber() const {
    return phone_->text();
}

} // namespace hv::wizard
