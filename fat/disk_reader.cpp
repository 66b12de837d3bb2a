// The bounded reader of a disk's sectors: pread on the descriptor, nothing else.
#include "disk_reader.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

// Answers sector reads from the given copy of sector 0, then from the last sector fetched, and
// only then from the descriptor, where each fetch is charged to the budget. A spent budget and a
// failed read each set their own flag; an address past the end sets neither.
DiskReader::DiskReader(int fd, const uint8_t sector0[bytesPerSector], uint64_t diskBytes, uint32_t sectorBudget)
    : fd_(fd), sectorCount_(diskBytes / bytesPerSector), budget_(sectorBudget)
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
    // A cachedLba_ of 0 can stand for an empty cache, because sector 0 was answered above.
    if (cachedLba_ == lba) {
        memcpy(bytes, cached_, bytesPerSector);
        return true;
    }
    if (sectorsRead_ >= budget_) {
        spent_ = true;
        return false;
    }
    ++sectorsRead_;
    size_t done = 0;
    while (done < bytesPerSector) {
        ssize_t got = pread(fd_, bytes + done, bytesPerSector - done, (off_t)(lba * bytesPerSector + done));
        if (got < 0 && errno == EINTR)
            continue;
        // A short read is resumed at done, but 0 bytes means the data ended early and counts as a
        // failure.
        if (got <= 0) {
            failed_ = true;
            return false;
        }
        done += (size_t)got;
    }
    memcpy(cached_, bytes, bytesPerSector);
    cachedLba_ = lba;
    return true;
}
