// Reads bytes of one partition of a disk: the firmware's view of a partition
// as a device of its own, whose reads past its end fail. A partition may be
// said to reach past the disk's end; reads there fail too.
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
    // Its sector lba, counted from its first.
    bool readSector(uint64_t lba, uint8_t bytes[DiskReader::bytesPerSector])
    {
        return lba < count_ && read(lba * DiskReader::bytesPerSector, bytes, DiskReader::bytesPerSector);
    }
    DiskReader& disk() { return disk_; }
    uint64_t firstSector() const { return first_; }
    uint64_t sectorCount() const { return count_; }
    // The bytes that lie within both the partition and the disk.
    uint64_t readableBytes() const;

private:
    DiskReader& disk_;
    uint64_t first_;
    uint64_t count_;
};

#endif
