// mbrlist for Linux: mbrlist [OPTION]... [DEVICE]
#include <stdio.h>

#include "command_line.h"
#include "console_host.h"
#include "host_tables.h"
#include "mbrlist.h"
#include "quoted_name.h"
#include "standard_streams.h"

static const ProgramOption mbrlistOptions[] = {
    {HostOption::raw, "the table as the DOS program prints it: code page 437,\n"
                      "twelve lines of 80 characters with no line ends"},
    {HostOption::json, "the partition table as one JSON object"},
};

static const HostProgram mbrlistProgram = {
    "mbrlist", "List the partition table in the boot record of a disk.", DiskAccess::list, true, "",
    mbrlistOptions};

int main(int argc, char** argv)
{
    if (!openStandardStreams())
        return 1;
    HostOptions options;
    int status = 0;
    if (!parseCommandLine(mbrlistProgram, argc, argv, &options, &status))
        return status;
    if (options.format == OutputFormat::text)
        setUpConsole();
    BootDisk disk;
    if (!openChosenDisk(mbrlistProgram, options.device, disk, &status))
        return status;
    TablePrinter printTable = options.format == OutputFormat::raw    ? printDosTable
                              : options.format == OutputFormat::json ? printJsonTable
                                                                     : printTextTable;
    // A partition's first sector is listed all the same, but it is seldom what
    // the user meant.
    if (isPartition(disk)) {
        char note[128];
        describePartition(disk, note, sizeof note);
        printError("%s: %s: %s\n", mbrlistProgram.name, QuotedName(disk.path).text, note);
    }
    status = listBootRecord(disk, printTable,
                            options.format == OutputFormat::json ? printReadFailureOnErrors
                                                                 : nullptr);
    return finishRun(mbrlistProgram, disk, status);
}
