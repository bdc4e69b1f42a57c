#pragma once

#include "wizard/forms/wizardscreen.h"
#include "wizard/initialdata.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace hv::wizard {

// Screen Two for a new dial-up entry: the dial-in account, the modem, and the addresses.
class frmNewDialer final : public WizardScreen {
    Q_OBJECT
public:
    explicit frmNewDialer(WizardContext& context, QWidget* parent = nullptr);

    // Runs the screen's checks, showing the first failing one; true when it may go on.
    bool mayGoOn();

    QString userName() const;
    QString password() const;
    QString phoneNumber() const;
    // The modem, its device type and the address settings.
    NewDialEntry entry() const;

private:
    QLineEdit* userName_;
    QLineEdit* password_;
    QLineEdit* password2_;
    QLineEdit* phone_;
    QComboBox* modems_;
    QRadioButton* serverIp_;
    QRadioButton* specificIp_;
    QLineEdit* ip_;
    QRadioButton* serverDns_;
    QRadioButton* specificDns_;
    QLineEdit* primaryDns_;
    QLineEdit* secondaryDns_;
};

} // namespace hv::wizard
