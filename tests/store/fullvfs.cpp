/*
 * Installs a SQLite VFS named fulldisk as the process default for as long as a FullDisk object
 * lives. It opens each file through the previous default VFS and gives the file a method table
 * that forwards every call to the real file, except xWrite, which answers SQLITE_FULL. The saved
 * real VFS, the fulldisk VFS and the shared method table are file-level globals, so a second
 * FullDisk alive at the same time would overwrite the same objects.
 */
#include "fullvfs.h"

#include <sqlite3.h>

#include <cstring>

namespace {

sqlite3_vfs* real = nullptr;
sqlite3_vfs full;
sqlite3_io_methods fullMethods;

// Layout of the file object SQLite allocates for this VFS. The base header comes first, then a
// pointer to the real VFS's file object, which sits in the same allocation right after this
// struct.
struct FullFile {
    sqlite3_file base;
    sqlite3_file* inner;
};

sqlite3_file* innerOf(sqlite3_file* f) {
    return reinterpret_cast<FullFile*>(f)->inner;
}

int fullOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* ff = reinterpret_cast<FullFile*>(file);
    // The inner file occupies the bytes just past FullFile, which exist because the constructor
    // adds sizeof(FullFile) to the real szOsFile.
    ff->inner = reinterpret_cast<sqlite3_file*>(ff + 1);
    const int rc = real->xOpen(real, name, ff->inner, flags, outFlags);
    if (rc != SQLITE_OK) {
        // A null pMethods after a failed open tells SQLite there is no file to close.
        ff->base.pMethods = nullptr;
        return rc;
    }
    // The table is copied from the first real file that opens and patched once; later files reuse
    // it, so all of them get the methods of that first file.
    static bool ready = false;
    if (!ready) {
        fullMethods = *ff->inner->pMethods;
        fullMethods.xClose = [](sqlite3_file* f) {
            return innerOf(f)->pMethods->xClose(innerOf(f));
        };
        fullMethods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) {
            return innerOf(f)->pMethods->xRead(innerOf(f), b, n, at);
        };
        // Every write fails as on a full disk, while reads, locks and syncs still reach the real
        // file, so data already there stays readable.
        fullMethods.xWrite = [](sqlite3_file*, const void*, int, sqlite3_int64) {
            return SQLITE_FULL;
        };
        fullMethods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            return innerOf(f)->pMethods->xTruncate(innerOf(f), size);
        };
        fullMethods.xSync = [](sqlite3_file* f, int flags) {
            return innerOf(f)->pMethods->xSync(innerOf(f), flags);
        };
        fullMethods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return innerOf(f)->pMethods->xFileSize(innerOf(f), size);
        };
        fullMethods.xLock = [](sqlite3_file* f, int l) {
            return innerOf(f)->pMethods->xLock(innerOf(f), l);
        };
        fullMethods.xUnlock = [](sqlite3_file* f, int l) {
            return innerOf(f)->pMethods->xUnlock(innerOf(f), l);
        };
        fullMethods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return innerOf(f)->pMethods->xCheckReservedLock(innerOf(f), out);
        };
        fullMethods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return innerOf(f)->pMethods->xFileControl(innerOf(f), op, arg);
        };
        fullMethods.xSectorSize = [](sqlite3_file* f) {
            return innerOf(f)->pMethods->xSectorSize(innerOf(f));
        };
        fullMethods.xDeviceCharacteristics = [](sqlite3_file* f) {
            return innerOf(f)->pMethods->xDeviceCharacteristics(innerOf(f));
        };
        fullMethods.xShmMap = [](sqlite3_file* f, int page, int size, int extend,
                                 void volatile** out) {
            return innerOf(f)->pMethods->xShmMap(innerOf(f), page, size, extend, out);
        };
        fullMethods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return innerOf(f)->pMethods->xShmLock(innerOf(f), offset, n, flags);
        };
        fullMethods.xShmBarrier = [](sqlite3_file* f) {
            innerOf(f)->pMethods->xShmBarrier(innerOf(f));
        };
        fullMethods.xShmUnmap = [](sqlite3_file* f, int del) {
            return innerOf(f)->pMethods->xShmUnmap(innerOf(f), del);
        };
        fullMethods.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
            return innerOf(f)->pMethods->xFetch(innerOf(f), at, n, out);
        };
        fullMethods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
            return innerOf(f)->pMethods->xUnfetch(innerOf(f), at, p);
        };
        ready = true;
    }
    // The outer file gets its methods only after the inner open succeeded, so the forwarding
    // lambdas always find an open inner file.
    ff->base.pMethods = &fullMethods;
    return SQLITE_OK;
}

} // namespace

FullDisk::FullDisk() {
    real = sqlite3_vfs_find(nullptr);
    // Copying the real default first lets every VFS entry point other than xOpen stay the real
    // one.
    full = *real;
    full.zName = "fulldisk";
    full.szOsFile = int(sizeof(FullFile)) + real->szOsFile;
    full.xOpen = fullOpen;
    full.pNext = nullptr;
    // Registering with makeDflt set to 1 makes connections opened without a named VFS use
    // fulldisk.
    sqlite3_vfs_register(&full, 1);
}

FullDisk::~FullDisk() {
    // Unregistering alone would leave the default unclear, so the saved VFS is registered again as
    // the default.
    sqlite3_vfs_unregister(&full);
    sqlite3_vfs_register(real, 1);
}
