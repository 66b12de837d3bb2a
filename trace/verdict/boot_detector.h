// Watches where the code runs for a boot: a partition's first sector started
// at 0000:7C00, code read from inside a partition run by a next stage, or a
// kernel read from the disk entered; and for a next stage of the boot code's
// own read from the disk.
#ifndef MBRTOOLS_TRACE_VERDICT_BOOT_DETECTOR_H
#define MBRTOOLS_TRACE_VERDICT_BOOT_DETECTOR_H

#include <stdint.h>

#include <map>
#include <vector>

#include "cpu/processor.h"
#include "pc/disk.h"
#include "pc/memory_map.h"
#include "verdict/child_report.h"
#include "verdict/ending.h"
#include "verdict/kernel_entry.h"
#include "verdict/partition_code.h"
#include "verdict/partition_starts.h"
#include "verdict/result.h"

class BootDetector {
public:
    BootDetector(Processor& cpu, TraceDisk& disk, TraceEnding& ending, TraceReport& report);
    // Finds the partitions of this boot sector.
    void findPartitions(const uint8_t sector0[512]);
    void noteSectorRead(uint64_t lba, const uint8_t* bytes);
    // A translated block at address is about to run.
    void checkBlock(uint64_t address)
    {
        if (address == bootAddress)
            checkBootSector();
        else if (otherSectorRead_ && !report_.hasNextStage && address >> 9 != lastChunk_)
            checkNextStage(address);
    }
    // A block at address runs for the first time since it was translated.
    void checkNewCode(uint64_t address);
    bool foundNextStage() const { return report_.hasNextStage; }

private:
    void checkBootSector();
    void checkNextStage(uint64_t address);
    void started(const PartitionStart& partition, TraceEnd end);
    // Keeps the pages that ran code, as they are before the first read from
    // inside a partition stores anything.
    void keepOwnPages();
    // Whether the code at address (its first bytes) is the boot code's own: in
    // a page that ran code before the first read from inside a partition, and
    // as it was then.
    bool isOwnCode(uint64_t address, const uint8_t* code, size_t size) const;

    Processor& cpu_;
    TraceDisk& disk_;
    TraceEnding& ending_;
    TraceReport& report_;
    std::vector<PartitionStart> partitions_;  // those whose first sector at 0000:7C00 is a boot
    std::vector<uint64_t> ownSectors_;        // sector 0 and the partitions' first sectors
    PartitionCodeIndex partitionCode_;
    KernelEntry kernels_;
    // The 4 KiB pages that ran code before the first read from inside a
    // partition, and what they held then: code there that is still as it
    // was is the boot code's own, while what a read or the code put there
    // since may be code from a partition. Past ownPagesKept, a page is the
    // boot code's own whatever it holds.
    std::vector<bool> codeBeforeReads_;
    std::map<uint64_t, std::vector<uint8_t>> ownPages_;
    uint64_t checkedReads_ = 0;
    uint8_t checkedHead_[16] = {};
    bool started_ = false;
    bool otherSectorRead_ = false;
    uint64_t lastChunk_ = ~0ull;
};

#endif
