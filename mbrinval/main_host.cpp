// mbrinval for Linux: mbrinval [OPTION]... [DEVICE]
#include <stdio.h>

#include "host_program.h"
#include "mbrinval.h"

static const HostProgram mbrinvalProgram = {
    "mbrinval",
    "Invalidate every bootable entry of the partition table in the boot record of a\n"
    "disk, so that boot code that checks the boot indicator boots none of them.",
    true};

// After the swap, byte 0 of an entry holds its system id. Boot code that takes
// any boot indicator with bit 7 set as bootable still boots an id of 80h or more.
static void warnOfIdsThatStillLookBootable(const BootDisk& disk)
{
    if (!disk.wasWritten)
        return;
    for (int i = 0; i < 4; ++i) {
        const PartitionEntry& part = disk.written.bootInfo.partEntry[i];
        if (entryLayout(part) == EntryLayout::invalidated && decodeEntry(part).boot == bootable &&
            part.bootIndicator >= 0x80)
            fprintf(stderr,
                    "%s: warning: partition %d (system id %02Xh) still looks bootable to boot "
                    "code that tests only bit 7 of the boot indicator\n",
                    mbrinvalProgram.name, i + 1, (unsigned)part.bootIndicator);
    }
}

int main(int argc, char** argv)
{
    HostOptions options;
    int status = 0;
    if (!parseCommandLine(mbrinvalProgram, argc, argv, &options, &status))
        return status;
    BootDisk disk;
    if (!openChosenDisk(mbrinvalProgram, options, disk, &status))
        return status;
    status = invalidateBootRecord(disk);
    if (status == 0)
        warnOfIdsThatStillLookBootable(disk);
    return finishRun(mbrinvalProgram, disk, status);
}
