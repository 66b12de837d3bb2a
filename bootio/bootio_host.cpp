// BOOTIO for Linux: one open descriptor on an image file or block device
// stands for drive 80h. Each step that fails leaves its reason in the disk.
#include "bootio_host.h"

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

static bool isUsableDisk(BootDisk& disk)
{
    struct stat status;
    if (fstat(disk.fd, &status) != 0)
        return fail(disk, "%s", strerror(errno));
    if (S_ISBLK(status.st_mode)) {
        // A read-only block device opens for writing all the same.
        int readOnly = 0;
        if (disk.writeRefusal == 0 && ioctl(disk.fd, BLKROGET, &readOnly) == 0 && readOnly)
            disk.writeRefusal = EROFS;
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

// Waits for a lock that another program holds, polling, up to lockWaitSeconds.
static bool lockDisk(BootDisk& disk, int operation)
{
    struct timespec pause = {0, 50 * 1000 * 1000};
    for (int tries = lockWaitSeconds * 20;; --tries) {
        if (flock(disk.fd, operation | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return fail(disk, "cannot lock: %s", strerror(errno));
        if (tries == 0)
            return fail(disk, "locked by another program");
        nanosleep(&pause, nullptr);
    }
}

// O_NONBLOCK keeps a FIFO or a device from stalling the open; it changes
// nothing for files and block devices.
static int openPath(const char* path, int access)
{
    return open(path, access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

void openBootDisk(BootDisk& disk, const char* path, DiskAccess access)
{
    disk.path = path;
    if (access == DiskAccess::change) {
        disk.fd = openPath(path, O_RDWR);
        if (disk.fd < 0 &&
            (errno == EROFS || errno == EACCES || errno == EPERM || errno == EISDIR)) {
            disk.writeRefusal = errno;
            disk.fd = openPath(path, O_RDONLY);
        }
    } else {
        disk.fd = openPath(path, O_RDONLY);
    }
    if (disk.fd < 0) {
        fail(disk, "%s", strerror(errno));
        return;
    }
    if (!isUsableDisk(disk) || !lockDisk(disk, access == DiskAccess::change ? LOCK_EX : LOCK_SH))
        closeBootDisk(disk);
}

void closeBootDisk(BootDisk& disk)
{
    if (disk.fd >= 0)
        close(disk.fd);
    disk.fd = -1;
}

// A transfer the kernel hands back in pieces, or interrupts before any byte
// moved, goes on where it stopped; an error or end of file ends it.
static bool readWholeSector(BootDisk& disk, uint8_t* bytes)
{
    size_t done = 0;
    while (done < sectorSize) {
        ssize_t got = pread(disk.fd, bytes + done, sectorSize - done, (off_t)done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(disk, "cannot read: %s", strerror(errno));
        if (got == 0)
            return fail(disk, "shorter than 512 bytes");
        done += (size_t)got;
    }
    return true;
}

static bool writeAll(int fd, const uint8_t* bytes, size_t count, int* error)
{
    size_t done = 0;
    while (done < count) {
        ssize_t put = pwrite(fd, bytes + done, count - done, (off_t)done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            *error = put < 0 ? errno : ENOSPC;
            return false;
        }
        done += (size_t)put;
    }
    return true;
}

// The sector as it was read, in a new file: an existing file is never
// overwritten, and a file that could not be made whole is removed again.
static bool saveBackup(BootDisk& disk)
{
    int fd = open(disk.backupPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return fail(disk, "cannot create backup %s: %s", disk.backupPath, strerror(errno));
    int error = 0;
    bool saved = writeAll(fd, reinterpret_cast<const uint8_t*>(&disk.asRead), sectorSize, &error);
    if (saved && fsync(fd) != 0) {
        error = errno;
        saved = false;
    }
    if (close(fd) != 0 && saved) {
        error = errno;
        saved = false;
    }
    if (!saved) {
        unlink(disk.backupPath);
        return fail(disk, "cannot write backup %s: %s", disk.backupPath, strerror(error));
    }
    return true;
}

static bool readBootRecord(BootDisk& disk, BootRecord* sectorBuffer)
{
    if (disk.fd < 0)
        return false;  // the open already said why
    if (!readWholeSector(disk, reinterpret_cast<uint8_t*>(sectorBuffer)))
        return false;
    disk.asRead = *sectorBuffer;
    disk.wasRead = true;
    return true;
}

// Reports success only once the sector is on stable storage. The descriptor is
// closed here, the last step on the disk, so that a failed close counts.
static bool writeBootRecord(BootDisk& disk, const BootRecord* sectorBuffer)
{
    if (disk.fd < 0 || !disk.wasRead)
        return fail(disk, "written before it was read");
    if (disk.writeRefusal != 0)
        return fail(disk, "cannot open for writing: %s", strerror(disk.writeRefusal));
    if (disk.backupPath && !saveBackup(disk))
        return false;
    int error = 0;
    if (!writeAll(disk.fd, reinterpret_cast<const uint8_t*>(sectorBuffer), sectorSize, &error))
        return fail(disk, "cannot write: %s", strerror(error));
    disk.written = *sectorBuffer;
    disk.wasWritten = true;
    const char* failedStep = nullptr;
    if (fsync(disk.fd) != 0) {
        failedStep = "flush";
        error = errno;
    }
    if (close(disk.fd) != 0 && !failedStep) {
        failedStep = "close";
        error = errno;
    }
    disk.fd = -1;
    if (failedStep)
        return fail(disk, "%s failed: %s; the boot record may have changed: mbrlist %s shows it",
                    failedStep, strerror(error), disk.path);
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
