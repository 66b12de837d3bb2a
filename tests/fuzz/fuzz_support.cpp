// Shared fuzz target code.
#include "fuzz_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>


// Gives the fuzz targets their common steps: input bytes become a sector, a program's work runs
// over it on a disk in memory, and the sector before is compared with the one after. The memory
// disk counts its calls, so each run is also held to one read and at most one write. A broken
// property ends the process through abort.
void propertyBroken(const char* what)
{
    fprintf(stderr, "property broken: %s\n", what);
    abort();
}

BootRecord sectorFrom(const uint8_t* data, size_t size)
{
    BootRecord sector;
    memset(&sector, 0, sizeof sector);
    memcpy(&sector, data, size < sizeof sector ? size : sizeof sector);
    return sector;
}

DiskRun runOnSector(ProgramWork work, const BootRecord& sector)
{
    BootDisk disk = memoryDiskWith(sector);
    ProgramRun run = runInProcess(work, disk);
    require(disk.reads == 1, "exactly one read");
    require(disk.writes <= 1, "at most one write");
    require(disk.otherCalls == 0, "only reads and writes");
    return DiskRun{run, disk.sector, disk.writes};
}

void requireOnlyBootAndTypeBytesDiffer(const BootRecord& before, const BootRecord& after)
{
    const uint8_t* x = reinterpret_cast<const uint8_t*>(&before);
    const uint8_t* y = reinterpret_cast<const uint8_t*>(&after);
    for (int i = 0; i < sectorSize; ++i) {
        // The four entries of 16 bytes fill offsets 446 to 509, so the bytes free to change are
        // 446 and 450, 462 and 466, 478 and 482, 494 and 498.
        bool entryByte = i >= 446 && i < 510 && ((i - 446) % 16 == 0 || (i - 446) % 16 == 4);
        if (!entryByte)
            require(x[i] == y[i], "a byte other than 0 or 4 of an entry changed");
    }
}

void requireSameEntryValues(const BootRecord& before, const BootRecord& after)
{
    for (int k = 0; k < 4; ++k) {
        EntryValues was = decodeEntry(before.bootInfo.partEntry[k]);
        EntryValues is = decodeEntry(after.bootInfo.partEntry[k]);
        // decodeEntry is applied to both sides, so an entry whose two bytes were swapped still
        // compares equal.
        require(was.boot == is.boot && was.type == is.type, "an entry's values changed");
    }
}

bool allEntriesNormal(const BootRecord& sector)
{
    for (const PartitionEntry& entry : sector.bootInfo.partEntry)
        if (entryLayout(entry) != EntryLayout::normal)
            return false;
    return true;
}
