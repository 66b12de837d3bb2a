// Finds the first fixed disk of a Linux machine from the kernel's /sys/block listing.
#include "first_fixed_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

bool isNeverFixedDisk(const char* name)
{
    static const char* const prefixes[] = {"loop", "ram", "zram", "dm-", "md",
                                           "sr",   "fd",  "nbd"};
    // Only the start of the name is compared, so "md" covers md0 and md127 alike.
    for (const char* prefix : prefixes)
        if (strncmp(name, prefix, strlen(prefix)) == 0)
            return true;
    return false;
}

static bool isRemovable(int sysBlockFd, const char* name)
{
    // The caller passes names of at most 255 characters; with "/removable" and the terminator that
    // makes 266 bytes, so the path is never cut.
    char attribute[300];
    snprintf(attribute, sizeof attribute, "%s/removable", name);
    int fd = openat(sysBlockFd, attribute, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;  // nothing to vouch that it is fixed
    char value = '1';
    ssize_t got = read(fd, &value, 1);
    close(fd);
    return got != 1 || value != '0';
}

bool findFirstFixedDisk(const char* sysBlockDir, char* path, size_t pathSize)
{
    DIR* dir = opendir(sysBlockDir);
    if (!dir)
        return false;
    char best[256] = "";
    while (const dirent* item = readdir(dir)) {
        const char* name = item->d_name;
        if (name[0] == '.' || strlen(name) >= sizeof best || isNeverFixedDisk(name))
            continue;
        // readdir gives no set order, so the smallest name so far is kept. The order is strcmp's:
        // nvme0n1 comes before sda, and sdaa before sdb.
        if (best[0] != '\0' && strcmp(name, best) >= 0)
            continue;
        // Only a disk that passes this test becomes best, so a removable sda does not hide a fixed
        // sdb.
        if (!isRemovable(dirfd(dir), name))
            strcpy(best, name);
    }
    closedir(dir);
    if (best[0] == '\0')
        return false;
    int length = snprintf(path, pathSize, "/dev/%s", best);
    // snprintf returns the full length even when it cuts the text: "/dev/sda" is 8, so pathSize
    // must be at least 9.
    return length > 0 && (size_t)length < pathSize;
}
