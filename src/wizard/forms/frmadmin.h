#pragma once

#include "wizard/forms/wizardscreen.h"

class QCheckBox;
class QLineEdit;

namespace hv::wizard {

// Screen Four: the administrator's account and, optionally, its e-mail account.
class frmAdmin final : public WizardScreen {
    Q_OBJECT
public:
    explicit frmAdmin(WizardContext& context, QWidget* parent = nullptr);

    // Runs the screen's checks, showing the first failing one; true when it may finish.
    bool mayFinish();

    QString userName() const;
    QString password() const;
    bool hasEmail() const;
    QString emailServer() const;
    QString emailAddress() const;
    QString emailPassword() const;

private:
    QLineEdit* userName_;
    QLineEdit* password_;
    QLineEdit* password2_;
    QCheckBox* email_;
    QLineEdit* server_;
    QLineEdit* address_;
    QLineEdit* emailPassword_;
    QLineEdit* emailPassword2_;
};

} // namespace hv::wizard
