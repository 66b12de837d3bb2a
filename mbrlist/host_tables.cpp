// The partition table as text lines and as JSON, for Linux users and scripts.
#include "host_tables.h"

#include <stdio.h>
#include <string.h>

#include "console_host.h"
#include "json_string.h"
#include "cp437.h"
#include "file_system.h"
#include "mbrlist.h"
#include "sector_kind.h"
#include "standard_streams.h"

namespace {

// The two sector cells that end a row, as wide as the table's widest value.
constexpr auto sectorCells = CP437("│%*lu │%*lu │");

// Byte offsets into a DOS line, where code page 437 gives each character one byte. Both ends are
// the offset of the border that closes the cell: the Relative Sectors cell fills bytes 60 to 68
// and its border is byte 69. The eight digits leave one blank in each nine-character cell.
enum {
    dosLineLength = 80,
    dosSectorDigits = 8,
    relativeEnd = 69,  // where the Relative Sectors cell ends in a DOS line
    countEnd = 79,     // where the Number of Sectors cell ends
};

// Counts from one, so that 0 has one digit; 4294967295 has ten.
int digitsOf(unsigned long value)
{
    int digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

// A fixed line of the DOS table with both sector cells made wider by extra
// characters of fill.
void putWidened(const char* line, char fill, int extra)
{
    // Room for 16 more characters in each of the two cells. The sector values of a partition entry
    // have 32 bits and so at most ten digits, which asks for two more.
    char widened[dosLineLength + 2 * 16];
    size_t used = 0;
    auto copy = [&](size_t from, size_t to) {
        memcpy(widened + used, line + from, to - from);
        used += to - from;
    };
    // With extra at 0 this adds nothing, and the line comes out as the DOS program has it.
    auto pad = [&] {
        memset(widened + used, fill, (size_t)extra);
        used += (size_t)extra;
    };
    // The fill goes in just before each closing border, so the columns to the left stay where they
    // are. With extra at 2 the line has 69 + 2 + 10 + 2 + 1 = 84 characters.
    copy(0, relativeEnd);
    pad();
    copy(relativeEnd, countEnd);
    pad();
    copy(countEnd, dosLineLength);
    putConsoleLine(widened, used);
}

// The name without the blanks that pad it to six characters.
void putJsonName(const char* typeString)
{
    // Trimmed in a copy, because the names belong to a constant table: "HPFS  " becomes "HPFS".
    char name[8];
    snprintf(name, sizeof name, "%s", typeString);
    for (size_t end = strlen(name); end > 0 && name[end - 1] == ' '; --end)
        name[end - 1] = '\0';
    putJsonString(name);
}

}  // namespace

void printTextTable(const BootRecord& bootRecord, const BootDisk&)
{
    // Starting at the DOS width keeps the table from getting narrower, so extra below is never
    // negative and its conversion to size_t holds. One width serves both columns and all four
    // rows, which keeps the borders aligned.
    int width = dosSectorDigits;
    for (const PartitionEntry& part : bootRecord.bootInfo.partEntry) {
        width = digitsOf(relSectors(part)) > width ? digitsOf(relSectors(part)) : width;
        width = digitsOf(numSectors(part)) > width ? digitsOf(numSectors(part)) : width;
    }
    const int extra = width - dosSectorDigits;
    // The horizontal line of code page 437, to match the border lines it widens.
    const char rule = '\xC4';
    putWidened(tableLines.head1, rule, extra);
    putWidened(tableLines.head2, ' ', extra);
    putWidened(tableLines.head3, ' ', extra);
    putWidened(tableLines.head4, rule, extra);
    for (int i = 0; i < 4; ++i) {
        const PartitionEntry& part = bootRecord.bootInfo.partEntry[i];
        TableRow row = tableRow(part);
        char line[160];
        int length = snprintf(line, sizeof line, tableLines.rowStart, row.typeString,
                              row.bootString, row.active, part.beginHead, part.beginCyl,
                              part.beginSector, part.endHead, part.endCyl, part.endSector);
        // Appends over the NUL that ended the first part. That part has 59 characters and this one
        // 2 * width + 5, so a width of 10 gives 84, the length of the widened border lines.
        length += snprintf(line + length, sizeof line - (size_t)length, sectorCells.text, width,
                           (unsigned long)relSectors(part), width, (unsigned long)numSectors(part));
        putConsoleLine(line, (size_t)length);
        putWidened(i < 3 ? tableLines.detail2 : tableLines.foot, rule, extra);
    }
}

void printJsonTable(const BootRecord& bootRecord, const BootDisk& disk)
{
    printf("{\"disk\": ");
    putJsonString(disk.path);
    printf(", \"id\": \"0x%08lx\", \"signature\": %s, \"filesystem\": %s,\n \"partitions\": [\n",
           (unsigned long)diskIdOf(bootRecord),
           hasBootSignature(bootRecord) ? "true" : "false",
           fileSystemJsonValue(fileSystemOf(bootRecord)));
    for (int i = 0; i < 4; ++i) {
        const PartitionEntry& part = bootRecord.bootInfo.partEntry[i];
        TableRow row = tableRow(part);
        EntryValues values = decodeEntry(part);
        printf("  {\"number\": %d, \"layout\": \"%s\", \"boot\": %u, \"type\": %u, \"type_hex\": ",
               i + 1, entryLayout(part) == EntryLayout::normal ? "normal" : "invalidated",
               values.boot, values.type);
        putHexId(values.type);
        printf(", \"name\": ");
        putJsonName(row.typeString);
        printf(", \"can_boot\": %s, \"boot_part\": %s,\n"
               "   \"begin\": {\"head\": %u, \"cylinder\": %u, \"sector\": %u},\n"
               "   \"end\": {\"head\": %u, \"cylinder\": %u, \"sector\": %u},\n"
               "   \"start\": %lu, \"size\": %lu}%s\n",
               values.boot == bootable ? "true" : "false",
               part.bootIndicator == bootable ? "true" : "false", part.beginHead, part.beginCyl,
               part.beginSector, part.endHead, part.endCyl, part.endSector,
               (unsigned long)relSectors(part), (unsigned long)numSectors(part),
               i < 3 ? "," : "");
    }
    printf(" ]}\n");
}

void leaveReadFailureToTheReason(int) {}
