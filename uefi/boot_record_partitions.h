// The partitions that UEFI firmware finds in a boot record's table, as EDK2's
// partition driver (OVMF's) finds them: on a disk, the entries of its boot
// record; in a partition, the logical partitions of the chain of extended
// boot records that starts at its first sector.
#ifndef MBRTOOLS_BOOT_RECORD_PARTITIONS_H
#define MBRTOOLS_BOOT_RECORD_PARTITIONS_H

#include <stdint.h>

#include <vector>

#include "partition_reader.h"

// A partition found, its place counted from the first sector of the device
// whose table names it.
struct TablePartition {
    int number;  // 1 to 4 in a boot record; 5 on for logical partitions, as Linux numbers them
    uint64_t firstLba, sectorCount;
    uint8_t systemId;  // byte 4, as the firmware reads it
    uint8_t byte0;     // and byte 0, which it does not read
};

// The boot record's table as the firmware takes it: the boot signature, some
// entry with a system id (byte 4) and a size, every such entry ending within
// the device's sectorCount and none overlapping another, each end computed
// in 32 bits as the firmware computes it.
bool firmwareTakesBootRecord(const uint8_t sector0[512], uint64_t sectorCount);

// The entries of a table the firmware takes that become devices: those with
// a system id and a size, but for EEh, which covers a GUID partition table.
std::vector<TablePartition> bootRecordPartitions(const uint8_t sector0[512]);

enum class LogicalChainEnd {
    ends,    // the chain ends, or the device's first sector is no table the firmware takes
    loops,   // it comes back to a boot record it has read: the firmware follows it without end
    unread,  // a bound was spent, or a sector could not be read
};

struct LogicalPartitions {
    std::vector<TablePartition> partitions;
    LogicalChainEnd end = LogicalChainEnd::ends;
};

// The logical partitions in a partition, as the firmware walks them: when
// its first sector is a table the firmware takes, entry 1 of each extended
// boot record in turn is a logical partition (placed from that record) and
// entry 2 names the next record (placed from the partition's start); an
// extended entry 1 names the next record instead. The walk ends at an entry
// 1 of no size, a partition that does not lie wholly after the partition's
// first sector and within it, an entry 2 that is not extended (05h or 0Fh),
// or a record outside the partition. At most maxBootRecords records are read.
enum { maxExtendedBootRecords = 128 };
LogicalPartitions logicalPartitions(PartitionReader& device);

#endif
