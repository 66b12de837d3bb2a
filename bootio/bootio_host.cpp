// BOOTIO for Linux: drive 80h is the file or block device named by MBR_DISK, or
// else the machine's first fixed disk.
#include "bootio.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "first_fixed_disk.h"

static bool diskPath(char* path, size_t pathSize)
{
    const char* named = getenv("MBR_DISK");
    if (!named)
        return findFirstFixedDisk("/sys/block", path, pathSize);
    size_t length = strlen(named);
    if (length == 0 || length >= pathSize)
        return false;
    memcpy(path, named, length + 1);
    return true;
}

// Opens the disk, insisting on a regular file of at least one sector or a block
// device. O_NONBLOCK keeps a FIFO from stalling the open; it changes nothing
// for files and block devices.
static int openDisk(const char* path, int access)
{
    int fd = open(path, access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat status;
    bool usable = fstat(fd, &status) == 0 &&
                  (S_ISBLK(status.st_mode) ||
                   (S_ISREG(status.st_mode) && status.st_size >= sectorSize));
    if (!usable) {
        close(fd);
        return -1;
    }
    return fd;
}

// A transfer the kernel hands back in pieces, or interrupts before any byte
// moved, goes on where it stopped; an error or end of file ends it.
static bool readWholeSector(int fd, uint8_t* bytes)
{
    size_t done = 0;
    while (done < sectorSize) {
        ssize_t got = pread(fd, bytes + done, sectorSize - done, (off_t)done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += (size_t)got;
    }
    return true;
}

static bool writeWholeSector(int fd, const uint8_t* bytes)
{
    size_t done = 0;
    while (done < sectorSize) {
        ssize_t put = pwrite(fd, bytes + done, sectorSize - done, (off_t)done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += (size_t)put;
    }
    return true;
}

static int readBootRecord(const char* path, BootRecord* sectorBuffer)
{
    int fd = openDisk(path, O_RDONLY);
    if (fd < 0)
        return -1;
    bool ok = readWholeSector(fd, reinterpret_cast<uint8_t*>(sectorBuffer));
    close(fd);
    return ok ? 0 : -1;
}

// Reports success only once the sector is on stable storage.
static int writeBootRecord(const char* path, const BootRecord* sectorBuffer)
{
    int fd = openDisk(path, O_WRONLY);
    if (fd < 0)
        return -1;
    bool ok = writeWholeSector(fd, reinterpret_cast<const uint8_t*>(sectorBuffer)) &&
              fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    return ok ? 0 : -1;
}

int BOOTIO(int diskFunction, BootRecord* sectorBuffer)
{
    char path[PATH_MAX];
    if (!diskPath(path, sizeof path))
        return -1;
    switch (diskFunction & 0xFF) {
    case readSector:
        return readBootRecord(path, sectorBuffer);
    case writeSector:
        return writeBootRecord(path, sectorBuffer);
    default:
        return -1;
    }
}
