// The disk as the emulated BIOS shows it to boot code: sector 0 as given, the
// rest read from the open disk, and the code's own writes kept in memory.
#ifndef MBRTOOLS_TRACE_DISK_H
#define MBRTOOLS_TRACE_DISK_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <unordered_map>
#include <vector>

struct DiskGeometry {
    unsigned cylinders, heads, sectorsPerTrack;
};

class TraceDisk {
public:
    enum { bytesPerSector = 512 };

    TraceDisk(int fd, const uint8_t sector0[bytesPerSector]);
    uint64_t sectorCount() const { return sectorCount_; }
    const DiskGeometry& geometry() const { return geometry_; }
    // Reads one sector for the boot code, and notes that it did: false past
    // the end or when the disk fails.
    bool read(uint64_t lba, uint8_t* bytes);
    // Reads one sector for the trace's own checks, unnoted.
    bool peek(uint64_t lba, uint8_t* bytes) const;
    // Keeps the sector in memory; later reads see it. False past the end.
    bool write(uint64_t lba, const uint8_t* bytes);
    uint32_t sectorsWritten() const { return (uint32_t)overlay_.size(); }
    uint64_t firstSectorWritten() const { return firstWritten_; }
    bool wasRead(uint64_t lba) const { return readLog_.count(lba) != 0; }
    // The sector read whose bytes are exactly these, other than sector 0 and
    // the excluded ones; false if none.
    bool findRead(const uint8_t* bytes, const std::vector<uint64_t>& excluded,
                  uint64_t* lba) const;
    // 0 unless the boot code has read a sector.
    uint64_t readCount() const { return readCount_; }

private:
    int fd_;
    uint8_t sector0_[bytesPerSector];
    uint64_t sectorCount_;
    DiskGeometry geometry_;
    std::map<uint64_t, std::vector<uint8_t>> overlay_;
    uint64_t firstWritten_ = 0;
    std::unordered_map<uint64_t, uint64_t> readLog_;  // sector -> hash of its bytes
    uint64_t readCount_ = 0;
};

// A 64-bit hash of one sector's bytes.
uint64_t sectorHash(const uint8_t* bytes);

// The geometry a PC BIOS gives a disk of this size with this boot sector: the
// heads and sectors that its partition entries end on, else 16 heads for a
// small disk and 255 for a large one, 63 sectors a track.
DiskGeometry guessGeometry(uint64_t sectorCount, const uint8_t sector0[512]);

#endif
