/*
 * Builds Screen One, a framed pair of radio buttons that chooses between a modem phone line and a
 * LAN. The phone line starts checked. localNetwork reports whether LAN is chosen, and the wizard
 * reads it on Next to pick the following screen.
 */
#include "wizard/forms/frmconnection.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

namespace hv::wizard {

frmConnection::frmConnection(WizardContext& context, QWidget* parent)
    : WizardScreen(context, QStringLiteral("frmConnection"), QStringLiteral("Screen One"), 20,
                   Help | Back | Next | Cancel, true, parent) {
    auto* frame = new QGroupBox(QStringLiteral("Connection Type"), this);
    frame->setObjectName(QStringLiteral("fraConnectionType"));
    auto* layout = new QVBoxLayout(frame);
    addText(layout,
            QStringLiteral("Please select which method you will use to connect to the Internet."),
            QStringLiteral("lblConnectionType"));
    phoneLine_ = new QRadioButton(QStringLiteral("Connected by a phone line (modem)"), frame);
    phoneLine_->setObjectName(QStringLiteral("opCT(0)"));
    lan_ = new QRadioButton(QStringLiteral("Connected by a Local Area Network (LAN)"), frame);
    lan_->setObjectName(QStringLiteral("opCT(1)"));
    // Each button's accessible name is its own text, so screen readers announce the words shown.
    for (QRadioButton* option : {phoneLine_, lan_}) {
        option->setAccessibleName(option->text());
        layout->addWidget(option);
    }
    // Radio buttons sharing a parent are exclusive by default, so checking one at start means
    // exactly one stays set and localNetwork is false until LAN is picked.
    phoneLine_->setChecked(true);
    body()->addWidget(frame);
    body()->addStretch(1);
}

bool frmConnection::localNetwork() const {
    return lan_->isChecked();
}

} // namespace hv::wizard
