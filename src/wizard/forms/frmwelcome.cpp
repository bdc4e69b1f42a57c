/*
 * Builds the first screen, which offers Next but no Back, with an enlarged bold centred heading
 * and one welcome paragraph.
 */
#include "wizard/forms/frmwelcome.h"

#include <QBoxLayout>
#include <QLabel>

namespace hv::wizard {

frmWelcome::frmWelcome(WizardContext& context, QWidget* parent)
    : WizardScreen(context, QStringLiteral("frmWelcome"),
                   QStringLiteral("Welcome to Halvoran's Internet Setup Wizard."), 10,
                   Help | Next | Cancel, true, parent) {
    // The heading's own font is copied, so only its size and weight change.
    QFont big = heading()->font();
    big.setPointSize(20);
    big.setBold(true);
    heading()->setFont(big);
    heading()->setAlignment(Qt::AlignCenter);
    addText(body(),
            QStringLiteral(
                "The Setup Wizard will help you complete settings needed by your computer to "
                "get connected to the Internet."),
            QStringLiteral("lblWelcome"));
    body()->addStretch(1);
}

} // namespace hv::wizard
