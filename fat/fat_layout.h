// The on-disk records of a FAT file system: its boot sector's parameter
// block, a directory entry and a long-name entry.
#ifndef MBRTOOLS_FAT_LAYOUT_H
#define MBRTOOLS_FAT_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

#include "file_system.h"

// Every field is bytes; multi-byte values are read through le.h.
struct FatBootSector {
    uint8_t jump[3];
    uint8_t oemName[8];
    uint8_t bytesPerSector[2];
    uint8_t sectorsPerCluster;
    uint8_t reservedSectors[2];
    uint8_t numberOfFats;
    uint8_t rootEntries[2];  // 0 on FAT32, whose root is a cluster chain
    uint8_t totalSectors16[2];
    uint8_t media;
    uint8_t sectorsPerFat16[2];  // 0 on FAT32
    uint8_t sectorsPerTrack[2];
    uint8_t heads[2];
    uint8_t hiddenSectors[4];
    uint8_t totalSectors32[4];  // when totalSectors16 is 0
    // FAT32 only from here.
    uint8_t sectorsPerFat32[4];
    uint8_t extendedFlags[2];  // bit 7: the FATs are not mirrored
    uint8_t fsVersion[2];
    uint8_t rootCluster[4];
};

static_assert(offsetof(FatBootSector, bytesPerSector) == bpbBytesPerSector, "file_system.h's offsets");
static_assert(offsetof(FatBootSector, sectorsPerCluster) == bpbSectorsPerCluster, "file_system.h's offsets");
static_assert(offsetof(FatBootSector, reservedSectors) == bpbReservedSectors, "file_system.h's offsets");
static_assert(offsetof(FatBootSector, numberOfFats) == bpbNumberOfFats, "file_system.h's offsets");
static_assert(offsetof(FatBootSector, media) == bpbMediaDescriptor, "file_system.h's offsets");
static_assert(offsetof(FatBootSector, rootEntries) == 17, "root entries at byte 17");
static_assert(offsetof(FatBootSector, totalSectors16) == 19, "16-bit sector count at byte 19");
static_assert(offsetof(FatBootSector, sectorsPerFat16) == 22, "16-bit FAT size at byte 22");
static_assert(offsetof(FatBootSector, totalSectors32) == 32, "32-bit sector count at byte 32");
static_assert(offsetof(FatBootSector, sectorsPerFat32) == 36, "32-bit FAT size at byte 36");
static_assert(offsetof(FatBootSector, extendedFlags) == 40, "FAT32 flags at byte 40");
static_assert(offsetof(FatBootSector, fsVersion) == 42, "FAT32 version at byte 42");
static_assert(offsetof(FatBootSector, rootCluster) == 44, "FAT32 root cluster at byte 44");

struct FatDirEntry {
    uint8_t name[11];  // 8.3, blank-padded; name[0] 00h ends the directory, E5h is deleted
    uint8_t attributes;
    uint8_t caseFlags;  // 08h: the base name is lower case, 10h: the extension
    uint8_t createTenths;
    uint8_t createTime[2];
    uint8_t createDate[2];
    uint8_t accessDate[2];
    uint8_t clusterHigh[2];  // FAT32 only
    uint8_t modifyTime[2];
    uint8_t modifyDate[2];
    uint8_t clusterLow[2];
    uint8_t fileSize[4];
};

// One piece of a long name, 13 UTF-16 characters, stored in the entries just
// before the 8.3 entry it names, the last piece first.
struct FatLongNameEntry {
    uint8_t ordinal;  // 1 for the first piece; 40h marks the last
    uint8_t name1[10];
    uint8_t attributes;  // exactly 0Fh
    uint8_t type;
    uint8_t checksum;  // of the 8.3 name it belongs to
    uint8_t name2[12];
    uint8_t mustBeZero[2];
    uint8_t name3[4];
};

static_assert(sizeof(FatDirEntry) == 32, "a directory entry is 32 bytes");
static_assert(offsetof(FatDirEntry, attributes) == 11, "attributes at entry byte 11");
static_assert(offsetof(FatDirEntry, caseFlags) == 12, "case flags at entry byte 12");
static_assert(offsetof(FatDirEntry, clusterHigh) == 20, "high cluster at entry byte 20");
static_assert(offsetof(FatDirEntry, clusterLow) == 26, "low cluster at entry byte 26");
static_assert(offsetof(FatDirEntry, fileSize) == 28, "size at entry byte 28");
static_assert(sizeof(FatLongNameEntry) == 32, "a long-name entry is 32 bytes");
static_assert(offsetof(FatLongNameEntry, attributes) == 11, "attributes where a directory entry has them");
static_assert(offsetof(FatLongNameEntry, checksum) == 13, "checksum at byte 13");
static_assert(offsetof(FatLongNameEntry, name2) == 14, "second piece at byte 14");
static_assert(offsetof(FatLongNameEntry, mustBeZero) == 26, "zero where the cluster is");
static_assert(offsetof(FatLongNameEntry, name3) == 28, "third piece at byte 28");

enum : uint8_t {
    fatAttributeDirectory = 0x10,
    fatAttributeVolumeId = 0x08,
    fatAttributeLongName = 0x0F,
    fatEndOfDirectory = 0x00,
    fatDeletedEntry = 0xE5,
    fatLastLongNamePiece = 0x40,
    fatLowerCaseBase = 0x08,
    fatLowerCaseExtension = 0x10,
};

enum { fatLongNamePieceLength = 13, fatShortNameLength = 11 };

#endif
