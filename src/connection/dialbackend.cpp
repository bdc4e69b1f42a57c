/*
 * Two dial backends share one status signal. SimulatedModem walks a fixed list of states on a
 * single-shot timer, failing or dropping where its script says. PppdBackend writes a chat script
 * and an options file into an owner-only folder, starts pppd on them, and turns pppd's output
 * lines and exit status into states and error codes. Each backend's dial() first clears any
 * earlier dial, and hangUp() ends a dial without a report; makeDialBackend picks a backend from a
 * text choice.
 */
#include "connection/dialbackend.h"

#include "connection/dialerrors.h"
#include "connection/log.h"
#include "connection/phonebook.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <array>

namespace hv::connection {

namespace {

// The states the simulated modem reports, one per timer tick, in this order; a script's failAt
// must be one of them for its failure to happen.
constexpr std::array<int, 6> Steps{
    DialState::OpenPort,      DialState::ConnectDevice, DialState::AllDevicesConnected,
    DialState::Authenticated, DialState::LogonNetwork,  DialState::Connected};

// Any character below 32, or DEL, counts; dial() refuses a user name or password holding one
// before it is written into the line-per-option secrets file.
bool hasControl(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 32 || c.unicode() == 127)
            return true;
    }
    return false;
}

} // namespace

// The name is trimmed and lower-cased first, so " Busy " finds the busy script, which fails after
// ConnectDevice with Busy. An empty name takes the first entry that neither fails nor drops, which
// is "connect". An unknown name returns false and leaves out as it was.
bool simulatedScript(const QString& name, SimulatedScript& out) {
    struct Named {
        const char* name;
        SimulatedScript script;
    };
    static const Named scripts[] = {
        {"connect", {}},
        {"busy", {DialState::ConnectDevice, DialError::Busy, false}},
        {"noanswer", {DialState::ConnectDevice, DialError::NoAnswer, false}},
        {"nocarrier", {DialState::ConnectDevice, DialError::NoCarrier, false}},
        {"nodialtone", {DialState::OpenPort, DialError::NoDialTone, false}},
        {"badlogin", {DialState::AllDevicesConnected, DialError::AuthenticationFailed, false}},
        {"noserver", {DialState::Authenticated, 650, false}},
        {"drop", {-1, 0, true}},
    };
    const QString wanted = name.trimmed().toLower();
    for (const Named& n : scripts) {
        if (wanted == QLatin1String(n.name) ||
            (wanted.isEmpty() && n.script.failAt < 0 && !n.script.dropsAfterConnect)) {
            out = n.script;
            return true;
        }
    }
    return false;
}

SimulatedModem::SimulatedModem(SimulatedScript script, int stepMs, QObject* parent)
    : DialBackend(parent), script_(script), stepMs_(stepMs), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &SimulatedModem::step);
}

SimulatedModem::~SimulatedModem() = default;

// hangUp() stops any dial or line still running, and the first state follows stepMs later.
void SimulatedModem::dial(const DialRequest& request) {
    hangUp();
    last_ = request;
    next_ = 0;
    timer_->start(stepMs_);
}

void SimulatedModem::hangUp() {
    timer_->stop();
    connected_ = false;
    next_ = 0;
}

void SimulatedModem::dropLine() {
    if (!connected_)
        return;
    connected_ = false;
    Q_EMIT status(DialState::Disconnected, DialError::RemoteDisconnected);
}

// With stepMs 400 and the "drop" script, OpenPort comes at 400 ms, then one state every 400 ms up
// to Connected at 2400 ms, and the line drops at 3600 ms. A state is reported before it is checked
// against failAt, so "busy" shows OpenPort and ConnectDevice, then Disconnected with Busy.
void SimulatedModem::step() {
    if (connected_) { // the scripted drop
        dropLine();
        return;
    }
    if (next_ >= int(Steps.size()))
        return;
    const int state = Steps[size_t(next_++)];
    if (state == DialState::Connected)
        connected_ = true;
    Q_EMIT status(state, 0);
    if (state == script_.failAt) {
        next_ = int(Steps.size());
        Q_EMIT status(DialState::Disconnected, script_.error);
        return;
    }
    // Once connected, the timer is re-armed only when the script drops the line; otherwise the
    // line stays up until hangUp() or dropLine().
    if (!connected_ || script_.dropsAfterConnect)
        timer_->start(connected_ ? stepMs_ * 3 : stepMs_);
}

PppdBackend::PppdBackend(PppdSetup setup, QObject* parent)
    : DialBackend(parent), setup_(std::move(setup)) {
    // With no folder given, the private files go under the user's runtime folder, or under the
    // temporary folder where there is none.
    if (setup_.privateFolder.isEmpty()) {
        QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (runtime.isEmpty())
            runtime = QDir::tempPath();
        setup_.privateFolder = QDir(runtime).filePath(QStringLiteral("halvoran-dial"));
    }
}

PppdBackend::~PppdBackend() {
    hangUp();
}

QStringList PppdBackend::arguments(const QString& entry, const QString& secretsFile) const {
    // nodetach keeps pppd ours for the whole connection and its log on our pipe.
    return {QStringLiteral("call"), entry, QStringLiteral("file"), secretsFile,
            QStringLiteral("nodetach")};
}

QByteArray PppdBackend::secretsText(const DialRequest& request, const QString& connect) {
    QString text = QStringLiteral("user ") + pppQuote(request.userName) + QLatin1Char('\n');
    text += QStringLiteral("password ") + pppQuote(request.password) + QLatin1Char('\n');
    text += QStringLiteral("connect ") + pppQuote(connect) + QLatin1Char('\n');
    return text.toUtf8();
}

// Rules are tried in order, and the first whose text appears anywhere in the line, ignoring case,
// wins. A line matching none gives state -1 and error 0. Failure lines also carry state -1, so
// they never advance the steps shown.
PppdBackend::LineMeaning PppdBackend::readLine(const QString& line) {
    struct Rule {
        const char* text;
        LineMeaning meaning;
    };
    static const Rule rules[] = {
        {"send (AT", {DialState::ConnectDevice, 0}},
        {"Serial connection established", {DialState::AllDevicesConnected, 0}},
        {"Connect: ppp", {DialState::AllDevicesConnected, 0}},
        {"authentication succeeded", {DialState::Authenticated, 0}},
        {"local  IP address", {DialState::LogonNetwork, 0}},
        {"local IP address", {DialState::LogonNetwork, 0}},
        {"remote IP address", {DialState::Connected, 0}},
        // chat -v lists every "abort on (...)" string before it dials; only "Failed (...)"
        // says which one the modem answered.
        {"Failed (BUSY)", {-1, DialError::Busy}},
        {"Failed (NO CARRIER)", {-1, DialError::NoCarrier}},
        {"Failed (NO DIALTONE)", {-1, DialError::NoDialTone}},
        {"Failed (NO ANSWER)", {-1, DialError::NoAnswer}},
        {"Failed (ERROR)", {-1, DialError::ModemError}},
        {"alarm", {-1, DialError::NoAnswer}},
        {"authentication failed", {-1, DialError::AuthenticationFailed}},
        {"is locked by pid", {-1, DialError::PortInUse}},
        {"Failed to open", {-1, DialError::PortDoesNotExist}},
        {"Modem hangup", {-1, DialError::RemoteDisconnected}},
        {"LCP terminated by peer", {-1, DialError::TerminatedByServer}},
    };
    for (const Rule& r : rules) {
        if (line.contains(QLatin1String(r.text), Qt::CaseInsensitive))
            return r.meaning;
    }
    return {};
}

// An error the output named beats the exit status: exit 19 after a "Failed (BUSY)" line gives
// Busy, not AuthenticationFailed. Exit 0 counts as a lost line only when the connection had been
// made.
int PppdBackend::exitError(int exitCode, int lastError, bool wasConnected) {
    if (lastError != 0)
        return lastError;
    // pppd's exit statuses, as its manual lists them.
    switch (exitCode) {
    case 0:
        return wasConnected ? DialError::RemoteDisconnected : DialError::UnknownError;
    case 2:
        return DialError::CorruptSetting;
    case 3:
        return DialError::ConfigurationProblem;
    case 4:
        return DialError::CannotInitialize;
    case 5:
        return DialError::UserDisconnected;
    case 6:
        return DialError::PortInUse;
    case 7:
        return DialError::PortDoesNotExist;
    case 8:
    case 9:
    case 18:
        return DialError::ModemError;
    case 10:
        return DialError::NotConverging;
    case 11:
        return DialError::NoDialPermission;
    case 12:
    case 13:
    case 16:
        return DialError::RemoteDisconnected;
    case 15:
        return DialError::TerminatedByServer;
    case 17:
        return DialError::LoopbackDetected;
    case 19:
        return DialError::AuthenticationFailed;
    default:
        return DialError::UnknownError;
    }
}

void PppdBackend::dial(const DialRequest& request) {
    hangUp();
    reached_ = -1;
    lastError_ = 0;
    const auto fail = [this](int error) {
        // Reported after dial() returns, as every other outcome is.
        QTimer::singleShot(0, this,
                           [this, error] { Q_EMIT status(DialState::Disconnected, error); });
    };
    // The entry name must be a plain file name inside peersFolder, so an empty name or one with a
    // slash is refused.
    if (!isDialablePhoneNumber(request.phoneNumber) || hasControl(request.userName) ||
        hasControl(request.password) || request.entryName.isEmpty() ||
        request.entryName.contains(QLatin1Char('/'))) {
        fail(DialError::CorruptSetting);
        return;
    }
    if (!QFileInfo::exists(QDir(setup_.peersFolder).filePath(request.entryName))) {
        fail(DialError::CannotFindEntry);
        return;
    }
    // The folder is made and then set to owner-only rights each time, even if it already existed
    // with wider ones; failing either step fails the dial.
    if (!QDir().mkpath(setup_.privateFolder) ||
        !QFile::setPermissions(setup_.privateFolder, QFileDevice::ReadOwner |
                                                         QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner)) {
        fail(DialError::ConfigurationProblem);
        return;
    }
    // QTemporaryFile creates its files readable and writable by the owner only.
    QTemporaryFile chat(QDir(setup_.privateFolder).filePath(QStringLiteral("dial-XXXXXX.chat")));
    QTemporaryFile secrets(QDir(setup_.privateFolder).filePath(QStringLiteral("dial-XXXXXX")));
    // Both files must outlive these objects, because pppd and chat read them after dial() returns;
    // removeSecrets() deletes them once connected, when pppd ends, or on hang-up.
    chat.setAutoRemove(false);
    secrets.setAutoRemove(false);
    if (!chat.open() || !secrets.open()) {
        fail(DialError::ConfigurationProblem);
        return;
    }
    chatFile_ = chat.fileName();
    secretsFile_ = secrets.fileName();
    // pppd runs its connect option through a shell, so the program and script path are quoted for
    // it. -f makes chat take its script from that file, and -v has chat log the lines readLine()
    // looks for.
    const QString connect =
        shellQuote(setup_.chatProgram) + QStringLiteral(" -s -v -f ") + shellQuote(chatFile_);
    // The && chain stops at the first failed write or flush; both files are closed either way
    // before pppd can read them.
    const bool written = chat.write(chatScriptText(request.phoneNumber).toUtf8()) >= 0 &&
                         chat.flush() && secrets.write(secretsText(request, connect)) >= 0 &&
                         secrets.flush();
    chat.close();
    secrets.close();
    if (!written) {
        removeSecrets();
        fail(DialError::ConfigurationProblem);
        return;
    }

    process_ = new QProcess(this);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(process_, &QProcess::readyRead, this, [this] {
        // Only whole lines are taken; a partial line waits for the next readyRead. process_ is
        // checked on each turn because a slot reached through status() may call hangUp(), which
        // clears it.
        while (process_ && process_->canReadLine()) {
            // The lines may hold the number dialled; they are read, never logged.
            const QString line = QString::fromUtf8(process_->readLine()).trimmed();
            const LineMeaning m = readLine(line);
            if (m.error != 0)
                lastError_ = m.error;
            // States only move forward. The DialState numbers rise in dial order (0, 2, 4, 14, 21,
            // 8192), so a repeated or earlier line, such as "Connect: ppp" after "Serial
            // connection established", reports nothing, and nothing is reported once connected.
            if (m.state > reached_ && !connected_) {
                reached_ = m.state;
                if (m.state == DialState::Connected) {
                    connected_ = true;
                    // pppd has read both files by now.
                    removeSecrets();
                }
                Q_EMIT status(m.state, 0);
            }
        }
    });
    QObject::connect(process_, &QProcess::finished, this,
                     [this](int exitCode, QProcess::ExitStatus) { finished(exitCode); });
    // A process that fails to start has its end reported here as exit -1, which finished() turns
    // into CannotInitialize.
    QObject::connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            finished(-1);
    });
    qCInfo(lcConnection) << "Dialling a phone book entry with pppd";
    Q_EMIT status(DialState::OpenPort, 0);
    process_->start(setup_.pppdProgram, arguments(request.entryName, secretsFile_));
}

// The null check drops a second report, as well as any end of a process that hangUp() has already
// let go.
void PppdBackend::finished(int exitCode) {
    if (!process_)
        return;
    // This is read before connected_ is cleared, so exitError can tell a lost line from a failed
    // dial.
    const bool wasConnected = connected_;
    const int error =
        exitCode < 0 ? DialError::CannotInitialize : exitError(exitCode, lastError_, wasConnected);
    process_->deleteLater();
    process_ = nullptr;
    connected_ = false;
    removeSecrets();
    qCInfo(lcConnection) << "pppd ended with status" << exitCode << "error" << error;
    Q_EMIT status(DialState::Disconnected, error);
}

// process_ is cleared and the process's signals to this object are cut before it is terminated, so
// its end reaches neither finished() nor status(). The process then deletes itself when it exits,
// or at once if it was not running. The kill timer is tied to the process, so it is dropped if the
// process goes first.
void PppdBackend::hangUp() {
    if (process_) {
        QProcess* p = process_;
        process_ = nullptr; // its end is ours, not a report
        p->disconnect(this);
        p->terminate();
        // pppd hangs the modem up on SIGTERM; a stuck one is killed when its time is up.
        QTimer::singleShot(5000, p, [p] { p->kill(); });
        QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
        if (p->state() == QProcess::NotRunning)
            p->deleteLater();
    }
    connected_ = false;
    removeSecrets();
}

// Clearing the names makes a second call do nothing, so dial(), finished() and hangUp() may each
// call it.
void PppdBackend::removeSecrets() {
    if (!secretsFile_.isEmpty())
        QFile::remove(secretsFile_);
    if (!chatFile_.isEmpty())
        QFile::remove(chatFile_);
    secretsFile_.clear();
    chatFile_.clear();
}

// "simulated" and "simulated:" both give the connect script, "simulated:busy" gives the busy one,
// and an unknown outcome falls back to connect. Any other text, empty included, gives pppd with
// the setup passed in.
std::unique_ptr<DialBackend> makeDialBackend(const QString& choice, PppdSetup setup,
                                             QObject* parent) {
    const QString value = choice.trimmed();
    if (value == QLatin1String("simulated") || value.startsWith(QLatin1String("simulated:"))) {
        SimulatedScript script;
        if (!simulatedScript(value.section(QLatin1Char(':'), 1), script))
            script = {};
        return std::make_unique<SimulatedModem>(script, 400, parent);
    }
    return std::make_unique<PppdBackend>(std::move(setup), parent);
}

} // namespace hv::connection
