// The backup file: written and flushed unnamed (or under a temporary name),
// then linked to its name, then its folder flushed, so that a run killed at
// any moment leaves no backup or a whole one.
#include "backup_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quoted_name.h"
#include "whole_io.h"

namespace {

// As any new file: read and write for all, less the umask.
constexpr mode_t backupMode = 0666;

struct Folder {
    char path[4096];
};

Folder folderOf(const char* path)
{
    Folder folder;
    const char* slash = strrchr(path, '/');
    if (!slash)
        snprintf(folder.path, sizeof folder.path, ".");
    else if (slash == path)
        snprintf(folder.path, sizeof folder.path, "/");
    else
        snprintf(folder.path, sizeof folder.path, "%.*s", (int)(slash - path), path);
    return folder;
}

// The sector, then the file's data flushed to stable storage.
bool writeWhole(int fd, const BootRecord& sector, int* error)
{
    if (!writeWholeSector(fd, sector, error))
        return false;
    if (fsync(fd) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

// A file that has no name links to one through its /proc/self/fd entry, which
// needs no privilege, unlike AT_EMPTY_PATH.
int linkUnnamed(int fd, const char* path)
{
    char procPath[64];
    snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, procPath, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;
    return linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

bool flushFolder(const Folder& folder, int* error)
{
    int fd = open(folder.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        *error = errno;
        if (fd >= 0)
            close(fd);
        return false;
    }
    close(fd);
    return true;
}

bool fail(char* reason, size_t reasonSize, const char* what, const char* path, int error)
{
    snprintf(reason, reasonSize, "cannot %s backup %s: %s", what, QuotedName(path).text,
             strerror(error));
    return false;
}

// Where the file system has no unnamed files: a unique temporary name in the
// same folder, linked to the real name and then removed.
bool saveThroughTemporaryName(const char* path, const Folder& folder, const BootRecord& sector,
                              char* reason, size_t reasonSize)
{
    char temporary[4200];
    snprintf(temporary, sizeof temporary, "%s/.mbrtools-backup.XXXXXX", folder.path);
    int fd = mkostemp(temporary, O_CLOEXEC);
    if (fd < 0)
        return fail(reason, reasonSize, "create", path, errno);
    // The permissions an unnamed file would have had, not mkostemp's 0600.
    const mode_t mask = umask(0);
    umask(mask);
    int error = 0;
    bool saved = fchmod(fd, backupMode & ~mask) == 0;
    if (!saved)
        error = errno;
    saved = saved && writeWhole(fd, sector, &error);
    if (close(fd) != 0 && saved) {
        error = errno;
        saved = false;
    }
    if (saved && link(temporary, path) != 0) {
        unlink(temporary);
        return fail(reason, reasonSize, "create", path, errno);
    }
    unlink(temporary);
    if (!saved)
        return fail(reason, reasonSize, "write", path, error);
    if (!flushFolder(folder, &error)) {
        unlink(path);
        return fail(reason, reasonSize, "write", path, error);
    }
    return true;
}

// A file at path that holds exactly the sector, and is a file of its own, not
// the disk being changed: what a new backup would hold, so it stands for one.
bool holdsSectorAlready(const char* path, const BootRecord& sector, int diskFd)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat file, disk;
    BootRecord held;
    const bool same = fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_size == sectorSize &&
                      !(fstat(diskFd, &disk) == 0 && disk.st_dev == file.st_dev && disk.st_ino == file.st_ino) &&
                      preadWhole(fd, &held, sizeof held, 0) == (ssize_t)sizeof held &&
                      memcmp(&held, &sector, sizeof held) == 0 && fsync(fd) == 0;
    close(fd);
    return same;
}

}  // namespace

bool saveBackup(const char* path, const BootRecord& sector, int diskFd, bool* kept, char* reason,
                size_t reasonSize)
{
    *kept = false;
    Folder folder = folderOf(path);
    if (access(path, F_OK) == 0) {
        if (!holdsSectorAlready(path, sector, diskFd))
            return fail(reason, reasonSize, "create", path, EEXIST);
        *kept = true;
        return true;
    }
    int fd = open(folder.path, O_TMPFILE | O_WRONLY | O_CLOEXEC, backupMode);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        return saveThroughTemporaryName(path, folder, sector, reason, reasonSize);
    if (fd < 0)
        return fail(reason, reasonSize, "create", path, errno);
    int error = 0;
    bool saved = writeWhole(fd, sector, &error);
    if (saved)
        error = linkUnnamed(fd, path);
    close(fd);
    if (!saved)
        return fail(reason, reasonSize, "write", path, error);
    if (error != 0)
        return fail(reason, reasonSize, "create", path, error);
    if (!flushFolder(folder, &error)) {
        unlink(path);
        return fail(reason, reasonSize, "write", path, error);
    }
    return true;
}
