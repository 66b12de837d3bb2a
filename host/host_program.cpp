// The Linux programs' disk choice and the end of every run.
#include "host_program.h"

#include <stdio.h>
#include <stdlib.h>

#include "first_fixed_disk.h"
#include "quoted_name.h"

static void sayLockWait(const BootDisk& disk, const void* program)
{
    fprintf(stderr, "%s: %s: locked by another program, waiting up to %d seconds\n",
            static_cast<const HostProgram*>(program)->name, QuotedName(disk.path).text, (int)lockWaitSeconds);
}

static DiskAccess accessOf(const HostProgram& program)
{
    return program.changesDisk ? DiskAccess::change : DiskAccess::list;
}

bool openChosenDisk(const HostProgram& program, const HostOptions& options, BootDisk& disk,
                    int* exitStatus)
{
    const LockWaitNotice notice = {sayLockWait, &program};
    const char* path = options.device ? options.device : getenv("MBR_DISK");
    if (path && path[0] == '\0') {
        *exitStatus = usageError(program, "MBR_DISK is set but empty: name the disk");
        return false;
    }
    if (path) {
        openBootDisk(disk, path, accessOf(program), notice);
        return true;
    }
    // A program that writes never falls back to a disk nobody named: a variable
    // lost on the way (sudo drops MBR_DISK) would aim it at the machine's own disk.
    if (program.changesDisk) {
        *exitStatus = usageError(program, "name the disk to change (DEVICE or MBR_DISK)");
        return false;
    }
    DiskChoice choice = chooseFirstFixedDisk("/sys", "/dev");
    if (choice.found)
        openBootDisk(disk, choice.path, accessOf(program), notice);
    else
        snprintf(disk.reason, sizeof disk.reason, "cannot choose the first fixed disk: %s",
                 choice.reason);
    return true;
}

int finishRun(const HostProgram& program, BootDisk& disk, int status, const char* reason)
{
    closeBootDisk(disk);
    if (!reason || reason[0] == '\0')
        reason = disk.reason;
    if (status != 0 && reason[0] != '\0') {
        if (disk.path[0] != '\0')
            fprintf(stderr, "%s: %s: %s\n", program.name, QuotedName(disk.path).text, reason);
        else
            fprintf(stderr, "%s: %s\n", program.name, reason);
    }
    return finishOutput(program, status);
}

int finishOutput(const HostProgram& program, int status)
{
    // A table or message that never reached its reader is not success.
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "%s: cannot write standard output\n", program.name);
        return 1;
    }
    return status;
}
