// MBRVALID.COM: MBRVALID [/?]
#include "bootio_dos.h"
#include "command_line.h"
#include "mbrvalid.h"

// Runs the validator through runChange and exits with its status.
int main()
{
    int status = dosCommandLine("Re-validates the bootable partitions in the boot record of the "
                                "first fixed disk.\n\nMBRVALID\n");
    // Zero or more is already the exit status; only a negative value goes on.
    if (status >= 0)
        return status;
    BootDisk disk;
    return runChange(disk, validator, noChangeOperations).status;
}
