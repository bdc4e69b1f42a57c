#pragma once

#include "wizard/forms/wizardscreen.h"

class QLineEdit;

namespace hv::wizard {

// Screen Three: the start page, the news server and the ports.
class frmSetupNews final : public WizardScreen {
    Q_OBJECT
public:
    explicit frmSetupNews(WizardContext& context, QWidget* parent = nullptr);

    // Asks about an empty news server and refuses bad ports; true when it may go on.
    bool mayGoOn();

    QString startingPage() const;
    QString newsServer() const;
    QString pop3() const;
    QString smtp() const;
    QString nntp() const;

private:
    QLineEdit* www_;
    QLineEdit* news_;
    QLineEdit* pop3_;
    QLineEdit* smtp_;
    QLineEdit* nntp_;
};

} // namespace hv::wizard
