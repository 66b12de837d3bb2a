// Reads the sectors of a disk for the programs' parsers of what it holds
// (partition tables, file systems) and for the emulated BIOS: through the one
// descriptor the program already holds, with sector 0 as given, never past
// the disk's end, and, for the parsers, never more sectors, nor more
// scattered ones, than a budget, so that no table or file system can make a
// parser read without end or send a disk's heads to and fro. The one way the
// Linux build reads a disk past its boot record. Linux only.
#ifndef MBRTOOLS_DISK_READER_H
#define MBRTOOLS_DISK_READER_H

#include <stddef.h>
#include <stdint.h>

#include <unordered_map>
#include <vector>

class DiskReader {
public:
    enum { bytesPerSector = 512 };
    // A read this many sectors or fewer past the last one read is on the way
    // (a disk reads ahead); any other is a jump, which costs a seek.
    enum { nearbySectors = 64 };

    struct Budget {
        uint32_t sectors;  // sectors read from the disk, besides sector 0 and the cached ones
        uint32_t jumps;    // of those, reads that are no short way past the one before
    };
    // For the emulated BIOS, whose own limits bound what the code reads.
    static constexpr Budget unbounded = {UINT32_MAX, UINT32_MAX};

    // sector0 stands for the disk's sector 0 (a writer's sector as it is to
    // be written); diskBytes is the disk's size (diskSize).
    DiskReader(int fd, const uint8_t sector0[bytesPerSector], uint64_t diskBytes, Budget budget = unbounded);
    DiskReader(int fd, const uint8_t sector0[bytesPerSector], uint64_t diskBytes, uint32_t sectorBudget)
        : DiskReader(fd, sector0, diskBytes, Budget{sectorBudget, sectorBudget})
    {
    }

    // At least 1: a disk too small to tell still has its sector 0.
    uint64_t sectorCount() const { return sectorCount_; }
    // One sector; false past the end, when the read fails, or once the
    // budget is spent (then spent() is true). Sector 0 and a sector still
    // cached cost nothing.
    bool read(uint64_t lba, uint8_t bytes[bytesPerSector]);
    bool spent() const { return spent_; }
    bool failed() const { return failed_; }
    uint32_t sectorsRead() const { return sectorsRead_; }
    uint32_t jumps() const { return jumps_; }

private:
    bool readFromDisk(uint64_t lba, uint8_t bytes[bytesPerSector]);

    int fd_;
    uint8_t sector0_[bytesPerSector];
    uint64_t sectorCount_;
    Budget budget_;
    uint32_t sectorsRead_ = 0;
    uint32_t jumps_ = 0;
    uint64_t lastLba_ = 0;
    bool spent_ = false;
    bool failed_ = false;
    // Every sector read, up to cachedSectors of them: readers move a few
    // bytes at a time through a FAT or a directory, and the partition driver
    // and then the FAT driver read each partition's first sectors.
    enum { cachedSectors = 1024 };
    std::unordered_map<uint64_t, size_t> cachedAt_;  // a sector's place in cache_
    std::vector<uint8_t> cache_;
};

// The size in bytes of the file or block device open as fd; 0 when unknown.
uint64_t diskSize(int fd);

#endif
