// A mounted FAT file system: its volume's layout, the reader of its
// partition, and the bounds that every walk through it shares.
#ifndef MBRTOOLS_FAT_FILE_SYSTEM_H
#define MBRTOOLS_FAT_FILE_SYSTEM_H

#include <stdint.h>

#include "fat_volume.h"
#include "partition_reader.h"

// How far the walks through a disk's file systems may go, together, besides
// the sectors that the disk's reader allows.
struct FatBounds {
    uint32_t entries;     // directory entries read
    uint32_t chainSteps;  // links of cluster chains followed
};

// Why a walk ended without what it looked for.
enum class FatError {
    none,
    notFound,  // no such entry, or a directory where a file was wanted, or the other way round
    damaged,   // the firmware's driver fails on it: a chain that names no cluster, a read past the end
    loops,     // a directory's chain runs in a circle: the firmware's driver would follow it without end
    bounds,    // a bound was spent before the walk was done
};

struct FatFileSystem {
    PartitionReader& reader;
    FatVolume volume;
    FatBounds& bounds;
};

// Mounts the partition as the firmware does: its first sector as
// mountFatVolume judges it, and for FAT16 and FAT32 the FAT's second entry
// (the volume's clean flag), which the firmware reads before it mounts.
bool mountFatFileSystem(PartitionReader& reader, FatVolume* volume);

#endif
