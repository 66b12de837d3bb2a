// Finding a lock's holder in /proc.
#include "lock_holder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

struct FileKey {
    unsigned major, minor;
    unsigned long inode;
};

// A line of /proc/locks, or a "lock:" line of fdinfo after its tag:
// "1: OFDLCK ADVISORY READ -1 fe:00:10953122 100 101". A waiter's line
// ("1: -> FLOCK ...") holds nothing.
bool parseLockLine(const char* line, const char* wanted, FileKey* key, long* pid)
{
    char type[16];
    return sscanf(line, " %*d: %15s %*s %*s %ld %x:%x:%lu", type, pid, &key->major, &key->minor,
                  &key->inode) == 5 &&
           strcmp(type, wanted) == 0;
}

bool sameFile(const FileKey& a, const FileKey& b)
{
    return a.major == b.major && a.minor == b.minor && a.inode == b.inode;
}

void nameHolder(LockHolder& holder, pid_t pid)
{
    holder.found = true;
    holder.pid = pid;
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/comm", (int)pid);
    if (FILE* comm = fopen(path, "re")) {
        if (fgets(holder.name, sizeof holder.name, comm))
            holder.name[strcspn(holder.name, "\n")] = '\0';
        fclose(comm);
    }
}

// POSIX locks ("POSIX") and flocks ("FLOCK"), whose owner /proc/locks names.
bool fromProcLocks(const FileKey& file, const char* type, LockHolder& holder)
{
    FILE* locks = fopen("/proc/locks", "re");
    if (!locks)
        return false;
    char line[256];
    FileKey key;
    long pid;
    while (fgets(line, sizeof line, locks))
        if (parseLockLine(line, type, &key, &pid) && sameFile(key, file) && pid > 0 && pid != getpid()) {
            fclose(locks);
            nameHolder(holder, (pid_t)pid);
            return true;
        }
    fclose(locks);
    return false;
}

// Whether one of the process's open files holds a lock on the file.
bool holdsLockIn(long pid, const FileKey& file)
{
    char folder[64];
    snprintf(folder, sizeof folder, "/proc/%ld/fdinfo", pid);
    DIR* fds = opendir(folder);
    if (!fds)
        return false;
    bool holds = false;
    while (const dirent* fd = readdir(fds)) {
        if (fd->d_name[0] == '.')
            continue;
        char path[sizeof folder + sizeof fd->d_name + 1];
        snprintf(path, sizeof path, "%s/%s", folder, fd->d_name);
        FILE* info = fopen(path, "re");
        if (!info)
            continue;
        char line[256];
        FileKey key;
        long owner;  // -1: /proc does not name the owner of such a lock
        while (!holds && fgets(line, sizeof line, info))
            holds = strncmp(line, "lock:", 5) == 0 && parseLockLine(line + 5, "OFDLCK", &key, &owner) &&
                    sameFile(key, file);
        fclose(info);
        if (holds)
            break;
    }
    closedir(fds);
    return holds;
}

// Open file description locks, found through the files each process holds open.
bool fromOpenFiles(const FileKey& file, LockHolder& holder)
{
    DIR* processes = opendir("/proc");
    if (!processes)
        return false;
    const pid_t self = getpid();
    while (const dirent* process = readdir(processes)) {
        char* end;
        const long pid = strtol(process->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == self)
            continue;
        if (holdsLockIn(pid, file)) {
            closedir(processes);
            nameHolder(holder, (pid_t)pid);
            return true;
        }
    }
    closedir(processes);
    return false;
}

}  // namespace

LockHolder findLockHolder(int fd, LockKind kind)
{
    LockHolder holder;
    struct stat status;
    if (fstat(fd, &status) != 0)
        return holder;
    const FileKey file = {major(status.st_dev), minor(status.st_dev), (unsigned long)status.st_ino};
    if (kind == LockKind::flock)
        fromProcLocks(file, "FLOCK", holder);
    else if (!fromProcLocks(file, "POSIX", holder))
        fromOpenFiles(file, holder);
    return holder;
}
