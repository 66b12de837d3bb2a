// Disk images with a GUID partition table, made by sfdisk as a user makes them.
#ifndef MBRTOOLS_TESTS_GUID_DISK_H
#define MBRTOOLS_TESTS_GUID_DISK_H

#include <stdint.h>

#include <string>

enum : uint32_t {
    guidDiskSectors = 4096,
    guidFirstStart = 2048,  // GUID partition 1
    guidSecondStart = 3072, // GUID partition 2
};

// A 2 MiB image at path whose GUID partition table has partition 1 at
// sector 2048, marked bootable for legacy BIOS, and partition 2 at sector
// 3072; its boot record holds the protective entry (system id EEh, not
// bootable) and, when bootCode is given, that file's first 440 bytes. Each
// partition's first sector is JMP $ with the boot signature. Throws when
// sfdisk fails.
void makeGuidDisk(const std::string& path, const std::string& bootCode = "");

#endif
