// mbrlist for Linux: mbrlist [OPTION]... [DEVICE]
#include <stdio.h>

#include "console_host.h"
#include "host_program.h"
#include "host_tables.h"
#include "mbrlist.h"
#include "quoted_name.h"

static const HostProgram mbrlistProgram = {
    "mbrlist", "List the partition table in the boot record of a disk.", false};

int main(int argc, char** argv)
{
    HostOptions options;
    int status = 0;
    if (!parseCommandLine(mbrlistProgram, argc, argv, &options, &status))
        return status;
    if (options.format == OutputFormat::text)
        setUpConsole();
    BootDisk disk;
    if (!openChosenDisk(mbrlistProgram, options, disk, &status))
        return status;
    TablePrinter printTable = options.format == OutputFormat::raw    ? printDosTable
                              : options.format == OutputFormat::json ? printJsonTable
                                                                     : printTextTable;
    // A partition's first sector is listed all the same, but it is seldom what
    // the user meant.
    if (isPartition(disk))
        fprintf(stderr, "%s: %s: a partition, not a whole disk: name the disk (/dev/%s)\n",
                mbrlistProgram.name, QuotedName(disk.path).text, disk.wholeDisk);
    status = listBootRecord(disk, printTable,
                            options.format == OutputFormat::json ? printReadFailureOnErrors
                                                                 : nullptr);
    return finishRun(mbrlistProgram, disk, status);
}
