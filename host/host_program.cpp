// The Linux programs' disk choice and the end of every run.
#include "host_program.h"

#include <stdio.h>
#include <stdlib.h>

#include "first_fixed_disk.h"
#include "quoted_name.h"
#include "standard_streams.h"

static void sayLockWait(const BootDisk& disk, const void* program)
{
    printError("%s: %s: locked by another program, waiting up to %d seconds\n",
               static_cast<const HostProgram*>(program)->name, QuotedName(disk.path).text,
               (int)lockWaitSeconds);
}

bool openChosenDisk(const HostProgram& program, const char* device, BootDisk& disk,
                    int* exitStatus)
{
    const LockWaitNotice notice = {sayLockWait, &program};
    const char* path = device ? device : getenv("MBR_DISK");
    if (path && path[0] == '\0') {
        *exitStatus = usageError(program, "MBR_DISK is set but empty: name the disk");
        return false;
    }
    if (path) {
        openBootDisk(disk, path, program.access, notice);
        return true;
    }
    // A program that writes never falls back to a disk nobody named: a variable
    // lost on the way (sudo drops MBR_DISK) would aim it at the machine's own disk.
    if (!program.mayChooseFirstFixedDisk) {
        *exitStatus = usageError(program, "name the disk to change (DEVICE or MBR_DISK)");
        return false;
    }
    DiskChoice choice = chooseFirstFixedDisk("/sys", "/dev");
    if (choice.found)
        openBootDisk(disk, choice.path, program.access, notice);
    else
        snprintf(disk.reason, sizeof disk.reason, "cannot choose the first fixed disk: %s",
                 choice.reason);
    return true;
}

void notePartition(const HostProgram& program, const BootDisk& disk)
{
    if (!isPartition(disk))
        return;
    char note[128];
    describePartition(disk, note, sizeof note);
    printError("%s: %s: %s\n", program.name, QuotedName(disk.path).text, note);
}

// Whether everything written to standard output reached its reader.
static bool outputDelivered() { return fflush(stdout) == 0 && !ferror(stdout); }

int finishRun(const HostProgram& program, BootDisk& disk, int status, const char* reason,
              bool diskChanged)
{
    closeBootDisk(disk);
    if (!reason || reason[0] == '\0')
        reason = disk.reason;
    if (status != 0 && reason[0] != '\0') {
        if (disk.path[0] != '\0')
            printError("%s: %s: %s\n", program.name, QuotedName(disk.path).text, reason);
        else
            printError("%s: %s\n", program.name, reason);
    }
    // A script that lost the report must not take the failure for a disk left
    // as it was.
    if (diskChanged && !outputDelivered()) {
        printError("%s: %s: the disk was changed; the report could not be written\n",
                   program.name, QuotedName(disk.path).text);
        return 1;
    }
    return finishOutput(program, status);
}

int usageError(const HostProgram& program, const char* reason)
{
    printError("%s: %s\nTry '%s --help' for more information.\n", program.name, reason,
               program.name);
    return finishOutput(program, 2);
}

int finishOutput(const HostProgram& program, int status)
{
    // A table or message that never reached its reader is not success.
    if (!outputDelivered()) {
        fprintf(stderr, "%s: cannot write standard output\n", program.name);
        return 1;
    }
    return status;
}
