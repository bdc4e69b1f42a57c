/*
 * Starts the Python modem helper with the dial result it should give. It learns which
 * pseudo-terminal the helper opened from the helper's first output line, "TTY /path". stop
 * terminates the helper and clears the device, and both start and the destructor call it first.
 */
#include "servers/modem/ptymodem.h"

#include <QDeadlineTimer>

#include <csignal>
#include <sys/prctl.h>

namespace hv::testserver {

namespace {
constexpr int kStartMs = 10000;
}

PtyModem::~PtyModem() {
    stop();
}

bool PtyModem::start(const QString& result) {
    stop();
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The helper receives SIGTERM if the test process dies without stopping it.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_->start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(HALVORAN_MODEM_SERVER_DIR "/modem.py"), result});
    QDeadlineTimer deadline(kStartMs);
    QByteArray line;
    while (!line.endsWith('\n') && !deadline.hasExpired()) {
        if (!process_->canReadLine() && !process_->waitForReadyRead(int(deadline.remainingTime())))
            break;
        line += process_->readLine();
    }
    if (!line.startsWith("TTY /")) {
        error_ = QStringLiteral("the modem did not report its terminal");
        stop();
        return false;
    }
    // mid(4) drops "TTY " and leaves the path.
    device_ = QString::fromUtf8(line.mid(4).trimmed());
    return true;
}

void PtyModem::stop() {
    device_.clear();
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
    process_.reset();
}

} // namespace hv::testserver
