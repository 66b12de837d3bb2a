// The boot detector: a partition's first sector run at 0000:7C00 is a boot of
// that partition; code run from sectors the code read is its next stage.
#include "boot_detector.h"

#include <string.h>

BootDetector::BootDetector(Processor& cpu, TraceDisk& disk, TraceEnding& ending, TraceReport& report)
    : cpu_(cpu), disk_(disk), ending_(ending), report_(report)
{
}

void BootDetector::findPartitions(const uint8_t sector0[512])
{
    partitions_ = findPartitionStarts(disk_, sector0);
    for (const PartitionStart& partition : partitions_)
        partitionSectors_.push_back(partition.sector);
}

void BootDetector::noteSectorRead(uint64_t lba)
{
    bool partitionStart = lba == 0;
    for (uint64_t sector : partitionSectors_)
        partitionStart = partitionStart || sector == lba;
    if (!partitionStart)
        otherSectorRead_ = true;
}

void BootDetector::checkBootSector()
{
    if (!started_) {
        started_ = true;  // the BIOS starting sector 0 itself
        cpu_.read(bootAddress, checkedHead_, sizeof checkedHead_);
        return;
    }
    // A loop through 0000:7C00 must not cost a look at the disk each time: look
    // again only when the code has read the disk or changed what starts there.
    uint8_t head[sizeof checkedHead_];
    if (!cpu_.read(bootAddress, head, sizeof head) ||
        (disk_.readCount() == checkedReads_ && memcmp(head, checkedHead_, sizeof head) == 0))
        return;
    checkedReads_ = disk_.readCount();
    memcpy(checkedHead_, head, sizeof head);
    uint8_t loaded[512], first[512];
    if (!cpu_.read(bootAddress, loaded, sizeof loaded))
        return;
    const PartitionStart* started = nullptr;
    for (const PartitionStart& partition : partitions_) {
        if (!disk_.peek(partition.sector, first) || memcmp(first, loaded, sizeof loaded) != 0)
            continue;
        // Two partitions may begin alike; the one the code read is the one it started.
        if (!started || (disk_.wasRead(partition.sector) && !disk_.wasRead(started->sector)))
            started = &partition;
    }
    if (started) {
        report_.partition = started->number;
        report_.guidPartition = started->guid ? 1 : 0;
        report_.partitionSystemId = started->systemId;
        report_.sector = started->sector;
        ending_.end(TraceEnd::startedPartition);
        return;
    }
    uint64_t lba = 0;
    if (!report_.hasNextStage && disk_.findRead(loaded, partitionSectors_, &lba)) {
        report_.hasNextStage = 1;
        report_.nextStageSector = lba;
    }
}

void BootDetector::checkNextStage(uint64_t address)
{
    lastChunk_ = address >> 9;
    uint8_t bytes[512];
    uint64_t lba = 0;
    const uint32_t windows[2] = {(uint32_t)address & ~511u, (uint32_t)address};
    for (uint32_t window : windows) {
        if (cpu_.read(window, bytes, sizeof bytes) && disk_.findRead(bytes, partitionSectors_, &lba)) {
            report_.hasNextStage = 1;
            report_.nextStageSector = lba;
            return;
        }
    }
}
