#pragma once

#include <QString>
#include <QStringList>

namespace hv::platform {

// The token the main program passes as the whole command line of the programs it starts.
inline constexpr char16_t LaunchToken[] = u"HvnLaunch4Q7";

// Starts a program with an argument list (never a shell string), without waiting for it.
class Launcher {
public:
    virtual ~Launcher() = default;
    virtual bool start(const QString& program, const QStringList& arguments) = 0;
};

class ProcessLauncher final : public Launcher {
public:
    bool start(const QString& program, const QStringList& arguments) override;
};

} // namespace hv::platform
