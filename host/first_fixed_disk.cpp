// Finds the first fixed disk of a Linux machine from the kernel's sysfs.
#include "first_fixed_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "bootio.h"

// Kinds are matched by prefix, so loop0 and dm-3 are caught whatever number follows. MMC names
// need their own test because mmcblk0 itself must stay eligible.
bool isNeverFixedDisk(const char* name)
{
    static const char* const prefixes[] = {"loop", "ram",  "zram",  "dm-",   "md",
                                           "sr",   "fd",   "nbd",   "bcache", "pmem",
                                           "drbd", "nullb", "rbd",  "mtdblock"};
    for (const char* prefix : prefixes)
        if (strncmp(name, prefix, strlen(prefix)) == 0)
            return true;
    // mmcblk0boot0, mmcblk0boot1 and mmcblk0rpmb are areas of an MMC device
    // beside its user area, mmcblk0.
    return strncmp(name, "mmcblk", 6) == 0 && (strstr(name, "boot") || strstr(name, "rpmb"));
}

namespace {

// maxNameLength includes the terminating NUL: isCandidate turns away names of 64 characters or
// more, so the copy in listCandidates fits its row.
enum { maxCandidates = 64, maxNameLength = 64 };

// Fixed-width rows let qsort move whole names as elements; only the first count rows are filled.
struct Candidates {
    char names[maxCandidates][maxNameLength];
    int count;
};

// The first line of a small sysfs attribute; false when it cannot be read.
bool readAttribute(const char* path, char* value, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One byte is held back, so value[got] below is still inside the buffer.
    ssize_t got = read(fd, value, size - 1);
    close(fd);
    if (got <= 0)
        return false;
    value[got] = '\0';
    // strcspn gives the index of the newline, or of the NUL when there is none; "0\n" becomes "0",
    // the form attributeIs compares with.
    value[strcspn(value, "\n")] = '\0';
    return true;
}

// A sysfs attribute of a disk; false when it cannot be read.
bool readDiskAttribute(const char* sysBlock, const char* name, const char* attribute,
                       char* value, size_t size)
{
    char path[4096 + maxNameLength + 32];
    snprintf(path, sizeof path, "%s/%s/%s", sysBlock, name, attribute);
    return readAttribute(path, value, size);
}

// False means either a different value or an attribute that could not be read.
bool attributeIs(const char* sysBlock, const char* name, const char* attribute, const char* expected)
{
    char value[64];
    return readDiskAttribute(sysBlock, name, attribute, value, sizeof value) &&
           strcmp(value, expected) == 0;
}

bool isCandidate(const char* sysBlock, const char* name)
{
    if (name[0] == '.' || strlen(name) >= maxNameLength || isNeverFixedDisk(name))
        return false;
    // A disk whose removable attribute cannot be read is refused, while one without a readable
    // hidden attribute is kept.
    if (!attributeIs(sysBlock, name, "removable", "0") || attributeIs(sysBlock, name, "hidden", "1"))
        return false;
    char size[64];
    return readDiskAttribute(sysBlock, name, "size", size, sizeof size) &&
           strtoull(size, nullptr, 10) > 0;
}

// Compares runs of digits as numbers, so nvme2n1 sorts before nvme10n1.
int byVersion(const void* a, const void* b)
{
    return strverscmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

// When the block directory cannot be opened the list is empty, which chooseFirstFixedDisk reports
// as no fixed disk.
Candidates listCandidates(const char* sysRoot)
{
    Candidates found{};
    char sysBlock[4096];
    snprintf(sysBlock, sizeof sysBlock, "%s/block", sysRoot);
    DIR* dir = opendir(sysBlock);
    if (!dir)
        return found;
    while (const dirent* item = readdir(dir))
        if (found.count < maxCandidates && isCandidate(sysBlock, item->d_name))
            strcpy(found.names[found.count++], item->d_name);
    closedir(dir);
    // readdir promises no order; sorting keeps the names in the "more than one" message in a
    // steady order.
    qsort(found.names, (size_t)found.count, maxNameLength, byVersion);
    return found;
}

// A "!" in a sysfs name stands for a "/" in the device's path (cciss!c0d0).
void devicePath(const char* devRoot, const char* name, char* path, size_t size)
{
    snprintf(path, size, "%s/", devRoot);
    size_t at = strlen(path);
    // Stops one byte short of size to leave room for the NUL. With devRoot "/dev", cciss!c0d0
    // gives /dev/cciss/c0d0.
    for (; *name != '\0' && at + 1 < size; ++name)
        path[at++] = *name == '!' ? '/' : *name;
    path[at] = '\0';
}

bool diskSignature(const char* path, uint32_t* signature)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    uint8_t bytes[4];
    // A short read counts as failure; callers must check the result before they use *signature.
    bool ok = pread(fd, bytes, sizeof bytes, diskIdOffset) == (ssize_t)sizeof bytes;
    close(fd);
    *signature = diskIdFrom(bytes);
    return ok;
}

// The disk signature the firmware reported for drive 80h, as the kernel's EDD
// module shows it: "0x%08x".
bool firmwareSignature(const char* sysRoot, uint32_t* signature)
{
    char path[4096];
    char value[64];
    snprintf(path, sizeof path, "%s/firmware/edd/int13_dev80/mbr_signature", sysRoot);
    if (!readAttribute(path, value, sizeof value))
        return false;
    char* end = nullptr;
    // Base 16 accepts the leading "0x". If no digits were read, end stays at value; the range test
    // matters where unsigned long is 64 bits wide, since the cast would drop the upper half.
    unsigned long parsed = strtoul(value, &end, 16);
    if (end == value || parsed > 0xFFFFFFFFul)
        return false;
    *signature = (uint32_t)parsed;
    return true;
}

}  // namespace

DiskChoice chooseFirstFixedDisk(const char* sysRoot, const char* devRoot)
{
    DiskChoice choice{};
    Candidates candidates = listCandidates(sysRoot);
    int chosen = -1;
    uint32_t wanted;
    if (firmwareSignature(sysRoot, &wanted)) {
        int matches = 0;
        for (int i = 0; i < candidates.count; ++i) {
            char path[4096];
            uint32_t signature;
            devicePath(devRoot, candidates.names[i], path, sizeof path);
            if (diskSignature(path, &signature) && signature == wanted) {
                chosen = i;
                ++matches;
            }
        }
        // Disks sharing a signature, such as clones, cannot be told apart, so two matches count as
        // none.
        if (matches != 1)
            chosen = -1;
    }
    // A lone candidate is taken even if the firmware gave no signature or its own did not match.
    if (chosen < 0 && candidates.count == 1)
        chosen = 0;
    if (chosen >= 0) {
        choice.found = true;
        devicePath(devRoot, candidates.names[chosen], choice.path, sizeof choice.path);
        return choice;
    }
    if (candidates.count == 0) {
        snprintf(choice.reason, sizeof choice.reason, "no fixed disk found: name one");
        return choice;
    }
    // snprintf returns the length it wanted, not what fitted, so used can pass the buffer's size.
    // It is tested before each further write, because size - used would otherwise wrap round to a
    // huge count.
    size_t used = (size_t)snprintf(choice.reason, sizeof choice.reason, "more than one fixed disk (");
    for (int i = 0; i < candidates.count && used < sizeof choice.reason; ++i)
        used += (size_t)snprintf(choice.reason + used, sizeof choice.reason - used, "%s%s",
                                 i > 0 ? ", " : "", candidates.names[i]);
    if (used < sizeof choice.reason)
        snprintf(choice.reason + used, sizeof choice.reason - used, "): name one");
    return choice;
}
