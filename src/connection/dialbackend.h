#pragma once

// The dial-up line: something that dials a phone book entry and reports how far it got.

#include <QObject>
#include <QString>

#include <memory>

class QProcess;
class QTimer;

namespace hv::connection {

// What one dial needs. The user name and password never reach a command line or a log.
struct DialRequest {
    QString entryName;
    QString userName;
    QString password;
    QString phoneNumber;
};

// Dials asynchronously; progress and the end arrive through status() on the thread that owns
// the backend. A dial ends with Connected, or with Disconnected and an error code; a line that
// is lost after Connected is reported as Disconnected too.
class DialBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DialBackend() override = default;

    virtual void dial(const DialRequest& request) = 0;
    // Ends the connection or the dial in progress; reports nothing.
    virtual void hangUp() = 0;
    virtual bool isConnected() const = 0;

Q_SIGNALS:
    void status(int state, int error);
};

// The simulated modem's outcomes, by name: "connect" (the default), "busy", "noanswer",
// "nocarrier", "nodialtone", "badlogin", "noserver", "drop" (connects, then loses the line).
struct SimulatedScript {
    int failAt = -1; // the state after which the dial fails; -1 never
    int error = 0;   // the error it fails with
    bool dropsAfterConnect = false;
};
bool simulatedScript(const QString& name, SimulatedScript& out);

// A modem that answers by a script, a step every stepMs milliseconds; for tests and
// demonstrations.
class SimulatedModem final : public DialBackend {
    Q_OBJECT
public:
    explicit SimulatedModem(SimulatedScript script = {}, int stepMs = 200,
                            QObject* parent = nullptr);
    ~SimulatedModem() override;

    void setScript(SimulatedScript script) { script_ = script; }
    void dial(const DialRequest& request) override;
    void hangUp() override;
    bool isConnected() const override { return connected_; }
    // Loses the line as the far end would.
    void dropLine();
    // The last request dialled, for tests.
    const DialRequest& lastRequest() const { return last_; }

private:
    void step();

    SimulatedScript script_;
    int stepMs_;
    QTimer* timer_;
    int next_ = 0;
    bool connected_ = false;
    DialRequest last_;
};

// Where the pppd backend finds its programs and keeps its private files.
struct PppdSetup {
    QString pppdProgram = QStringLiteral("/usr/sbin/pppd");
    QString chatProgram = QStringLiteral("/usr/sbin/chat");
    QString peersFolder = QStringLiteral("/etc/ppp/peers");
    // A folder only the owner can enter; the secrets file of a dial lives there while it runs.
    QString privateFolder;
};

// Dials with "pppd call <entry>"; the dial-in name, password and number go to pppd through an
// owner-only options file named with "file", never on a command line.
class PppdBackend final : public DialBackend {
    Q_OBJECT
public:
    explicit PppdBackend(PppdSetup setup, QObject* parent = nullptr);
    ~PppdBackend() override;

    void dial(const DialRequest& request) override;
    void hangUp() override;
    bool isConnected() const override { return connected_; }

    // The arguments and the options file of a dial, for tests.
    QStringList arguments(const QString& entry, const QString& secretsFile) const;
    static QByteArray secretsText(const DialRequest& request, const QString& connect);
    // Reads one line of pppd's output; the state it reached or -1, and any failure it names.
    struct LineMeaning {
        int state = -1;
        int error = 0;
    };
    static LineMeaning readLine(const QString& line);
    // The error code for pppd's exit status; lastError is what its output named before.
    static int exitError(int exitCode, int lastError, bool wasConnected);

private:
    void finished(int exitCode);
    void removeSecrets();

    PppdSetup setup_;
    QProcess* process_ = nullptr;
    QString secretsFile_;
    QString chatFile_;
    int reached_ = -1;
    int lastError_ = 0;
    bool connected_ = false;
};

// The backend the program uses: the simulated modem when HALVORAN_DIAL_BACKEND (or the value
// given) is "simulated" or "simulated:<outcome>", pppd otherwise.
std::unique_ptr<DialBackend> makeDialBackend(const QString& choice, PppdSetup setup,
                                             QObject* parent = nullptr);

} // namespace hv::connection
