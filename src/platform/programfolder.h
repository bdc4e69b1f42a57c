#pragma once

#include <QString>

namespace hv::platform {

// The folder that holds the programs and the data: HALVORAN_HOME when set, else the folder of
// the running executable.
QString programFolder(const QString& executableFolder);

// Holds the one-instance lock of a program for the life of this object.
class SingleInstance {
public:
    explicit SingleInstance(const QString& lockFile);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    bool acquired() const { return acquired_; }

private:
    int fd_ = -1;
    bool acquired_ = false;
};

} // namespace hv::platform
