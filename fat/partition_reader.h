// Reads bytes of one partition of a disk: the firmware's view of a partition
// as a device of its own, whose reads past its end fail.
#ifndef MBRTOOLS_PARTITION_READER_H
#define MBRTOOLS_PARTITION_READER_H

#include <stddef.h>
#include <stdint.h>

#include "disk_reader.h"

class PartitionReader {
public:
    PartitionReader(DiskReader& disk, uint64_t firstSector, uint64_t sectorCount)
        : disk_(disk), first_(firstSector), count_(sectorCount)
    {
    }
    // count bytes from offset; false when any of them lies past the
    // partition's or the disk's end, or the disk's reader refuses.
    bool read(uint64_t offset, uint8_t* bytes, size_t count);
    DiskReader& disk() { return disk_; }
    // The bytes that lie within both the partition and the disk.
    uint64_t readableBytes() const;

private:
    DiskReader& disk_;
    uint64_t first_;
    uint64_t count_;
};

#endif
