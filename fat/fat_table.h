// The FAT: which cluster follows which, as UEFI firmware reads it.
#ifndef MBRTOOLS_FAT_TABLE_H
#define MBRTOOLS_FAT_TABLE_H

#include <stdint.h>

#include "fat_file_system.h"

struct FatLink {
    enum Kind {
        next,    // cluster follows, which may itself lie outside the volume
        end,     // the chain's end: an end mark, an entry past the FAT's clusters, or an unreadable one
        unused,  // 0, a free cluster: a chain through it is broken
        bad,     // the bad-cluster mark: a chain through it is broken
    } kind;
    uint64_t cluster;
};

FatLink fatLink(FatFileSystem& fs, uint64_t cluster);

// A cluster that holds data: 2 to the volume's count + 1.
inline bool isDataCluster(const FatVolume& volume, uint64_t cluster)
{
    return cluster >= 2 && cluster <= volume.clusterCount + 1;
}

// The first cluster's bytes from the partition's start.
inline uint64_t clusterOffset(const FatVolume& volume, uint64_t cluster)
{
    return volume.firstClusterOffset + (cluster - 2) * volume.clusterBytes;
}

#endif
