// The result of one trace as the emulator's process sends it: numbers and the
// screen's bytes, which the parent checks before it believes any of them. A
// child whose emulator hostile code took over could send anything; what the
// parent prints comes from its own words and its own rendering of the
// screen, and a report that does not hold together is the emulator's failure.
#ifndef MBRTOOLS_TRACE_VERDICT_CHILD_REPORT_H
#define MBRTOOLS_TRACE_VERDICT_CHILD_REPORT_H

#include <stdint.h>

#include <vector>

#include "pc/text_screen.h"
#include "verdict/partition_starts.h"
#include "verdict/result.h"

struct TraceReport {
    uint8_t end;  // a TraceEnd
    TraceEndDetail detail;
    // What it started, when it started a partition or a kernel.
    int32_t partition;
    uint8_t guidPartition;
    uint8_t partitionSystemId;
    uint64_t sector;
    uint64_t codeSector;  // ranPartitionCode, startedKernel
    uint8_t hasNextStage;
    uint64_t nextStageSector;
    uint64_t instructions;
    uint64_t work;
    uint32_t sectorsWritten;
    uint64_t firstSectorWritten;
    uint32_t geometry[3];
    uint8_t geometryDependent;
    uint8_t screen[TextScreen::rows][TextScreen::columns];  // the bytes in the text cells
};

// What the parent knows of the disk without the child.
struct ReportCheck {
    uint64_t diskSectors;
    std::vector<PartitionStart> partitions;  // findPartitionStarts of the sector traced
};

// The trace the report tells, worded here; false when some part of it cannot
// be (an end or a number out of range, a partition the disk does not have,
// numbers that contradict the end), and then nothing of it is to be believed.
bool acceptReport(const TraceReport& report, const ReportCheck& check, BootTrace* trace);

#endif
