// A BOOTIO over a sector held in memory.
#include "memory_disk.h"

#include <string.h>

MemoryDisk memoryDisk;

void resetMemoryDisk(const BootRecord& sector)
{
    memset(&memoryDisk, 0, sizeof memoryDisk);
    memoryDisk.sector = sector;
}

int BOOTIO(int diskFunction, BootRecord* sectorBuffer)
{
    switch (diskFunction & 0xFF) {
    case readSector:
        ++memoryDisk.reads;
        if (memoryDisk.failRead) {
            memset(sectorBuffer, 0xEE, sizeof *sectorBuffer);  // junk no caller may use
            return -1;
        }
        *sectorBuffer = memoryDisk.sector;
        return 0;
    case writeSector:
        ++memoryDisk.writes;
        if (memoryDisk.failWrite)
            return -1;
        memoryDisk.sector = *sectorBuffer;
        return 0;
    default:
        ++memoryDisk.otherCalls;
        return -1;
    }
}
