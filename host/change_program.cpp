// A Linux writer's run, from the command line to the exit status.
#include "change_program.h"
#include "quoted_name.h"

#include <stdio.h>
#include <string.h>

// The kernel's answer to the request to re-read the table, when the user must
// know it.
static void reportKernelReread(const HostProgram& program, const BootDisk& disk,
                               const ChangeSteps& steps)
{
    if (steps.reread == KernelReread::busy)
        fprintf(stderr,
                "%s: %s: the kernel still uses the old partition table (a partition is in use); "
                "it reads the new one at the next boot or after partx -u\n",
                program.name, QuotedName(disk.path).text);
    else if (steps.reread == KernelReread::failed)
        fprintf(stderr, "%s: %s: the kernel could not re-read the partition table: %s\n",
                program.name, QuotedName(disk.path).text, strerror(steps.rereadError));
}

static const char* layoutName(const PartitionEntry& part)
{
    return entryLayout(part) == EntryLayout::normal ? "normal" : "invalidated";
}

// What a dry run found: each entry that would change, and what the boot code
// would start once it had.
static void reportDryRun(const ChangeSteps& steps)
{
    for (int i = 0; i < 4; ++i) {
        const PartitionEntry& before = steps.asRead.bootInfo.partEntry[i];
        const PartitionEntry& after = steps.toWrite.bootInfo.partEntry[i];
        if (before.bootIndicator != after.bootIndicator || before.systemId != after.systemId)
            printf("Partition %d (system id %02Xh): %s layout -> %s layout\n", i + 1,
                   (unsigned)decodeEntry(after).type, layoutName(before), layoutName(after));
    }
    char described[sizeof steps.trace.screen + 512];
    describeBootTrace(steps.trace, described, sizeof described);
    printf("Boot code after the change: %s\n", described);
    if (steps.ruleMeasured) {
        describeBootRule(steps.rule, described, sizeof described);
        printf("B%s\n", described + 1);  // "boot code NAME: it ..." as a sentence
    }
    printf("Dry run - nothing written\n");
}

int runChangeProgram(const HostProgram& program, const Changer& changer,
                     WrittenWarnings warnings, int argc, char** argv)
{
    HostOptions options;
    int status = 0;
    if (!parseCommandLine(program, argc, argv, &options, &status))
        return status;
    BootDisk disk;
    if (!openChosenDisk(program, options, disk, &status))
        return status;
    ChangeSteps steps;
    steps.backupPath = options.backupPath;
    steps.dryRun = options.dryRun;
    steps.strict = options.strict;
    ChangeResult result = runChange(disk, changer, steps);
    status = changeExitStatus(result);
    if (result.outcome == ChangeOutcome::withheld) {
        status = steps.withheldStatus;
        if (steps.dryRun)
            reportDryRun(steps);
    }
    if (result.outcome == ChangeOutcome::written) {
        reportKernelReread(program, disk, steps);
        if (warnings)
            warnings(program, disk, steps);
    }
    char reason[sizeof steps.reason];
    explainChange(result, steps, reason, sizeof reason);
    return finishRun(program, disk, status, reason);
}
