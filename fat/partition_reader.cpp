// A partition's bytes, a sector of the disk at a time.
#include "partition_reader.h"

#include <string.h>

bool PartitionReader::read(uint64_t offset, uint8_t* bytes, size_t count)
{
    const uint64_t size = readableBytes();
    if (offset > size || count > size - offset)
        return false;
    uint8_t sector[DiskReader::bytesPerSector];
    while (count > 0) {
        const uint64_t lba = first_ + offset / DiskReader::bytesPerSector;
        const size_t within = (size_t)(offset % DiskReader::bytesPerSector);
        size_t take = DiskReader::bytesPerSector - within;
        if (take > count)
            take = count;
        if (!disk_.read(lba, sector))
            return false;
        memcpy(bytes, sector + within, take);
        bytes += take;
        offset += take;
        count -= take;
    }
    return true;
}

uint64_t PartitionReader::readableBytes() const
{
    const uint64_t diskSectors = disk_.sectorCount();
    if (first_ >= diskSectors)
        return 0;
    // The return above keeps diskSectors - first_ from wrapping.
    const uint64_t sectors = count_ < diskSectors - first_ ? count_ : diskSectors - first_;
    return sectors * DiskReader::bytesPerSector;
}
