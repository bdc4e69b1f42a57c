#pragma once

#include <QString>

namespace hv::wizard {

// The icons of the wizard's plain message boxes.
enum class PromptIcon { None, Information, Question };

enum class PromptAnswer { Yes, No, Cancel };

// The wizard's plain message box. Screens receive one by reference, so tests can script the
// answers.
class WizardPrompts {
public:
    virtual ~WizardPrompts() = default;
    // An OK box.
    virtual void inform(const QString& text, PromptIcon icon) = 0;
    // Yes and No, question icon: Yes or No.
    virtual PromptAnswer ask(const QString& text) = 0;
    // Yes, No and Cancel, question icon.
    virtual PromptAnswer askYesNoCancel(const QString& text) = 0;
};

} // namespace hv::wizard
