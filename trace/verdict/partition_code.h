// Which partition the code that now runs came from. A next stage that starts
// a system from a file system (GRUB's core image loading its modules, a loader
// entering a kernel) never runs a partition's first sector at 0000:7C00: it
// reads files from inside a partition and runs code from them. The sectors the
// boot code reads from inside the partitions are indexed by eight-byte pieces,
// and each block of code that runs for the first time, other than the boot
// code's own from before those reads, is looked up there, allowing the few
// bytes a loader patches when it relocates what it read.
#ifndef MBRTOOLS_TRACE_VERDICT_PARTITION_CODE_H
#define MBRTOOLS_TRACE_VERDICT_PARTITION_CODE_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "pc/disk.h"
#include "verdict/partition_starts.h"

class PartitionCodeIndex {
public:
    // The partitions whose insides count: not a boot loader's own area.
    void setPartitions(const std::vector<PartitionStart>& partitions);
    // The boot code read this sector: indexed when it lies inside a partition.
    void noteRead(uint64_t lba, const uint8_t bytes[TraceDisk::bytesPerSector]);
    bool anyRead() const { return indexed_ > 0; }
    // The bytes of code looked up: what runs, and what follows it in memory.
    enum { lookedUpBytes = 64 };
    // Whether code (size bytes as they are in memory, at least 24) is a piece
    // of a sector read from inside a partition; which partition, and which
    // sector. The sectors are read again from the disk to compare.
    bool find(const uint8_t* code, size_t size, const TraceDisk& disk, const PartitionStart** partition,
              uint64_t* lba) const;

private:
    struct Slot {
        uint64_t piece;     // eight bytes of a sector, 0 for an empty slot
        uint64_t position;  // where: sector * 512 + offset
    };
    const PartitionStart* partitionOf(uint64_t lba) const;
    void insert(uint64_t piece, uint64_t position);
    bool matches(const uint8_t* code, size_t size, uint64_t position, const TraceDisk& disk) const;

    struct FreeSlots {
        void operator()(Slot* slots) const { free(slots); }
    };

    std::vector<PartitionStart> partitions_;
    // Open addressing, allocated at the first read inside a partition, and
    // zeroed by calloc: a page takes memory only once a piece lands in it.
    std::unique_ptr<Slot[], FreeSlots> slots_;
    uint64_t indexed_ = 0;     // sectors
};

#endif
