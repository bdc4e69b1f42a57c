#include "platform/launcher.h"

#include <QProcess>

namespace hv::platform {

bool ProcessLauncher::start(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

} // namespace hv::platform
