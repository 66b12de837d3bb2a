// acceptReport: every field of a child's report checked against its range, the
// end it claims and the disk the parent knows.
#include "verdict/child_report.h"

#include <string.h>

#include "cpu/work_cost.h"
#include "pc/disk.h"
#include "pc/memory_map.h"
#include "verdict/watchdog.h"

namespace {

bool isFlag(uint8_t value) { return value <= 1; }

// The child itself reports only these failures; the others are the parent's.
bool isChildsFailure(EmulatorFailure failure)
{
    return failure == EmulatorFailure::stoppedUnexpectedly || failure == EmulatorFailure::reachedPastMemory ||
           failure == EmulatorFailure::library || failure == EmulatorFailure::tooManyTimeStampReads;
}

bool detailHolds(const TraceReport& report)
{
    const TraceEndDetail& d = report.detail;
    const TraceEnd end = (TraceEnd)report.end;
    if ((uint8_t)d.limit > (uint8_t)TraceLimit::memory || d.atLimit > 1 || d.address >= memoryTop ||
        d.instructions > report.instructions)
        return false;
    return end != TraceEnd::emulatorFailed || isChildsFailure(d.failure);
}

// A boot names one of the disk's own partitions, exactly; code run from one
// came from inside it.
bool startHolds(const TraceReport& report, const ReportCheck& check)
{
    const TraceEnd end = (TraceEnd)report.end;
    const bool noPartition = report.partition == 0 && report.guidPartition == 0;
    if (end == TraceEnd::startedKernel)
        return noPartition && report.codeSector != 0 && report.codeSector < check.diskSectors &&
               report.detail.number >= 0 && report.detail.number < kernelProtocolCount;
    if (end != TraceEnd::startedPartition && end != TraceEnd::ranPartitionCode)
        return noPartition && report.codeSector == 0;
    for (const PartitionStart& start : check.partitions) {
        if (start.bootLoaderArea || start.number != report.partition || start.guid != (report.guidPartition != 0) ||
            start.systemId != report.partitionSystemId || start.sector != report.sector)
            continue;
        // The BIOS starts sector 0 itself: it is no partition's start.
        if (end == TraceEnd::startedPartition)
            return report.codeSector == 0 && start.sector != 0;
        return report.codeSector >= start.sector && report.codeSector - start.sector < start.sectors;
    }
    return false;
}

bool numbersHold(const TraceReport& report, const ReportCheck& check)
{
    const bool sectors = (!report.hasNextStage || report.nextStageSector < check.diskSectors) &&
                         (report.sectorsWritten == 0 || report.firstSectorWritten < check.diskSectors) &&
                         report.sectorsWritten <= TraceDisk::overlayLimit;
    // The work is what the instructions cost at the least, and at most a
    // block or a BIOS call past the budget.
    const bool work = report.work >= workPerInstruction * report.instructions &&
                      report.work <= 2 * TraceLimits().work;
    // A trace that never ran made no disk.
    const bool noDisk = (TraceEnd)report.end == TraceEnd::notTraced && report.geometry[0] == 0 &&
                        report.geometry[1] == 0 && report.geometry[2] == 0;
    const bool geometry = noDisk || (report.geometry[0] >= 1 && report.geometry[0] <= 1024 &&
                                     report.geometry[1] >= 1 && report.geometry[1] <= 255 &&
                                     report.geometry[2] >= 1 && report.geometry[2] <= 63);
    return sectors && work && geometry;
}

}  // namespace

bool acceptReport(const TraceReport& report, const ReportCheck& check, BootTrace* trace)
{
    if (report.end >= traceEndCount || !isFlag(report.guidPartition) || !isFlag(report.hasNextStage) ||
        !isFlag(report.geometryDependent) || !detailHolds(report) || !startHolds(report, check) ||
        !numbersHold(report, check))
        return false;
    *trace = BootTrace();
    trace->partition = report.partition;
    trace->guidPartition = report.guidPartition != 0;
    trace->partitionSystemId = report.partitionSystemId;
    trace->sector = report.sector;
    trace->codeSector = report.codeSector;
    trace->hasNextStage = report.hasNextStage != 0;
    trace->nextStageSector = report.nextStageSector;
    trace->instructions = report.instructions;
    trace->work = report.work;
    trace->sectorsWritten = report.sectorsWritten;
    trace->firstSectorWritten = report.firstSectorWritten;
    for (int k = 0; k < 3; ++k)
        trace->geometry[k] = report.geometry[k];
    trace->geometryDependent = report.geometryDependent != 0;
    TextScreen::textOf(report.screen, trace->screen, sizeof trace->screen);
    settleTrace(*trace, (TraceEnd)report.end, report.detail);
    return true;
}
