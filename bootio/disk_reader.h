// Reads the sectors of a disk for the programs' parsers of what it holds
// (partition tables, file systems) and for the emulated BIOS: through the one
// descriptor the program already holds, with sector 0 as given, never past
// the disk's end, and, for the parsers, never more sectors than a budget, so
// that no table or file system can make them read without end. The one way
// the Linux build reads a disk past its boot record. Linux only.
#ifndef MBRTOOLS_DISK_READER_H
#define MBRTOOLS_DISK_READER_H

#include <stdint.h>

class DiskReader {
public:
    enum { bytesPerSector = 512 };
    enum : uint32_t { unbounded = UINT32_MAX };

    // sector0 stands for the disk's sector 0 (a writer's sector as it is to
    // be written); diskBytes is the disk's size (diskSize).
    DiskReader(int fd, const uint8_t sector0[bytesPerSector], uint64_t diskBytes,
               uint32_t sectorBudget = unbounded);

    // At least 1: a disk too small to tell still has its sector 0.
    uint64_t sectorCount() const { return sectorCount_; }
    // One sector; false past the end, when the read fails, or once the
    // budget is spent (then spent() is true). Sector 0 costs nothing.
    bool read(uint64_t lba, uint8_t bytes[bytesPerSector]);
    bool spent() const { return spent_; }
    bool failed() const { return failed_; }
    uint32_t sectorsRead() const { return sectorsRead_; }

private:
    int fd_;
    uint8_t sector0_[bytesPerSector];
    uint64_t sectorCount_;
    uint32_t budget_;
    uint32_t sectorsRead_ = 0;
    bool spent_ = false;
    bool failed_ = false;
    // The last sector read, asked again at once by a reader of a FAT or a
    // directory that moves a few bytes at a time.
    uint64_t cachedLba_ = 0;
    uint8_t cached_[bytesPerSector];
};

// The size in bytes of the file or block device open as fd; 0 when unknown.
uint64_t diskSize(int fd);

#endif
