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

// What the firmware's disk reports (its physical geometry, function 48h) and
// the translated geometry that its CHS calls (02h, 08h, 15h) work in.
struct BiosGeometry {
    DiskGeometry physical;
    DiskGeometry logical;
};

// A sector addressed by cylinder, head and sector, as CX and DH carry it.
struct ChsAddress {
    unsigned cylinder, head, sector;
};

// CL bits 6-7 are bits 8-9 of the cylinder, CH its low byte.
ChsAddress chsFromRegisters(uint16_t cx, uint8_t dh);

// The sector that address names on a disk of this geometry; false when the
// head or sector does not exist there. The cylinder is not bounded.
bool chsToLba(const DiskGeometry& geometry, const ChsAddress& address, uint64_t* lba);

class TraceDisk {
public:
    enum { bytesPerSector = 512 };

    TraceDisk(int fd, const uint8_t sector0[bytesPerSector]);
    // With the disk's size in bytes already known (diskSize).
    TraceDisk(int fd, const uint8_t sector0[bytesPerSector], uint64_t bytes);
    uint64_t sectorCount() const { return sectorCount_; }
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
    // 0 unless the boot code has read a sector.
    uint64_t readCount() const { return readCount_; }

private:
    int fd_;
    uint8_t sector0_[bytesPerSector];
    uint64_t sectorCount_;
    BiosGeometry geometry_;
    DiskGeometry tableGeometry_ = {};  // heads 0 when the table implies none
    bool geometryDependent_ = false;
    std::map<uint64_t, std::vector<uint8_t>> overlay_;
    uint64_t firstWritten_ = 0;
    std::unordered_map<uint64_t, uint64_t> readLog_;  // sector -> hash of its bytes
    uint64_t readCount_ = 0;
};

// The size in bytes of the file or block device open as fd; 0 when unknown.
uint64_t diskSize(int fd);

// A 64-bit hash of one sector's bytes.
uint64_t sectorHash(const uint8_t* bytes);

// The geometry the reference PC (QEMU's IDE disk under SeaBIOS) gives a disk
// of this size with this boot sector. The disk takes the heads and sectors
// that a partition entry ends on when that gives at most 16 heads, else 16
// heads of 63 sectors by size; the BIOS then translates: none, doubling the
// heads while there are more than 1024 cylinders, or for a disk that
// needs it (past 504 MiB with no such table) the LBA-assisted geometry of 63
// sectors and 16 to 255 heads that every BIOS since the mid-1990s reports.
BiosGeometry biosGeometry(uint64_t sectorCount, const uint8_t sector0[512]);

// The heads and sectors per track that the table's CHS fields were written
// for: the first common geometry under which every used entry's CHS fields
// (other than the 1023/254/63 of a sector past their reach) name the sector
// its LBA fields do; else the one the first entry's end implies, if it ends
// on a cylinder. False when the fields imply nothing.
bool tableGeometry(const uint8_t sector0[512], DiskGeometry* geometry);

#endif
