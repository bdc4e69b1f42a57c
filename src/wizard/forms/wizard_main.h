#pragma once

#include <QString>

namespace hv::wizard {

// The wizard program once its command line has been checked: refuses a program folder that is
// set up already, otherwise leads through the screens and runs the event loop until the wizard
// ends. The phone book lives in HALVORAN_PPP_PEERS (default /etc/ppp/peers) with the devices of
// HALVORAN_DEVICES (default /dev). Returns the exit code.
int WizardMain(const QString& programFolder);

} // namespace hv::wizard
