// Where the disk's partitions begin: the sectors whose start at 0000:7C00 means
// the boot code started a partition.
#ifndef MBRTOOLS_TRACE_VERDICT_PARTITION_STARTS_H
#define MBRTOOLS_TRACE_VERDICT_PARTITION_STARTS_H

#include <stdint.h>

#include <vector>

#include "pc/disk.h"

struct PartitionStart {
    int number;        // 1..4 in the boot record, or the GUID partition's number
    bool guid;         // a partition of the GUID partition table
    uint8_t systemId;  // the boot record entry's system id; 0 for a GUID partition
    uint64_t sector;
    uint64_t sectors;  // its length, as the table gives it
    // A GUID partition of type "BIOS boot", where GRUB keeps its core image:
    // the boot code's own next stage, never a system the disk boots.
    bool bootLoaderArea;
};

// The four entries of the boot record that are used and start inside the
// disk (one that starts at sector 0, as a hybrid ISO's does, too), then,
// when one of them protects a GUID partition table (system id EEh in either
// layout), every used partition that table lists. Reads only through
// disk.peek, so the boot code's own reads are not counted.
std::vector<PartitionStart> findPartitionStarts(const TraceDisk& disk, const uint8_t sector0[512]);

#endif
