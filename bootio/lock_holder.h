// Which program holds a lock on an open file, as the kernel lists the locks:
// /proc/locks names the owner of a POSIX lock or a flock, and a process's
// /proc/PID/fdinfo lists the open file description locks (QEMU's) that
// /proc/locks shows without one. For the Linux build.
#ifndef MBRTOOLS_LOCK_HOLDER_H
#define MBRTOOLS_LOCK_HOLDER_H

#include <sys/types.h>

struct LockHolder {
    bool found = false;
    pid_t pid = 0;
    char name[16] = "";  // the process's command name, as /proc/PID/comm gives it
};

enum class LockKind {
    flock,   // flock(2), as udev and the partitioning tools take it
    record,  // a POSIX record lock (fcntl, lockf) or an open file description lock
};

// Another process than this one that holds a lock of that kind on the file
// that fd is open on; not found when none does, or the system does not say
// (another user's processes, a /proc mounted without them).
LockHolder findLockHolder(int fd, LockKind kind);

#endif
