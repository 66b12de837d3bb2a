// mbrinval for Linux: mbrinval [OPTION]... [DEVICE]
#include <stdio.h>

#include "change_program.h"
#include "mbrinval.h"

static const HostProgram mbrinvalProgram = {
    "mbrinval",
    "Invalidate every bootable entry of the partition table in the boot record of a\n"
    "disk, so that boot code that checks the boot indicator boots none of them.",
    true};

enum { gptProtectiveId = 0xEE };

// Linux and the partitioning tools find a GUID partition table only behind a
// protective entry of system id EEh in byte 4; the swap moves it to byte 0.
static void warnOfGuidPartitionTable(const HostProgram& program, const BootDisk& disk,
                                     const ChangeSteps& steps)
{
    for (int i = 0; i < 4; ++i) {
        const PartitionEntry& before = steps.asRead.bootInfo.partEntry[i];
        const PartitionEntry& after = steps.toWrite.bootInfo.partEntry[i];
        if (decodeEntry(after).type == gptProtectiveId && after.bootIndicator != before.bootIndicator)
            fprintf(stderr,
                    "%s: warning: %s: partition %d is the protective entry of a GUID partition "
                    "table; until mbrvalid runs, Linux and partitioning tools see no GUID "
                    "partition table on this disk\n",
                    program.name, disk.path, i + 1);
    }
}

int main(int argc, char** argv)
{
    return runChangeProgram(mbrinvalProgram, invalidator, warnOfGuidPartitionTable, argc, argv);
}
