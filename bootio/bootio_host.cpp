// BOOTIO for Linux: one open descriptor on an image file or block device
// stands for drive 80h. Each step that fails leaves its reason in the disk.
#include "bootio_host.h"
#include "lock_holder.h"
#include "whole_io.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

static bool fail(BootDisk& disk, const char* format, ...) __attribute__((format(printf, 2, 3)));

static bool fail(BootDisk& disk, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(disk.reason, sizeof disk.reason, format, arguments);
    va_end(arguments);
    return false;
}

// configfs has no name in the kernel's public headers.
enum : unsigned long { configfsMagic = 0x62656570 };

// Files there are kernel interfaces, not disks, whatever their size.
static bool isPseudoFileSystem(int fd)
{
    static const unsigned long pseudoTypes[] = {
        PROC_SUPER_MAGIC,   SYSFS_MAGIC,    DEBUGFS_MAGIC,      TRACEFS_MAGIC,
        configfsMagic,      SECURITYFS_MAGIC, EFIVARFS_MAGIC,   CGROUP_SUPER_MAGIC,
        CGROUP2_SUPER_MAGIC, BPF_FS_MAGIC,
    };
    struct statfs fileSystem;
    if (fstatfs(fd, &fileSystem) != 0)
        return false;
    for (unsigned long type : pseudoTypes)
        if ((unsigned long)fileSystem.f_type == type)
            return true;
    return false;
}

// The kernel's view of a block device: its sysfs folder under /sys/dev/block,
// which names the device and tells a partition from a whole disk.
static bool kernelDeviceFolder(dev_t device, char* folder, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(device), minor(device));
    ssize_t length = readlink(link, folder, size - 1);
    if (length <= 0)
        return false;
    folder[length] = '\0';
    return true;
}

static const char* lastName(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Learns whether the block device is a partition, and which disk holds it.
static void findWholeDisk(BootDisk& disk, dev_t device)
{
    char folder[1024];
    if (!kernelDeviceFolder(device, folder, sizeof folder))
        return;
    char partitionAttribute[96];
    snprintf(partitionAttribute, sizeof partitionAttribute, "/sys/dev/block/%u:%u/partition",
             major(device), minor(device));
    if (access(partitionAttribute, F_OK) != 0)
        return;
    char* slash = strrchr(folder, '/');
    if (!slash)
        return;
    *slash = '\0';  // the partition's folder lies in its disk's
    snprintf(disk.wholeDisk, sizeof disk.wholeDisk, "%.63s", lastName(folder));
}

// Another node of the same block device (a copy in a container's /dev, one made
// by mknod) has a lock of its own: the kernel's node /dev/NAME is the one that
// udev and the partitioning tools lock, so it is opened to be locked too.
static void openKernelNode(BootDisk& disk, const struct stat& named)
{
    char folder[1024];
    if (!kernelDeviceFolder(named.st_rdev, folder, sizeof folder))
        return;
    char node[1100];
    snprintf(node, sizeof node, "/dev/%s", lastName(folder));
    struct stat status;
    if (stat(node, &status) != 0 || (status.st_dev == named.st_dev && status.st_ino == named.st_ino))
        return;  // no such node, or the one already open
    int fd = open(node, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return;
    if (fstat(fd, &status) != 0 || !S_ISBLK(status.st_mode) || status.st_rdev != named.st_rdev) {
        close(fd);
        return;
    }
    disk.kernelNodeFd = fd;
}

static bool isUsableDisk(BootDisk& disk, DiskAccess access)
{
    struct stat status;
    if (fstat(disk.fd, &status) != 0)
        return fail(disk, "%s", strerror(errno));
    if (S_ISBLK(status.st_mode)) {
        disk.isBlockDevice = true;
        findWholeDisk(disk, status.st_rdev);
        if (access == DiskAccess::change && isPartition(disk)) {
            describePartition(disk, disk.reason, sizeof disk.reason);
            return false;
        }
        // A read-only block device opens for writing all the same.
        int readOnly = 0;
        if (disk.writeRefusal == 0 && ioctl(disk.fd, BLKROGET, &readOnly) == 0 && readOnly)
            disk.writeRefusal = EROFS;
        openKernelNode(disk, status);
        return true;
    }
    if (!S_ISREG(status.st_mode))
        return fail(disk, "not a regular file or block device");
    if (isPseudoFileSystem(disk.fd))
        return fail(disk, "on a pseudo file system");
    if (status.st_size < sectorSize)
        return fail(disk, "shorter than 512 bytes");
    return true;
}

enum class LockTry { taken, held, failed };

// flock, as udev and the partitioning tools take it.
static LockTry tryFlock(int fd, int operation)
{
    if (flock(fd, operation | LOCK_NB) == 0)
        return LockTry::taken;
    return errno == EWOULDBLOCK || errno == EINTR ? LockTry::held : LockTry::failed;
}

// A write lock over the whole file, as an open file description lock: it
// meets the POSIX record locks and the open file description locks of other
// programs (QEMU takes the latter on its images), and while it is held, such
// a program cannot take one of its own. Where the disk was opened read-only
// (or it is the kernel's node, opened to be locked), the lock can only be
// tested. A file system without record locks has nothing to meet.
static LockTry tryRecordLock(int fd, bool take)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (take && fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return LockTry::taken;
    if (take)
        return errno == EAGAIN || errno == EACCES || errno == EINTR ? LockTry::held : LockTry::taken;
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return LockTry::taken;
    return lock.l_type == F_UNLCK ? LockTry::taken : LockTry::held;
}

// What a lock attempt is, for the wait.
struct LockAttempt {
    int fd;
    LockKind kind;
    int operation;  // flock's, for LockKind::flock
    bool take;      // record: take the lock, not only test it
};

static LockTry tryLock(const LockAttempt& attempt)
{
    return attempt.kind == LockKind::flock ? tryFlock(attempt.fd, attempt.operation)
                                           : tryRecordLock(attempt.fd, attempt.take);
}

// "locked by another program", and who it is where the system says.
static bool failLocked(BootDisk& disk, const LockAttempt& attempt)
{
    disk.lockedByOther = true;
    const LockHolder holder = findLockHolder(attempt.fd, attempt.kind);
    if (!holder.found)
        return fail(disk, "locked by another program");
    return fail(disk, "locked by another program (%s, PID %d)", holder.name[0] ? holder.name : "?",
                (int)holder.pid);
}

// Waits for a lock that another program holds, polling, up to lockWaitSeconds;
// after a second of it, tells the user once.
static bool lockDisk(BootDisk& disk, const LockAttempt& attempt, LockWaitNotice notice, bool* told)
{
    enum { triesPerSecond = 20 };
    struct timespec pause = {0, 1000 * 1000 * 1000 / triesPerSecond};
    for (int tried = 0;; ++tried) {
        const LockTry result = tryLock(attempt);
        if (result == LockTry::taken)
            return true;
        if (result == LockTry::failed)
            return fail(disk, "cannot lock: %s", strerror(errno));
        if (tried == lockWaitSeconds * triesPerSecond)
            return failLocked(disk, attempt);
        if (tried == triesPerSecond && notice.say && !*told) {
            notice.say(disk, notice.context);
            *told = true;
        }
        nanosleep(&pause, nullptr);
    }
}

// Every program takes the kernel's node first: with the order the same for
// all, two programs that name different nodes of one disk never each hold
// one lock while waiting for the other. A writer then meets the other
// programs' record locks too, on both nodes.
static bool lockBothNodes(BootDisk& disk, DiskAccess access, LockWaitNotice notice)
{
    const int operation = access == DiskAccess::change ? LOCK_EX : LOCK_SH;
    bool told = false;
    if (disk.kernelNodeFd >= 0 &&
        !lockDisk(disk, {disk.kernelNodeFd, LockKind::flock, operation, false}, notice, &told))
        return false;
    if (!lockDisk(disk, {disk.fd, LockKind::flock, operation, false}, notice, &told))
        return false;
    if (access != DiskAccess::change)
        return true;
    if (disk.kernelNodeFd >= 0 &&
        !lockDisk(disk, {disk.kernelNodeFd, LockKind::record, 0, false}, notice, &told))
        return false;
    return lockDisk(disk, {disk.fd, LockKind::record, 0, disk.writeRefusal == 0}, notice, &told);
}

// O_NONBLOCK keeps a FIFO or a device from stalling the open; it changes
// nothing for files and block devices.
static int openPath(const char* path, int access)
{
    return open(path, access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// Reasons to open read-only instead: the disk may still be read, and only a
// needed write fails. ETXTBSY: the file is a running program.
static bool refusesOnlyWriting(int error)
{
    return error == EROFS || error == EACCES || error == EPERM || error == EISDIR ||
           error == ETXTBSY;
}

void openBootDisk(BootDisk& disk, const char* path, DiskAccess access, LockWaitNotice notice)
{
    if (strlen(path) >= sizeof disk.path) {
        fail(disk, "%s", strerror(ENAMETOOLONG));
        return;
    }
    strcpy(disk.path, path);
    if (access == DiskAccess::change) {
        disk.fd = openPath(disk.path, O_RDWR);
        if (disk.fd < 0 && refusesOnlyWriting(errno)) {
            disk.writeRefusal = errno;
            disk.fd = openPath(disk.path, O_RDONLY);
        }
    } else {
        disk.fd = openPath(disk.path, O_RDONLY);
    }
    if (disk.fd < 0) {
        fail(disk, "%s", strerror(errno));
        return;
    }
    if (!isUsableDisk(disk, access) || !lockBothNodes(disk, access, notice))
        closeBootDisk(disk);
}

void closeBootDisk(BootDisk& disk)
{
    if (disk.fd >= 0)
        close(disk.fd);
    if (disk.kernelNodeFd >= 0)
        close(disk.kernelNodeFd);
    disk.fd = -1;
    disk.kernelNodeFd = -1;
}

bool closeWrittenDisk(BootDisk& disk)
{
    int fd = disk.fd;
    disk.fd = -1;
    if (close(fd) != 0)
        return fail(disk, "close failed: %s; the boot record may have changed: mbrlist on this "
                          "disk shows it",
                    strerror(errno));
    return true;
}

static bool readWholeSector(BootDisk& disk, uint8_t* bytes)
{
    const ssize_t got = preadWhole(disk.fd, bytes, sectorSize, 0);
    if (got < 0)
        return fail(disk, "cannot read: %s", strerror(errno));
    if (got < sectorSize)
        return fail(disk, "shorter than 512 bytes");
    return true;
}

bool sectorStillAsRead(BootDisk& disk)
{
    if (disk.fd < 0 || !disk.wasRead)
        return fail(disk, "written before it was read");
    BootRecord now;
    if (!readWholeSector(disk, reinterpret_cast<uint8_t*>(&now)))
        return false;
    if (memcmp(&now, &disk.sectorRead, sizeof now) == 0)
        return true;
    disk.changedSinceRead = true;
    return fail(disk, "the boot record changed since it was read (another program wrote it meanwhile): "
                      "nothing written");
}

void describePartition(const BootDisk& disk, char* text, size_t size)
{
    snprintf(text, size, "a partition, not a whole disk: name the disk (/dev/%s)", disk.wholeDisk);
}

void describeWriteRefusal(const BootDisk& disk, char* text, size_t size)
{
    snprintf(text, size, "cannot open for writing: %s", strerror(disk.writeRefusal));
}

bool writeWholeSector(int fd, const BootRecord& sector, int* error)
{
    const ssize_t put = pwriteWhole(fd, &sector, sizeof sector, 0);
    if (put == (ssize_t)sizeof sector)
        return true;
    *error = put < 0 ? errno : ENOSPC;
    return false;
}

static bool readBootRecord(BootDisk& disk, BootRecord* sectorBuffer)
{
    if (disk.fd < 0)
        return false;  // the open already said why
    if (!readWholeSector(disk, reinterpret_cast<uint8_t*>(sectorBuffer)))
        return false;
    disk.wasRead = true;
    disk.sectorRead = *sectorBuffer;
    return true;
}

// Reports success only once the sector is on stable storage. The sector the
// disk holds already is not written again: that could change nothing, and a
// writer run twice (by a script, say) then leaves the disk untouched.
static bool writeBootRecord(BootDisk& disk, const BootRecord* sectorBuffer)
{
    if (disk.fd < 0 || !disk.wasRead)
        return fail(disk, "written before it was read");
    if (memcmp(sectorBuffer, &disk.sectorRead, sizeof disk.sectorRead) == 0)
        return true;
    if (disk.writeRefusal != 0) {
        describeWriteRefusal(disk, disk.reason, sizeof disk.reason);
        return false;
    }
    // The lock keeps out only the programs that take it: the write must not
    // undo what another one wrote while the sector was weighed and traced.
    if (!sectorStillAsRead(disk))
        return false;
    int error = 0;
    if (!writeWholeSector(disk.fd, *sectorBuffer, &error))
        return fail(disk, "cannot write: %s", strerror(error));
    if (fsync(disk.fd) != 0)
        return fail(disk, "flush failed: %s; the boot record may have changed: mbrlist on this "
                          "disk shows it",
                    strerror(errno));
    return true;
}

int BOOTIO(BootDisk& disk, int diskFunction, BootRecord* sectorBuffer)
{
    switch (diskFunction & 0xFF) {
    case readSector:
        return readBootRecord(disk, sectorBuffer) ? 0 : -1;
    case writeSector:
        return writeBootRecord(disk, sectorBuffer) ? 0 : -1;
    default:
        fail(disk, "unknown disk function %d", diskFunction & 0xFF);
        return -1;
    }
}
