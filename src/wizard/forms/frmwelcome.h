/*
 * Declares the welcome screen, which adds no queries to its base.
 */
#pragma once

#include "wizard/forms/wizardscreen.h"

namespace hv::wizard {

class frmWelcome final : public WizardScreen {
    Q_OBJECT
public:
    explicit frmWelcome(WizardContext& context, QWidget* parent = nullptr);
};

} // namespace hv::wizard
