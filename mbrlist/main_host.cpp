// mbrlist for Linux: mbrlist [OPTION]... [DEVICE]
#include <stdio.h>

#include "command_line.h"
#include "console_host.h"
#include "host_tables.h"
#include "json_failure.h"
#include "mbrlist.h"
#include "standard_streams.h"
#include "table_notes.h"

// Lists a disk's partition table on Linux in one of three forms. The options choose the form and
// the disk; the shared listing routine then reads the sector and calls the printer chosen here.
// The text and raw forms put notes under the table, while the JSON form prints its object alone.
static const ProgramOption mbrlistOptions[] = {
    {HostOption::raw, "the table as the DOS program prints it: code page 437,\n"
                      "twelve lines of 80 characters with no line ends"},
    {HostOption::json, "the partition table as one JSON object"},
};

static const HostProgram mbrlistProgram = {
    "mbrlist", "List the partition table in the boot record of a disk.", DiskAccess::list, true, "",
    mbrlistOptions};

// The two table forms, each with the notes under it. The JSON object says
// the same as data (signature, filesystem, each entry's type).
static void printTextTableWithNotes(const BootRecord& bootRecord, const BootDisk& disk)
{
    printTextTable(bootRecord, disk);
    printTableNotes(mbrlistProgram.name, bootRecord, disk);
}

static void printDosTableWithNotes(const BootRecord& bootRecord, const BootDisk& disk)
{
    printDosTable(bootRecord, disk);
    printTableNotes(mbrlistProgram.name, bootRecord, disk);
}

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
    TablePrinter printTable = options.format == OutputFormat::raw    ? printDosTableWithNotes
                              : options.format == OutputFormat::json ? printJsonTable
                                                                     : printTextTableWithNotes;
    notePartition(mbrlistProgram, disk);
    status = listBootRecord(disk, printTable,
                            options.format == OutputFormat::raw ? nullptr : leaveReadFailureToTheReason);
    if (status != 0 && options.format == OutputFormat::json)
        printJsonFailure(disk.path, disk.reason, status);
    return finishRun(mbrlistProgram, disk, status);
}
