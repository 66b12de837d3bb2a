// MBRLIST.COM: MBRLIST [/?]
#include "bootio_dos.h"
#include "command_line.h"
#include "mbrlist.h"

// Prints the DOS table of the first fixed disk, unless the command line already gave a status to
// end with.
int main()
{
    int status = dosCommandLine(
        "Lists the partition table in the boot record of the first fixed disk.\n\nMBRLIST\n");
    if (status >= 0)
        return status;
    BootDisk disk;
    return listBootRecord(disk, printDosTable);
}
