// Whether a partition's first sector starts a FAT file system that UEFI
// firmware mounts, and where that file system keeps its FAT, its root
// directory and its clusters.
#ifndef MBRTOOLS_FAT_VOLUME_H
#define MBRTOOLS_FAT_VOLUME_H

#include <stdint.h>

enum class FatType { fat12, fat16, fat32 };

struct FatVolume {
    FatType type;
    uint32_t bytesPerSector;      // of the file system: 512 to 4096
    uint32_t clusterBytes;
    uint64_t fatOffset;           // bytes from the partition's start
    uint64_t rootOffset;          // FAT12 and FAT16: the root directory's fixed place
    uint32_t rootEntries;         // FAT12 and FAT16
    uint32_t rootCluster;         // FAT32: the root directory is a cluster chain
    uint64_t firstClusterOffset;  // where cluster 2 starts
    uint64_t clusterCount;        // clusters 2 to clusterCount + 1 exist
};

// As the FAT driver of EDK2, the firmware of most PCs and of OVMF, mounts a
// volume: 512 to 4096 bytes per sector and 1 to 128 sectors per cluster,
// each a power of two; reserved sectors, FATs and a sector count not zero; a
// media byte of F0h, F8h to FFh, 00h or 01h; FAT32 when the 16-bit FAT size
// is 0 (then version 0 with mirrored FATs), else a root directory of some
// entries; FAT12 below 4085 clusters, FAT16 below 65525, and FAT32 from
// there. No jump or boot signature is needed. False when it does not mount.
bool mountFatVolume(const uint8_t bootSector[512], FatVolume* volume);

// "FAT12", "FAT16" or "FAT32".
const char* fatTypeName(FatType type);

#endif
