// MBRINVAL.COM: MBRINVAL [/?]
#include "bootio_dos.h"
#include "command_line.h"
#include "mbrinval.h"

// A negative status from the command line means go on; then the invalidator runs and its status
// ends the program.
int main()
{
    int status = dosCommandLine("Invalidates the bootable partitions in the boot record of the "
                                "first fixed disk.\n\nMBRINVAL\n");
    if (status >= 0)
        return status;
    BootDisk disk;
    return runChange(disk, invalidator, noChangeOperations).status;
}
