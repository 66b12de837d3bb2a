// mbrvalid for Linux: mbrvalid [OPTION]... [DEVICE]
#include "host_program.h"
#include "mbrvalid.h"

static const HostProgram mbrvalidProgram = {
    "mbrvalid",
    "Move the bootable entries that mbrinval invalidated in the partition table of a\n"
    "disk back into the normal layout, so that the disk boots again.",
    true};

int main(int argc, char** argv)
{
    HostOptions options;
    int status = 0;
    if (!parseCommandLine(mbrvalidProgram, argc, argv, &options, &status))
        return status;
    BootDisk disk;
    if (!openChosenDisk(mbrvalidProgram, options, disk, &status))
        return status;
    status = validateBootRecord(disk);
    return finishRun(mbrvalidProgram, disk, status);
}
