// Preloaded into a program under test: makes the system calls on the disk file
// named by MBR_DISK fail, or come back in pieces, as MBR_FAULT says, and logs
// each call on that file to MBR_FAULT_LOG.
//
// MBR_FAULT: open-fails, open-readwrite-fails (a disk that only reads),
// read-fails, read-pieces, read-interrupted,
// write-fails, disk-full, write-stalls, write-pieces, write-interrupted,
// flush-fails, close-fails, reread-busy (the kernel cannot re-read the
// table), no-tmpfile (the backup's file system has no unnamed files), and
// pause-after-read: once the sector is read, create the file MBR_FAULT_READY
// and wait (up to 10 s) for the file MBR_FAULT_GO before going on;
// sector-changes: just before the program's read of sector 0 number
// MBR_FAULT_CHANGE_AT (1 is the first), the disk id in bytes 440 to 443 is
// changed through a descriptor of its own, as another program that takes no
// lock would change it; and child-lingers: a process that calls _exit, as the
// trace's child does once it has given its whole result, never ends (as one
// hostile code took over might not), waiting for ever on a futex, which the
// child's sandbox allows.
//
// MBR_FAULT_BACKUP_STEP names a step of making the backup (create, write,
// flush, link, folder-flush) at which the program is killed
// (MBR_FAULT_BACKUP_ACTION=kill) or the call fails with EIO (=fail).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <linux/fs.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace {

int diskFd = -1;
pid_t diskOpener = -1;  // the program itself, not a child it started
int sectorReads = 0;    // the program's reads of sector 0
int backupFd = -1;  // the backup file being made
int folderFd = -1;  // a folder opened to be flushed
bool interruptedOnce = false;

bool faultIs(const char* name)
{
    const char* fault = getenv("MBR_FAULT");
    return fault && strcmp(fault, name) == 0;
}

bool isDiskPath(const char* path)
{
    const char* disk = getenv("MBR_DISK");
    return disk && path && strcmp(disk, path) == 0;
}

void logCall(const char* format, ...)
{
    const char* logPath = getenv("MBR_FAULT_LOG");
    if (!logPath)
        return;
    FILE* log = fopen(logPath, "a");
    if (!log)
        return;
    va_list arguments;
    va_start(arguments, format);
    vfprintf(log, format, arguments);
    va_end(arguments);
    fputc('\n', log);
    fclose(log);
}

// True when the backup step is to fail now; never returns when it is to be
// killed.
bool breakBackupStep(const char* step)
{
    const char* chosen = getenv("MBR_FAULT_BACKUP_STEP");
    if (!chosen || strcmp(chosen, step) != 0)
        return false;
    logCall("backup %s broken", step);
    const char* action = getenv("MBR_FAULT_BACKUP_ACTION");
    if (action && strcmp(action, "kill") == 0)
        raise(SIGKILL);
    errno = EIO;
    return true;
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int openOther(const char* name, const char* path, int flags, mode_t mode)
{
    using Open = int (*)(const char*, int, ...);
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        if (breakBackupStep("create"))
            return -1;
        if (faultIs("no-tmpfile")) {
            errno = EOPNOTSUPP;
            return -1;
        }
        backupFd = next<Open>(name)(path, flags, mode);
        return backupFd;
    }
    int fd = next<Open>(name)(path, flags, mode);
    if (flags & O_DIRECTORY)
        folderFd = fd;
    return fd;
}

int openDisk(const char* name, const char* path, int flags, mode_t mode)
{
    using Open = int (*)(const char*, int, ...);
    if (!isDiskPath(path))
        return openOther(name, path, flags, mode);
    int access = flags & O_ACCMODE;
    logCall("open %s", access == O_RDONLY ? "read" : access == O_WRONLY ? "write" : "readwrite");
    if (faultIs("open-fails") || (faultIs("open-readwrite-fails") && access != O_RDONLY)) {
        errno = EACCES;
        return -1;
    }
    int fd = next<Open>(name)(path, flags, mode);
    diskFd = fd;
    diskOpener = getpid();
    return fd;
}

// Another program's write of sector 0, made apart from the program's own
// descriptor and lock.
void changeDiskId()
{
    const char* disk = getenv("MBR_DISK");
    int fd = next<int (*)(const char*, int, ...)>("open")(disk, O_RDWR);
    if (fd < 0)
        return;
    unsigned char id[4];
    using Pread = ssize_t (*)(int, void*, size_t, off_t);
    using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
    if (next<Pread>("pread")(fd, id, sizeof id, 440) == (ssize_t)sizeof id) {
        for (unsigned char& byte : id)
            byte = (unsigned char)~byte;
        if (next<Pwrite>("pwrite")(fd, id, sizeof id, 440) == (ssize_t)sizeof id)
            logCall("sector 0 changed by another program");
    }
    next<int (*)(int)>("close")(fd);
}

// The read of sector 0 before which another program changes it, if any.
void changeSectorBeforeRead(off_t offset)
{
    if (offset != 0 || !faultIs("sector-changes") || getpid() != diskOpener)
        return;
    const char* at = getenv("MBR_FAULT_CHANGE_AT");
    if (++sectorReads == (at ? atoi(at) : 2))
        changeDiskId();
}

// A transfer that is interrupted before moving a byte, or moves only part.
bool interruptNow(const char* fault)
{
    if (!faultIs(fault) || interruptedOnce)
        return false;
    interruptedOnce = true;
    return true;
}

// Tells the test that the read is done and waits for it to say go on.
void pauseUntilGo()
{
    const char* ready = getenv("MBR_FAULT_READY");
    const char* go = getenv("MBR_FAULT_GO");
    if (!ready || !go)
        return;
    int fd = next<int (*)(const char*, int, ...)>("open")(ready, O_WRONLY | O_CREAT, 0644);
    if (fd >= 0)
        next<int (*)(int)>("close")(fd);
    struct stat status;
    struct timespec pause = {0, 10 * 1000 * 1000};
    for (int waited = 0; waited < 1000 && stat(go, &status) != 0; ++waited)
        nanosleep(&pause, nullptr);
}

ssize_t readDisk(const char* name, int fd, void* buffer, size_t count, off_t offset)
{
    using Pread = ssize_t (*)(int, void*, size_t, off_t);
    if (fd != diskFd || diskFd < 0)
        return next<Pread>(name)(fd, buffer, count, offset);
    changeSectorBeforeRead(offset);
    logCall("pread %lld %zu", (long long)offset, count);
    if (faultIs("read-fails")) {
        errno = EIO;
        return -1;
    }
    if (interruptNow("read-interrupted")) {
        errno = EINTR;
        return -1;
    }
    if (faultIs("read-pieces") && count > 100)
        count = 100;
    ssize_t got = next<Pread>(name)(fd, buffer, count, offset);
    if (faultIs("pause-after-read"))
        pauseUntilGo();
    return got;
}

ssize_t writeDisk(const char* name, int fd, const void* buffer, size_t count, off_t offset)
{
    using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
    // The backup is written as the disk is, at an offset.
    if (fd == backupFd && backupFd >= 0 && breakBackupStep("write"))
        return -1;
    if (fd != diskFd || diskFd < 0)
        return next<Pwrite>(name)(fd, buffer, count, offset);
    logCall("pwrite %lld %zu", (long long)offset, count);
    if (faultIs("write-fails")) {
        errno = EIO;
        return -1;
    }
    if (faultIs("disk-full")) {
        errno = ENOSPC;
        return -1;
    }
    if (faultIs("write-stalls"))  // the device takes no more bytes
        return 0;
    if (interruptNow("write-interrupted")) {
        errno = EINTR;
        return -1;
    }
    if (faultIs("write-pieces") && count > 100)
        count = 100;
    return next<Pwrite>(name)(fd, buffer, count, offset);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(arguments, int) : 0;
    va_end(arguments);
    return openDisk("open", path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(arguments, int) : 0;
    va_end(arguments);
    return openDisk("open64", path, flags, mode);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    return readDisk("pread", fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset)
{
    return readDisk("pread64", fd, buffer, count, offset);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    return writeDisk("pwrite", fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset)
{
    return writeDisk("pwrite64", fd, buffer, count, offset);
}

int flock(int fd, int operation)
{
    if (fd == diskFd && diskFd >= 0)
        logCall("flock %s", (operation & LOCK_EX) ? "ex" : (operation & LOCK_SH) ? "sh" : "un");
    return next<int (*)(int, int)>("flock")(fd, operation);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    if (breakBackupStep("link"))
        return -1;
    return next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromFolder, from,
                                                                          toFolder, to, flags);
}

int link(const char* from, const char* to)
{
    if (breakBackupStep("link"))
        return -1;
    return next<int (*)(const char*, const char*)>("link")(from, to);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (fd == diskFd && diskFd >= 0 && request == BLKRRPART) {
        logCall("ioctl reread");
        if (faultIs("reread-busy")) {
            errno = EBUSY;
            return -1;
        }
    }
    return next<int (*)(int, unsigned long, void*)>("ioctl")(fd, request, argument);
}

int fsync(int fd)
{
    if (fd == backupFd && backupFd >= 0 && breakBackupStep("flush"))
        return -1;
    if (fd == folderFd && folderFd >= 0 && breakBackupStep("folder-flush"))
        return -1;
    if (fd == diskFd && diskFd >= 0) {
        logCall("fsync");
        if (faultIs("flush-fails")) {
            errno = EIO;
            return -1;
        }
    }
    return next<int (*)(int)>("fsync")(fd);
}

int close(int fd)
{
    bool disk = fd == diskFd && diskFd >= 0;
    if (disk) {
        logCall("close");
        diskFd = -1;
    }
    int result = next<int (*)(int)>("close")(fd);
    if (disk && faultIs("close-fails")) {
        errno = EIO;
        return -1;
    }
    return result;
}

[[noreturn]] void _exit(int status)
{
    static int never = 0;
    if (faultIs("child-lingers")) {
        for (;;)
            syscall(SYS_futex, &never, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
    }
    syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

}  // extern "C"
