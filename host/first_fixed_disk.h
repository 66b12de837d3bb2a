// Which Linux block device stands for BIOS drive 80h when no disk is named.
#ifndef MBRTOOLS_FIRST_FIXED_DISK_H
#define MBRTOOLS_FIRST_FIXED_DISK_H

#include <stddef.h>

// True when the kernel name of a whole disk (as listed in /sys/block) is one of
// the kinds that is never a fixed disk of the machine: loop, RAM, zram,
// device-mapper, md RAID, optical, floppy, network and cache devices,
// persistent memory, test devices, raw flash and MMC boot and RPMB areas.
bool isNeverFixedDisk(const char* name);

struct DiskChoice {
    bool found;
    char path[4096];    // the device, when found
    char reason[1024];  // why none was chosen, when not found
};

// Chooses among the whole disks under sysRoot/block that are not removable, not
// hidden, not empty and not of the kinds above: the one whose disk signature
// matches what the firmware reported for drive 80h
// (sysRoot/firmware/edd/int13_dev80/mbr_signature), if exactly one does; else
// the only one, if there is exactly one. The devices are read under devRoot.
DiskChoice chooseFirstFixedDisk(const char* sysRoot, const char* devRoot);

#endif
