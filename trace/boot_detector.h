// Watches where the code runs for a partition's first sector started at
// 0000:7C00 and for a next stage of the boot code's own read from the disk.
#ifndef MBRTOOLS_BOOT_DETECTOR_H
#define MBRTOOLS_BOOT_DETECTOR_H

#include <stdint.h>

#include <vector>

#include "partition_starts.h"
#include "processor.h"
#include "trace_disk.h"
#include "trace_ending.h"
#include "child_report.h"
#include "trace_result.h"

enum : uint32_t { bootAddress = 0x7C00 };

class BootDetector {
public:
    BootDetector(Processor& cpu, TraceDisk& disk, TraceEnding& ending, TraceReport& report);
    // Finds the partition starts of this boot sector.
    void findPartitions(const uint8_t sector0[512]);
    void noteSectorRead(uint64_t lba);
    // A translated block at address is about to run.
    void checkBlock(uint64_t address)
    {
        if (address == bootAddress)
            checkBootSector();
        else if (otherSectorRead_ && !report_.hasNextStage && address >> 9 != lastChunk_)
            checkNextStage(address);
    }
    bool foundNextStage() const { return report_.hasNextStage; }

private:
    void checkBootSector();
    void checkNextStage(uint64_t address);

    Processor& cpu_;
    TraceDisk& disk_;
    TraceEnding& ending_;
    TraceReport& report_;
    std::vector<PartitionStart> partitions_;
    std::vector<uint64_t> partitionSectors_;
    uint64_t checkedReads_ = 0;
    uint8_t checkedHead_[16] = {};
    bool started_ = false;
    bool otherSectorRead_ = false;
    uint64_t lastChunk_ = ~0ull;
};

#endif
