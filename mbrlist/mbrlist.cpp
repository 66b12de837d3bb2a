// mbrlist: prints the four partition entries of the first fixed disk's boot
// record as an 80-column box-drawn table in code page 437.
#include "mbrlist.h"

#include <stdio.h>

#include "cp437.h"

// Each line is exactly 80 characters with no line end: the 80-column console
// moves to the next line by itself.
static constexpr auto head1 = CP437(
    "┌──────┬────┬────┬────────────────────┬────────────────────┬─────────┬─────────┐");
static constexpr auto head2 = CP437(
    "│ Part │Can │Boot│     Beginning      │       Ending       │Relative │Number of│");
static constexpr auto head3 = CP437(
    "│ Type │Boot│Part│Side Cylinder Sector│Side Cylinder Sector│Sectors  │ Sectors │");
static constexpr auto head4 = CP437(
    "├──────┼────┼────┼────┬────────┬──────┼────┬────────┬──────┼─────────┼─────────┤");
// Width and precision are equal in the three string cells, so a string is both padded and cut to
// fit. This part makes 59 characters and the sector cells 21, together the 80 of a line.
static constexpr auto rowStart = CP437("│%6.6s│%4.4s│%4.4s│%3u │%7u │%5u │%3u │%7u │%5u ");
static constexpr auto sectorCells = CP437("│%8lu │%8lu │");
static constexpr auto detail2 = CP437(
    "├──────┼────┼────┼────┼────────┼──────┼────┼────────┼──────┼─────────┼─────────┤");
static constexpr auto foot = CP437(
    "└──────┴────┴────┴────┴────────┴──────┴────┴────────┴──────┴─────────┴─────────┘");

// Shared with the Linux text table, which widens these lines. The order must match the fields of
// TableLines. The sector cells are left out because that table has its own, with a variable width.
const TableLines tableLines = {head1.text, head2.text,   head3.text,
                               head4.text, rowStart.text, detail2.text, foot.text};

// Six characters and the NUL byte; shorter names are padded with blanks to fill the six.
struct SystemIdName {
    uint8_t systemId;
    char name[7];
};

static const SystemIdName systemIdNames[] = {
    {0x00, "EMPTY "}, {0x01, "DOS-12"}, {0x02, "XENIX "}, {0x04, "DOS-16"},
    {0x05, "EXTEND"}, {0x06, "BIGDOS"}, {0x07, "HPFS  "}, {0x64, "NOVELL"},
    {0x75, "PCIX  "}, {0xDB, "CP/M  "}, {0xFF, "BBT   "},
};

// The result points to constant storage, so a TableRow can keep it without a copy. An id that is
// not in the table gives six question marks.
static const char* systemIdName(uint8_t type)
{
    for (const SystemIdName& known : systemIdNames)
        if (known.systemId == type)
            return known.name;
    return "??????";
}

// The two answers differ for an invalidated entry. bootString goes by the decoded boot value,
// active by the byte in the boot indicator's place: a bootable entry of type 06h shows YES and
// YES, and once invalidated YES and NO.
TableRow tableRow(const PartitionEntry& part)
{
    EntryValues values = decodeEntry(part);
    TableRow row;
    row.typeString = systemIdName(values.type);
    row.bootString = values.boot == bootable ? "YES" : "NO";
    row.active = part.bootIndicator == bootable ? "YES" : "NO";
    return row;
}

// Four heading lines, four rows, three rules between them and the foot make twelve lines, 960
// characters while each sector value fits its eight digits.
void printDosTable(const BootRecord& bootRecord, const BootDisk&)
{
    printf("%s", head1.text);
    printf("%s", head2.text);
    printf("%s", head3.text);
    printf("%s", head4.text);
    const PartitionEntry* part = bootRecord.bootInfo.partEntry;
    for (int i = 0; i < 4; ++i, ++part) {
        TableRow row = tableRow(*part);
        printf(rowStart.text, row.typeString, row.bootString, row.active, part->beginHead,
               part->beginCyl, part->beginSector, part->endHead, part->endCyl, part->endSector);
        printf(sectorCells.text, (unsigned long)relSectors(*part), (unsigned long)numSectors(*part));
        if (i < 3)
            printf("%s", detail2.text);
    }
    printf("%s", foot.text);
}

// Also the format for the Linux JSON form's message on standard error; it takes one int.
const char readFailureFormat[] = "Error reading boot record - rc = %d\n";

// The printer runs only after a read that returned 0, so it never sees an unfilled record. A
// failed read returns 1 whatever its code, and the code itself appears only in the message.
int listBootRecord(BootDisk& disk, TablePrinter printTable, ReadFailurePrinter printFailure)
{
    BootRecord bootRecord;
    int rc = BOOTIO(disk, readSector, &bootRecord);
    if (rc != 0) {
        if (printFailure)
            printFailure(rc);
        else
            printf(readFailureFormat, rc);
        return 1;
    }
    printTable(bootRecord, disk);
    return 0;
}
