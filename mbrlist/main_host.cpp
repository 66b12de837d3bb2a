// mbrlist for Linux: mbrlist [OPTION]... [DEVICE]
#include "console_host.h"
#include "host_program.h"
#include "host_tables.h"
#include "mbrlist.h"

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
    status = listBootRecord(disk, printTable,
                            options.format == OutputFormat::json ? printReadFailureOnErrors
                                                                 : nullptr);
    return finishRun(mbrlistProgram, disk, status);
}
