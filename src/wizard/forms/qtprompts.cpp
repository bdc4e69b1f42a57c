/*
 * Implements the wizard's prompts as a modal QMessageBox parented to the active window and
 * captioned with the wizard's caption. run shows the box and returns the button pressed. answer
 * maps that button to a PromptAnswer and treats anything but Yes or No as Cancel.
 */
#include "wizard/forms/qtprompts.h"

#include "wizard/addresscheck.h"

#include <QApplication>
#include <QMessageBox>

namespace hv::wizard {

namespace {

QMessageBox::StandardButton run(const QString& text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, WizardText::caption(), text, buttons, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("wizardMessage"));
    box.setDefaultButton(defaultButton);
    // exec blocks until the box closes, and its int result converts back to the standard button
    // that closed it.
    return QMessageBox::StandardButton(box.exec());
}

PromptAnswer answer(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    default:
        return PromptAnswer::Cancel;
    }
}

} // namespace

void QtPrompts::inform(const QString& text, PromptIcon icon) {
    // Any icon other than Information or Question shows no icon.
    const QMessageBox::Icon shown = icon == PromptIcon::Information ? QMessageBox::Information
                                    : icon == PromptIcon::Question  ? QMessageBox::Question
                                                                    : QMessageBox::NoIcon;
    run(text, shown, QMessageBox::Ok, QMessageBox::Ok);
}

PromptAnswer QtPrompts::ask(const QString& text) {
    // Closing the box is No, the answer that changes nothing.
    const PromptAnswer a = answer(
        run(text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes));
    // Yes passes through, and every other result, Cancel included, collapses to No.
    return a == PromptAnswer::Yes ? a : PromptAnswer::No;
}

// Closing or escaping this box comes back as Cancel, because answer maps every button other than
// Yes and No to Cancel.
PromptAnswer QtPrompts::askYesNoCancel(const QString& text) {
    return answer(run(text, QMessageBox::Question,
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes));
}

} // namespace hv::wizard
