#pragma once

// Descriptors on data files, held for the sharing locks and closed only when safe.
//
// The sharing lock is an open file description lock on the data file itself, on a byte that
// SQLite never locks. Closing any descriptor of a file drops every POSIX lock the process holds
// on it, SQLite's among them, so a descriptor is closed only once no connection of this process
// has the file open; until then it waits, unlocked, beside the others of its file.

#include <QString>

#include <cstdint>

namespace hv::store::filelock {

enum class Lock { None, Shared, Exclusive };

struct Opened {
    int fd = -1;
    int error = 0; // errno of the failed step
    bool notRegular = false;
};

// Opens path (creating it when create is set) and refuses at once anything but a regular file:
// a FIFO, device or folder is never read or waited for.
Opened openRegular(const QString& path, bool write, bool create);
// Takes the lock without waiting; false when another holder conflicts.
bool lock(int fd, Lock kind);
// Counts a connection of this process on the file of fd, until release.
void retain(int fd);
// Unlocks fd and closes it as soon as no counted connection on its file remains.
void release(int fd, bool retained);

} // namespace hv::store::filelock
