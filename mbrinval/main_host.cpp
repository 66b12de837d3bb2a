// mbrinval for Linux: mbrinval [OPTION]... [DEVICE]
#include <stdio.h>

#include "change_program.h"
#include "mbrinval.h"
#include "quoted_name.h"

static const HostProgram mbrinvalProgram = {
    "mbrinval",
    "Invalidate every bootable entry of the partition table in the boot record of a\n"
    "disk, so that its boot code finds no partition to start.",
    true, false, true};

// Linux and the partitioning tools find a GUID partition table only behind a
// protective entry of system id EEh in byte 4; the swap moves it to byte 0.
static void warnOfGuidPartitionTable(const HostProgram& program, const BootDisk& disk,
                                     const ChangeSteps& steps)
{
    for (int i = 0; i < 4; ++i) {
        const PartitionEntry& before = steps.asRead.bootInfo.partEntry[i];
        const PartitionEntry& after = steps.toWrite.bootInfo.partEntry[i];
        if (decodeEntry(after).type == guidProtectiveId && after.bootIndicator != before.bootIndicator)
            fprintf(stderr,
                    "%s: warning: %s: partition %d is the protective entry of a GUID partition "
                    "table; until mbrvalid runs, Linux and partitioning tools see no GUID "
                    "partition table on this disk\n",
                    program.name, QuotedName(disk.path).text, i + 1);
    }
}

// Whether the disk still boots is measured on the sector as written, by its
// own boot code, not guessed from the system ids.
static void warnOfWhatStillBoots(const HostProgram& program, const BootDisk& disk,
                                 const ChangeSteps& steps)
{
    warnOfGuidPartitionTable(program, disk, steps);
    if (!steps.traced)
        return;
    if (steps.trace.outcome == BootOutcome::boots) {
        char partition[40];
        nameStartedPartition(steps.trace, partition, sizeof partition);
        fprintf(stderr, "%s: warning: %s: its boot code still starts %s after the change\n", program.name,
                QuotedName(disk.path).text, partition);
    } else if (steps.trace.outcome == BootOutcome::undecided)
        fprintf(stderr, "%s: %s: cannot tell whether its boot code still starts a partition (%s)\n",
                program.name, QuotedName(disk.path).text, steps.trace.how);
}

int main(int argc, char** argv)
{
    return runChangeProgram(mbrinvalProgram, invalidator, warnOfWhatStillBoots, argc, argv);
}
