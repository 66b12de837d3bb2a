// Which Linux block device stands for BIOS drive 80h when MBR_DISK is unset.
#ifndef MBRTOOLS_FIRST_FIXED_DISK_H
#define MBRTOOLS_FIRST_FIXED_DISK_H

#include <stddef.h>

// True when the kernel name of a whole disk (as listed in /sys/block) is one of
// the kinds that is never a fixed disk: loop, RAM, zram, device-mapper, md RAID,
// optical, floppy and network-block devices.
bool isNeverFixedDisk(const char* name);

// Finds the first whole disk, in name order, listed in sysBlockDir whose
// "removable" attribute is 0 and that is not one of the kinds above, and stores
// "/dev/NAME" in path. Returns false when there is none or it does not fit.
bool findFirstFixedDisk(const char* sysBlockDir, char* path, size_t pathSize);

#endif
