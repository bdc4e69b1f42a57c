#pragma once

// While one of these lives, SQLite's default file system answers every write with "disk full",
// as a full disk does; our own writes through the VFS meet it, our descriptors do not.
class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};
