/*
 * Declares Screen One, whose one query tells the wizard whether the LAN option is chosen.
 */
#pragma once

#include "wizard/forms/wizardscreen.h"

class QRadioButton;

namespace hv::wizard {

// Screen One: the connection type.
class frmConnection final : public WizardScreen {
    Q_OBJECT
public:
    explicit frmConnection(WizardContext& context, QWidget* parent = nullptr);

    bool localNetwork() const;

private:
    QRadioButton* phoneLine_;
    QRadioButton* lan_;
};

} // namespace hv::wizard
