#pragma once

#include "wizard/forms/wizardscreen.h"

class QLineEdit;
class QListWidget;

namespace hv::wizard {

// Screen Two for an existing phone book entry: the entry and its dial-in details.
class frmDialer final : public WizardScreen {
    Q_OBJECT
public:
    explicit frmDialer(WizardContext& context, QWidget* parent = nullptr);

    // Runs the screen's checks, showing the first failing one; true when it may go on.
    bool mayGoOn();

    QString entryName() const; // empty when none is selected
    QString userName() const;
    QString password() const;
    QString phoneNumber() const;

private:
    void showEntry(const QString& name);

    QListWidget* dialers_;
    QLineEdit* userName_;
    QLineEdit* password_;
    QLineEdit* password2_;
    QLineEdit* phone_;
};

} // namespace hv::wizard
