// The Linux disk layer: the disk that stands for drive 80h is a file or block
// device, opened once, checked, locked, and read and written through that one
// descriptor.
#ifndef MBRTOOLS_BOOTIO_HOST_H
#define MBRTOOLS_BOOTIO_HOST_H

#include "bootio.h"

struct BootDisk {
    char path[4096] = "";   // as the user named it, or as chosen
    int fd = -1;
    int kernelNodeFd = -1;  // the kernel's own node of the same block device, locked too
    int writeRefusal = 0;   // errno of a refused read-write open, 0 when writable
    bool isBlockDevice = false;
    bool wasRead = false;
    BootRecord sectorRead;  // as the read found it, once wasRead
    // Sector 0, read again before a write, was no longer sectorRead: another
    // program that does not take the lock wrote it meanwhile.
    bool changedSinceRead = false;
    bool lockedByOther = false;  // the open gave up on a lock that another program held
    char wholeDisk[64] = "";  // for a partition: the kernel name of its disk
    char reason[1280] = "";   // why the last step failed, for the user
};

enum class DiskAccess {
    list,    // read-only, shared lock
    change,  // read-write where allowed, exclusive lock; never a partition
};

enum { lockWaitSeconds = 10 };

// Called once when the lock has been waited for a second, so that the user
// learns why nothing happens yet; context is the caller's own.
struct LockWaitNotice {
    void (*say)(const BootDisk& disk, const void* context);
    const void* context;
};

// Opens path once: a block device, or a regular file of at least one sector on
// a real file system, and takes the lock (flock), waiting up to
// lockWaitSeconds for another program to give it up; to change the disk, also
// a write lock over the whole file that meets other programs' record locks
// (POSIX and open file description locks, as QEMU takes on its images), each
// waited for as long. On failure the disk stays closed, reason says why (and
// who holds the lock, where the system tells), and BOOTIO fails its read.
void openBootDisk(BootDisk& disk, const char* path, DiskAccess access,
                  LockWaitNotice notice = {nullptr, nullptr});

// True when the disk is a partition of a block device, not a whole disk.
inline bool isPartition(const BootDisk& disk) { return disk.wholeDisk[0] != '\0'; }

// "a partition, not a whole disk: name the disk (/dev/sdb)", for a partition.
void describePartition(const BootDisk& disk, char* text, size_t size);

// "cannot open for writing: REASON", for a disk opened read-only because
// writing was refused.
void describeWriteRefusal(const BootDisk& disk, char* text, size_t size);

// Reads sector 0 again, under the lock, and compares it with the sector read
// first. False with the reason (and changedSinceRead when it differs) when
// it is no longer that sector or cannot be read: a write would then undo
// what another program wrote, or write blind.
bool sectorStillAsRead(BootDisk& disk);

// Writes the sector at the start of fd, going on where the kernel stopped.
// False with *error when it could not.
bool writeWholeSector(int fd, const BootRecord& sector, int* error);

// Flushes nothing: the write flushed already. Closes the descriptor as the
// last step on the disk, so that a failed close counts. False with the reason
// when the close failed.
bool closeWrittenDisk(BootDisk& disk);

// Releases the locks and the descriptors, if still open.
void closeBootDisk(BootDisk& disk);

#endif
