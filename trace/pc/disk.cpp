// The traced disk: reads through the disk's one reader, never writes.
#include "pc/disk.h"

#include <string.h>

#include "bootio.h"
#include "pc/fnv_hash.h"

namespace {

constexpr size_t readLogLimit = 65536;

}  // namespace

uint64_t sectorHash(const uint8_t* bytes) { return fnvHash(bytes, TraceDisk::bytesPerSector); }

TraceDisk::TraceDisk(int fd, const uint8_t sector0[bytesPerSector])
    : TraceDisk(fd, sector0, diskSize(fd))
{
}

TraceDisk::TraceDisk(int fd, const uint8_t sector0[bytesPerSector], uint64_t bytes)
    : disk_(fd, sector0, bytes)
{
    geometry_ = biosGeometry(disk_.sectorCount(), sector0);
    if (!tableGeometry(sector0, &tableGeometry_))
        tableGeometry_ = {};
}

void TraceDisk::noteChsRead(const ChsAddress& address)
{
    const DiskGeometry& bios = geometry();
    if (tableGeometry_.heads == 0 ||
        (tableGeometry_.heads == bios.heads && tableGeometry_.sectorsPerTrack == bios.sectorsPerTrack))
        return;
    // A read that fails on one geometry and not on the other counts too.
    uint64_t there = 0, here = 0;
    const bool readsHere = chsToLba(bios, address, &here) && address.cylinder < bios.cylinders;
    const bool readsThere = chsToLba(tableGeometry_, address, &there);
    if (readsHere != readsThere || (readsHere && there != here))
        geometryDependent_ = true;
}

bool TraceDisk::peek(uint64_t lba, uint8_t* bytes) const
{
    if (lba >= sectorCount())
        return false;
    auto written = overlay_.find(lba);
    if (written != overlay_.end()) {
        memcpy(bytes, written->second.data(), bytesPerSector);
        return true;
    }
    return disk_.read(lba, bytes);
}

bool TraceDisk::read(uint64_t lba, uint8_t* bytes)
{
    if (!peek(lba, bytes))
        return false;
    ++readCount_;
    if (readLog_.size() < readLogLimit || readLog_.count(lba))
        readLog_[lba] = sectorHash(bytes);
    return true;
}

bool TraceDisk::write(uint64_t lba, const uint8_t* bytes)
{
    if (lba >= sectorCount() || (overlay_.size() >= overlayLimit && !overlay_.count(lba)))
        return false;
    if (overlay_.empty() || lba < firstWritten_)
        firstWritten_ = lba;
    overlay_[lba].assign(bytes, bytes + bytesPerSector);
    return true;
}

bool TraceDisk::findRead(const uint8_t* bytes, const std::vector<uint64_t>& excluded,
                         uint64_t* lba) const
{
    const uint64_t hash = sectorHash(bytes);
    bool found = false;
    for (const auto& read : readLog_) {
        bool skip = read.first == 0 || read.second != hash;
        for (uint64_t other : excluded)
            skip = skip || read.first == other;
        // The lowest such sector, so that the answer does not depend on the map's order.
        if (!skip && (!found || read.first < *lba)) {
            *lba = read.first;
            found = true;
        }
    }
    return found;
}

bool TraceDisk::findReadHolding(const uint8_t* bytes, size_t size, uint64_t* lba) const
{
    if (size == 0 || size > bytesPerSector)
        return false;
    bool found = false;
    uint8_t sector[bytesPerSector];
    for (const auto& read : readLog_) {
        if (read.first == 0 || (found && read.first >= *lba) || !peek(read.first, sector))
            continue;
        if (memmem(sector, sizeof sector, bytes, size) != nullptr) {
            *lba = read.first;
            found = true;
        }
    }
    return found;
}
