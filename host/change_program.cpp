// A Linux writer's run, from the command line to the exit status.
#include "change_program.h"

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
                program.name, disk.path);
    else if (steps.reread == KernelReread::failed)
        fprintf(stderr, "%s: %s: the kernel could not re-read the partition table: %s\n",
                program.name, disk.path, strerror(steps.rereadError));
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
    ChangeResult result = runChange(disk, changer, steps);
    if (result.outcome == ChangeOutcome::written) {
        reportKernelReread(program, disk, steps);
        if (warnings)
            warnings(program, disk, steps);
    }
    char reason[sizeof steps.reason];
    explainChange(result, steps, reason, sizeof reason);
    return finishRun(program, disk, changeExitStatus(result), reason);
}
