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
constexpr size_t readLogLimit = 65536;

uint64_t diskBytes(int fd)
{
    struct stat status;
    if (fstat(fd, &status) != 0)
        return 0;
    if (S_ISBLK(status.st_mode)) {
        uint64_t bytes = 0;
        return ioctl(fd, BLKGETSIZE64, &bytes) == 0 ? bytes : 0;
    }
    return status.st_size > 0 ? (uint64_t)status.st_size : 0;
}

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

uint64_t sectorHash(const uint8_t* bytes)
{
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (int k = 0; k < TraceDisk::bytesPerSector; ++k)
        hash = (hash ^ bytes[k]) * 1099511628211ull;
    return hash;
}

DiskGeometry guessGeometry(uint64_t sectorCount, const uint8_t sector0[512])
{
    DiskGeometry geometry{0, 0, 63};
    for (int entry = 0; entry < 4 && geometry.heads == 0; ++entry) {
        const PartitionEntry bytes = partitionEntryOf(sector0, entry);
        unsigned heads = bytes.endHead + 1u, sectors = bytes.endSector & 63u;
        const bool used = numSectors(bytes) != 0;
        if (used && sectors != 0 && heads > 1) {
            geometry.heads = heads;
            geometry.sectorsPerTrack = sectors;
        }
    }
    if (geometry.heads == 0)
        geometry.heads = sectorCount <= 1024ull * 16 * 63 ? 16 : 255;
    uint64_t cylinders = sectorCount / (geometry.heads * geometry.sectorsPerTrack);
    geometry.cylinders = cylinders == 0 ? 1 : cylinders > 1024 ? 1024 : (unsigned)cylinders;
    return geometry;
}

TraceDisk::TraceDisk(int fd, const uint8_t sector0[bytesPerSector])
    : fd_(fd), sectorCount_(diskBytes(fd) / bytesPerSector)
{
    memcpy(sector0_, sector0, bytesPerSector);
    if (sectorCount_ == 0)
        sectorCount_ = 1;
    geometry_ = guessGeometry(sectorCount_, sector0_);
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
    if (lba >= sectorCount_ || (overlay_.size() >= overlayLimit && !overlay_.count(lba)))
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
