// The disk as the emulated BIOS shows it to boot code: sector 0 as given, the
// rest read from the open disk, and the code's own writes kept in memory.
#ifndef MBRTOOLS_TRACE_PC_DISK_H
#define MBRTOOLS_TRACE_PC_DISK_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <unordered_map>
#include <vector>

#include "disk_reader.h"
#include "pc/disk_geometry.h"

class TraceDisk {
public:
    enum { bytesPerSector = 512 };
    // A trace may follow a next stage through many sectors, but a flood of
    // writes by hostile code must not grow without end.
    enum { overlayLimit = 8192 };

    TraceDisk(int fd, const uint8_t sector0[bytesPerSector]);
    // With the disk's size in bytes already known (diskSize).
    TraceDisk(int fd, const uint8_t sector0[bytesPerSector], uint64_t bytes);
    uint64_t sectorCount() const { return disk_.sectorCount(); }
    // The geometry that CHS calls work in.
    const DiskGeometry& geometry() const { return geometry_.logical; }
    const DiskGeometry& physicalGeometry() const { return geometry_.physical; }
    // The code read this address by CHS: notes whether the table's own CHS
    // fields imply a geometry under which it would name another sector.
    void noteChsRead(const ChsAddress& address);
    // Some CHS read would land elsewhere under the table's geometry.
    bool geometryDependent() const { return geometryDependent_; }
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
    // The lowest sector read other than sector 0 that holds these bytes
    // (at most a sector's); false if none. Reads every sector read again.
    bool findReadHolding(const uint8_t* bytes, size_t size, uint64_t* lba) const;
    // 0 unless the boot code has read a sector.
    uint64_t readCount() const { return readCount_; }

private:
    // Unbounded: the trace's own limits bound what the code reads.
    mutable DiskReader disk_;
    BiosGeometry geometry_;
    DiskGeometry tableGeometry_ = {};  // heads 0 when the table implies none
    bool geometryDependent_ = false;
    std::map<uint64_t, std::vector<uint8_t>> overlay_;
    uint64_t firstWritten_ = 0;
    std::unordered_map<uint64_t, uint64_t> readLog_;  // sector -> hash of its bytes
    uint64_t readCount_ = 0;
};

// A 64-bit hash of one sector's bytes.
uint64_t sectorHash(const uint8_t* bytes);

#endif
