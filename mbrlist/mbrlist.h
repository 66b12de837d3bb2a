// The lister's work, the same in both builds: read the boot record and hand it
// to a table printer, or report the failed read.
#ifndef MBRTOOLS_MBRLIST_H
#define MBRTOOLS_MBRLIST_H

#include "bootio.h"

// What one row of the table shows for an entry.
struct TableRow {
    const char* typeString;  // six characters, padded with blanks
    const char* bootString;  // "YES" or "NO": the effective boot indicator is 80h
    const char* active;      // "YES" or "NO": byte 0 is 80h
};

TableRow tableRow(const PartitionEntry& part);

// The table's fixed lines in code page 437, each 80 characters.
struct TableLines {
    const char* head1;  // top rule
    const char* head2;  // first title line
    const char* head3;  // second title line
    const char* head4;  // rule under the titles
    // A row up to its two sector cells: takes the type, the two YES/NO
    // columns, and the beginning and ending head, cylinder and sector.
    const char* rowStart;
    const char* detail2;  // rule between rows
    const char* foot;   // bottom rule
};

extern const TableLines tableLines;

// Prints the table of a boot record that was read from disk.
using TablePrinter = void (*)(const BootRecord& bootRecord, const BootDisk& disk);

// The table as the DOS console is fed it: twelve strings of 80 characters in
// code page 437 with no line ends.
void printDosTable(const BootRecord& bootRecord, const BootDisk& disk);

// Says that the boot record could not be read: rc is BOOTIO's result.
using ReadFailurePrinter = void (*)(int rc);

extern const char readFailureFormat[];  // takes rc

// Returns the exit status: 0 when the table was printed, 1 when the read failed.
// The failure is said on standard output, as the DOS program says it, unless
// printFailure is given: an output form meant for programs says it elsewhere.
int listBootRecord(BootDisk& disk, TablePrinter printTable,
                   ReadFailurePrinter printFailure = nullptr);

#endif
