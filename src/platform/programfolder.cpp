#include "platform/programfolder.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace hv::platform {

QString programFolder(const QString& executableFolder) {
    const QString home = qEnvironmentVariable("HALVORAN_HOME");
    return home.isEmpty() ? executableFolder : home;
}

// A lock held by an open file description: it ends with the process, however the process ends,
// so a crashed instance never leaves a stale lock behind.
SingleInstance::SingleInstance(const QString& lockFile) {
    fd_ = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        return;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    acquired_ = ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace hv::platform
