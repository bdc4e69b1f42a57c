#include "store/filelock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hv::store::filelock {

namespace {

struct FileKey {
    dev_t dev;
    ino_t ino;
    friend bool operator<(const FileKey& a, const FileKey& b) {
        return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
    }
};

struct Users {
    int connections = 0;
    std::vector<int> waiting; // descriptors to close once connections reaches zero
};

// The rule it enforces is the process's own (POSIX locks belong to the process), so one table
// serves every root of the process, whatever thread opened it.
std::mutex& tableMutex() {
    static std::mutex m;
    return m;
}
std::map<FileKey, Users>& table() {
    static std::map<FileKey, Users> t;
    return t;
}

bool keyOf(int fd, FileKey& key) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    key = {st.st_dev, st.st_ino};
    return true;
}

} // namespace

Opened openRegular(const QString& path, bool write, bool create) {
    Opened out;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        out.notRegular = true;
        return out;
    }
    int flags = (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (create)
        flags |= O_CREAT;
    out.fd = ::open(native.constData(), flags, 0600);
    if (out.fd < 0) {
        out.error = errno;
        return out;
    }
    // Checked again on what was opened: the name may have changed meanwhile.
    if (::fstat(out.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out.notRegular = true;
        release(out.fd, false);
        out.fd = -1;
        return out;
    }
    return out;
}

namespace {

bool setByte(int fd, off_t at, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool othersHold(int fd, off_t at) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
}

} // namespace

// Only read locks are taken, so a file that may only be read can be held exclusively too. Byte 0
// says "open here", byte 1 "open exclusively here"; each opener marks first and looks second, so
// two openers that race may both be refused but never both admitted.
bool lock(int fd, Lock kind) {
    constexpr off_t Present = 0, Exclusive = 1;
    bool ok = true;
    switch (kind) {
    case Lock::None:
        setByte(fd, Present, F_UNLCK);
        setByte(fd, Exclusive, F_UNLCK);
        return true;
    case Lock::Shared:
        setByte(fd, Exclusive, F_UNLCK);
        ok = setByte(fd, Present, F_RDLCK) && !othersHold(fd, Exclusive);
        break;
    case Lock::Exclusive:
        ok = setByte(fd, Exclusive, F_RDLCK) && setByte(fd, Present, F_RDLCK) &&
             !othersHold(fd, Present);
        break;
    }
    if (!ok)
        lock(fd, Lock::None);
    return ok;
}

void retain(int fd) {
    FileKey key;
    if (!keyOf(fd, key))
        return;
    std::lock_guard guard(tableMutex());
    ++table()[key].connections;
}

void release(int fd, bool retained) {
    if (fd < 0)
        return;
    (void)lock(fd, Lock::None);
    FileKey key;
    const bool known = keyOf(fd, key);
    std::vector<int> closing;
    {
        std::lock_guard guard(tableMutex());
        auto it = known ? table().find(key) : table().end();
        if (it == table().end()) {
            closing.push_back(fd);
        } else {
            if (retained)
                --it->second.connections;
            it->second.waiting.push_back(fd);
            if (it->second.connections <= 0) {
                closing.swap(it->second.waiting);
                table().erase(it);
            }
        }
    }
    for (int f : closing)
        ::close(f);
}

} // namespace hv::store::filelock
