#pragma once

#include "wizard/wizardprompts.h"

namespace hv::wizard {

// The platform's plain message box, captioned with the wizard's caption.
class QtPrompts final : public WizardPrompts {
public:
    void inform(const QString& text, PromptIcon icon) override;
    PromptAnswer ask(const QString& text) override;
    PromptAnswer askYesNoCancel(const QString& text) override;
};

} // namespace hv::wizard
