// The bounded reader of a disk's sectors: pread on the descriptor, nothing else.
#include "disk_reader.h"

#include <linux/fs.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "whole_io.h"

uint64_t diskSize(int fd)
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

DiskReader::DiskReader(int fd, const uint8_t sector0[bytesPerSector], uint64_t diskBytes, Budget budget)
    : fd_(fd), sectorCount_(diskBytes / bytesPerSector), budget_(budget)
{
    memcpy(sector0_, sector0, bytesPerSector);
    if (sectorCount_ == 0)
        sectorCount_ = 1;
}

bool DiskReader::read(uint64_t lba, uint8_t bytes[bytesPerSector])
{
    if (lba >= sectorCount_)
        return false;
    if (lba == 0) {
        memcpy(bytes, sector0_, bytesPerSector);
        return true;
    }
    const auto cached = cachedAt_.find(lba);
    if (cached != cachedAt_.end()) {
        memcpy(bytes, &cache_[cached->second], bytesPerSector);
        return true;
    }
    const bool jump = lba <= lastLba_ || lba - lastLba_ > nearbySectors;
    if (sectorsRead_ >= budget_.sectors || (jump && jumps_ >= budget_.jumps)) {
        spent_ = true;
        return false;
    }
    ++sectorsRead_;
    if (jump)
        ++jumps_;
    lastLba_ = lba;
    if (!readFromDisk(lba, bytes))
        return false;
    if (cachedAt_.size() < cachedSectors) {
        cachedAt_.emplace(lba, cache_.size());
        cache_.insert(cache_.end(), bytes, bytes + bytesPerSector);
    }
    return true;
}

bool DiskReader::readFromDisk(uint64_t lba, uint8_t bytes[bytesPerSector])
{
    if (preadWhole(fd_, bytes, bytesPerSector, lba * bytesPerSector) != bytesPerSector) {
        failed_ = true;
        return false;
    }
    return true;
}
