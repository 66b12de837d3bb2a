// Tells a file system's boot sector from a partition table: a sector 0 that a
// file system wrote is not a table, whatever its bytes 446 to 509 hold.
#ifndef MBRTOOLS_FILE_SYSTEM_H
#define MBRTOOLS_FILE_SYSTEM_H

#include "bootio.h"

enum class FileSystemKind { none, fat, ntfs, exfat };

// The fields of a FAT boot sector's parameter block that every FAT file system
// fills in, at their offsets in the sector.
enum {
    bpbBytesPerSector = 11,   // 16 bits
    bpbSectorsPerCluster = 13,
    bpbReservedSectors = 14,  // 16 bits
    bpbNumberOfFats = 16,
    bpbMediaDescriptor = 21,
    oemNameOffset = 3,        // eight characters: "NTFS    ", "EXFAT   "
};

inline bool startsWithJump(const uint8_t* sector)
{
    return sector[0] == 0xEB || sector[0] == 0xE9;
}

inline bool hasOemName(const uint8_t* sector, const char name[9])
{
    for (int i = 0; i < 8; ++i)
        if (sector[oemNameOffset + i] != (uint8_t)name[i])
            return false;
    return true;
}

// As the kernel and blkid judge a FAT boot sector before they read a DOS table.
// Boot code of a partition table almost never fits all of these at once.
inline bool hasFatParameterBlock(const uint8_t* sector)
{
    unsigned bytesPerSector = sector[bpbBytesPerSector] | sector[bpbBytesPerSector + 1] << 8;
    unsigned sectorsPerCluster = sector[bpbSectorsPerCluster];
    unsigned reservedSectors = sector[bpbReservedSectors] | sector[bpbReservedSectors + 1] << 8;
    unsigned fats = sector[bpbNumberOfFats];
    unsigned media = sector[bpbMediaDescriptor];
    return (bytesPerSector == 512 || bytesPerSector == 1024 || bytesPerSector == 2048 ||
            bytesPerSector == 4096) &&
           sectorsPerCluster != 0 && (sectorsPerCluster & (sectorsPerCluster - 1)) == 0 &&
           reservedSectors >= 1 && (fats == 1 || fats == 2) && (media == 0xF0 || media >= 0xF8);
}

inline FileSystemKind fileSystemOf(const BootRecord& bootRecord)
{
    const uint8_t* sector = bootRecord.bootCode;
    if (!startsWithJump(sector))
        return FileSystemKind::none;
    if (hasOemName(sector, "NTFS    "))
        return FileSystemKind::ntfs;
    if (hasOemName(sector, "EXFAT   "))
        return FileSystemKind::exfat;
    if (hasFatParameterBlock(sector))
        return FileSystemKind::fat;
    return FileSystemKind::none;
}

#endif
