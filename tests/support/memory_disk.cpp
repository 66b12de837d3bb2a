// A BOOTIO over a sector held in memory, and the steps around a write.
#include "memory_disk.h"

#include <string.h>

int BOOTIO(BootDisk& disk, int diskFunction, BootRecord* sectorBuffer)
{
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

WritePermit prepareWrite(ChangeSteps& steps, BootDisk&, const BootRecord&, const BootRecord&)
{
    ++steps.prepares;
    return steps.failPrepare ? WritePermit::failed
           : steps.withhold  ? WritePermit::withheld
                             : WritePermit::write;
}

int completeWrite(ChangeSteps& steps, BootDisk&)
{
    ++steps.completes;
    return 0;
}
