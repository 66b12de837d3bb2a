// The traced disk: reads through the descriptor with pread only, never writes.
#include "trace_disk.h"

#include <errno.h>
#include <linux/fs.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bootio.h"

namespace {

// A trace may follow a next stage through many sectors, but a flood of writes
// by hostile code must not grow without end.
constexpr size_t overlayLimit = 8192;
// Sectors are served from three layers: the code's own writes in the overlay first, then the given
// sector 0, then the open descriptor. The code's reads and the trace's own checks share one
// lookup, but only the former are counted and logged by hash. The log later tells which sector
// some bytes in memory came from. CHS reads are also weighed against the geometry the partition
// table implies, and one differing read marks the whole trace for good.
constexpr size_t readLogLimit = 65536;

bool preadWhole(int fd, uint8_t* bytes, size_t count, uint64_t offset)
{
    while (count > 0) {
        ssize_t got = pread(fd, bytes, count, (off_t)offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        count -= (size_t)got;
        offset += (uint64_t)got;
    }
    return true;
}

}  // namespace

uint64_t diskSize(int fd)
{
    struct stat status;
    if (fstat(fd, &status) != 0)
        return 0;
    // A block device has no useful st_size, so the kernel is asked for its size; a plain file's
    // length is taken as it stands.
    if (S_ISBLK(status.st_mode)) {
        uint64_t bytes = 0;
        return ioctl(fd, BLKGETSIZE64, &bytes) == 0 ? bytes : 0;
    }
    return status.st_size > 0 ? (uint64_t)status.st_size : 0;
}

uint64_t sectorHash(const uint8_t* bytes)
{
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (int k = 0; k < TraceDisk::bytesPerSector; ++k)
        hash = (hash ^ bytes[k]) * 1099511628211ull;
    return hash;
}

ChsAddress chsFromRegisters(uint16_t cx, uint8_t dh)
{
    return {(unsigned)(cx >> 8) | (unsigned)(cx & 0xC0) << 2, dh, cx & 0x3Fu};
}

bool chsToLba(const DiskGeometry& geometry, const ChsAddress& address, uint64_t* lba)
{
    if (address.sector == 0 || address.sector > geometry.sectorsPerTrack || address.head >= geometry.heads)
        return false;
    *lba = ((uint64_t)address.cylinder * geometry.heads + address.head) * geometry.sectorsPerTrack +
           address.sector - 1;
    return true;
}

namespace {

enum Translation { translateNone, translateLarge, translateLba };

constexpr unsigned maxIdeCylinders = 16383;

// The disk's own geometry by size: 16 heads of 63 sectors.
DiskGeometry geometryBySize(uint64_t sectorCount)
{
    uint64_t cylinders = sectorCount / (16 * 63);
    cylinders = cylinders > maxIdeCylinders ? maxIdeCylinders : cylinders < 2 ? 2 : cylinders;
    return {(unsigned)cylinders, 16, 63};
}

// The heads and sectors of the first entry that ends on a cylinder's last
// sector by its head, if they give 1 to 16383 cylinders.
bool geometryFromTable(uint64_t sectorCount, const uint8_t sector0[512], DiskGeometry* geometry)
{
    if (sector0[510] != 0x55 || sector0[511] != 0xAA)
        return false;
    for (int index = 0; index < 4; ++index) {
        const PartitionEntry entry = partitionEntryOf(sector0, index);
        const unsigned heads = entry.endHead + 1u, sectors = entry.endSector & 0x3Fu;
        if (numSectors(entry) == 0 || entry.endHead == 0 || sectors == 0)
            continue;
        const uint64_t cylinders = sectorCount / (heads * sectors);
        if (cylinders < 1 || cylinders > maxIdeCylinders)
            continue;
        *geometry = {(unsigned)cylinders, heads, sectors};
        return true;
    }
    return false;
}

DiskGeometry translate(const DiskGeometry& physical, Translation translation, uint64_t sectorCount)
{
    unsigned cylinders = physical.cylinders, heads = physical.heads, sectors = physical.sectorsPerTrack;
    if (translation == translateLba) {
        sectors = 63;
        if (sectorCount > 63ull * 255 * 1024) {
            heads = 255;
            cylinders = 1024;
        } else {
            const uint32_t tracks = (uint32_t)sectorCount / 63;
            const unsigned wanted = tracks / 1024;
            heads = wanted > 128 ? 255 : wanted > 64 ? 128 : wanted > 32 ? 64 : wanted > 16 ? 32 : 16;
            cylinders = tracks / heads;
        }
    } else if (translation == translateLarge) {
        while (cylinders > 1024) {
            cylinders >>= 1;
            heads <<= 1;
            if (heads > 127)
                break;
        }
    }
    return {cylinders > 1024 ? 1024 : cylinders, heads, sectors};
}

struct ChsField {
    ChsAddress address;
    uint64_t lba;
    bool end;  // the entry's last sector
};

// The CHS fields of the used entries that can name their sector: not the
// 1023/254/63 (or 1023/255/63) written for a sector past their reach.
int reachableChsFields(const uint8_t sector0[512], ChsField fields[8])
{
    int count = 0;
    for (int index = 0; index < 4; ++index) {
        const PartitionEntry entry = partitionEntryOf(sector0, index);
        const uint32_t start = relSectors(entry), size = numSectors(entry);
        if (entry.systemId == 0 || size == 0)
            continue;
        const ChsField both[2] = {
            {chsFromRegisters((uint16_t)(entry.beginCyl << 8 | entry.beginSector), entry.beginHead), start,
             false},
            {chsFromRegisters((uint16_t)(entry.endCyl << 8 | entry.endSector), entry.endHead),
             (uint64_t)start + size - 1, true}};
        for (const ChsField& field : both) {
            const bool pastReach = field.address.cylinder == 1023 && field.address.head >= 254 &&
                                   field.address.sector == 63;
            if (!pastReach)
                fields[count++] = field;
        }
    }
    return count;
}

bool fitsAll(const DiskGeometry& geometry, const ChsField* fields, int count)
{
    for (int k = 0; k < count; ++k) {
        uint64_t lba = 0;
        if (!chsToLba(geometry, fields[k].address, &lba) || lba != fields[k].lba)
            return false;
    }
    return true;
}

}  // namespace

BiosGeometry biosGeometry(uint64_t sectorCount, const uint8_t sector0[512])
{
    BiosGeometry geometry;
    Translation translation;
    DiskGeometry guessed;
    if (!geometryFromTable(sectorCount, sector0, &guessed)) {
        geometry.physical = geometryBySize(sectorCount);
        translation = geometry.physical.cylinders <= 1024 ? translateNone : translateLba;
    } else if (guessed.heads > 16) {
        // A table written under a translating BIOS: the disk is a standard one.
        geometry.physical = geometryBySize(sectorCount);
        translation = geometry.physical.cylinders * 16 <= 131072 ? translateLarge : translateLba;
    } else {
        geometry.physical = guessed;
        translation = translateNone;
    }
    geometry.logical = translate(geometry.physical, translation, sectorCount);
    return geometry;
}

bool tableGeometry(const uint8_t sector0[512], DiskGeometry* geometry)
{
    ChsField fields[8];
    const int count = reachableChsFields(sector0, fields);
    if (count == 0)
        return false;
    DiskGeometry endsOnCylinder = {0, 0, 0};
    for (int k = 0; k < count && endsOnCylinder.heads == 0; ++k) {
        if (fields[k].end && fields[k].address.head > 0 && fields[k].address.sector > 0)
            endsOnCylinder = {0, fields[k].address.head + 1, fields[k].address.sector};
    }
    const DiskGeometry common[] = {
        endsOnCylinder, {0, 255, 63}, {0, 240, 63}, {0, 128, 63}, {0, 64, 63},
        {0, 32, 63},    {0, 16, 63},  {0, 64, 32},  {0, 128, 32},
    };
    for (const DiskGeometry& candidate : common) {
        if (candidate.heads != 0 && fitsAll(candidate, fields, count)) {
            *geometry = candidate;
            return true;
        }
    }
    *geometry = endsOnCylinder;
    return endsOnCylinder.heads != 0;
}

TraceDisk::TraceDisk(int fd, const uint8_t sector0[bytesPerSector])
    : TraceDisk(fd, sector0, diskSize(fd))
{
}

TraceDisk::TraceDisk(int fd, const uint8_t sector0[bytesPerSector], uint64_t bytes)
    : fd_(fd), sectorCount_(bytes / bytesPerSector)
{
    memcpy(sector0_, sector0, bytesPerSector);
    // With an unknown size, or one below 512 bytes, sector 0 must still be readable, and the
    // geometry below needs a count above zero.
    if (sectorCount_ == 0)
        sectorCount_ = 1;
    geometry_ = biosGeometry(sectorCount_, sector0_);
    if (!tableGeometry(sector0_, &tableGeometry_))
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
    if (lba >= sectorCount_)
        return false;
    auto written = overlay_.find(lba);
    if (written != overlay_.end())
        memcpy(bytes, written->second.data(), bytesPerSector);
    else if (lba == 0)
        memcpy(bytes, sector0_, bytesPerSector);
    else if (!preadWhole(fd_, bytes, bytesPerSector, lba * bytesPerSector))
        return false;
    return true;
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
    // A full overlay still takes a new version of a sector it already holds; only a new sector is
    // refused.
    if (lba >= sectorCount_ || (overlay_.size() >= overlayLimit && !overlay_.count(lba)))
        return false;
    // This keeps the lowest sector written, not the earliest. The empty check is needed because
    // the initial 0 would otherwise stay lowest.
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
