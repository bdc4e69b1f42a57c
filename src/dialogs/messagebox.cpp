/*
 * Turns a message's help context text into a positive number, else 0.
 */
#include "dialogs/messagebox.h"

namespace hv::dialogs {

int helpContextNumber(const QString& helpContext) {
    bool ok = false;
    const int n = helpContext.trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

} // namespace hv::dialogs
