// A BOOTIO over a sector held in memory, and the steps around a write.
#include "memory_disk.h"

#include <string.h>

// Copies whole sectors between the caller's buffer and a BootDisk, while counters and failure
// flags let a test steer a run and see what it did. The operations returned at the end carry a
// pointer to the caller's CountedSteps as their context, so that object must outlive them.
int BOOTIO(BootDisk& disk, int diskFunction, BootRecord* sectorBuffer)
{
    // Only the low byte selects the function. A transfer is counted even when it is told to fail.
    switch (diskFunction & 0xFF) {
    case readSector:
        ++disk.reads;
        if (disk.failRead) {
            memset(sectorBuffer, 0xEE, sizeof *sectorBuffer);  // junk no caller may use
            return -1;
        }
        *sectorBuffer = disk.sector;
        return 0;
    case writeSector:
        ++disk.writes;
        if (disk.failWrite)
            return -1;
        disk.sector = *sectorBuffer;
        return 0;
    default:
        ++disk.otherCalls;
        return -1;
    }
}

static WritePermit prepareCounted(void* context, BootDisk&, const BootRecord&, const BootRecord&)
{
    CountedSteps& steps = *static_cast<CountedSteps*>(context);
    ++steps.prepares;
    if (steps.failPrepare)
        return WritePermit::failed;
    // A failed preparation wins over withholding, and withheldFailing matters only together with
    // withhold.
    if (steps.withhold)
        return steps.withheldFailing ? WritePermit::withheldFailing : WritePermit::withheld;
    return WritePermit::write;
}

static int completeCounted(void* context, BootDisk&)
{
    ++static_cast<CountedSteps*>(context)->completes;
    return 0;
}

ChangeOperations countedOperations(CountedSteps& steps)
{
    return {prepareCounted, completeCounted, &steps};
}
