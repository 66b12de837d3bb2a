// The Linux disk layer: the disk that stands for drive 80h is a file or block
// device, opened once, checked, locked, and read and written through that one
// descriptor.
#ifndef MBRTOOLS_BOOTIO_HOST_H
#define MBRTOOLS_BOOTIO_HOST_H

#include "bootio.h"

struct BootDisk {
    const char* path = nullptr;
    int fd = -1;
    int writeRefusal = 0;  // errno of a refused read-write open, 0 when writable
    const char* backupPath = nullptr;  // where the sector as read is saved before a write
    bool wasRead = false;
    bool wasWritten = false;
    BootRecord asRead;   // valid once wasRead
    BootRecord written;  // valid once wasWritten
    char reason[1280] = "";  // why the last step failed, for the user
};

enum class DiskAccess {
    list,    // read-only, shared lock
    change,  // read-write where allowed, exclusive lock
};

enum { lockWaitSeconds = 10 };

// Opens path once: a block device, or a regular file of at least one sector on
// a real file system, and takes the lock, waiting up to lockWaitSeconds for
// another program to give it up. On failure the disk stays closed, reason says
// why, and BOOTIO fails its read.
void openBootDisk(BootDisk& disk, const char* path, DiskAccess access);

// Releases the lock and the descriptor, if still open.
void closeBootDisk(BootDisk& disk);

#endif
