// Fuzz target: mbrlist over any sector prints exactly the table, each row
// holding the entry's values in its cells.
#include <stdio.h>
#include <string.h>

#include <string>

#include "fuzz_support.h"

namespace {

// The fixed table lines in code page 437: C4h horizontal, B3h vertical, and
// the corners and junctions given by position.
std::string rule(const char* junctions, const int* widths, int cells)
{
    // The first junction character opens the line; each cell's dashes are then followed by the
    // middle one, or by the last one after the final cell.
    std::string line(1, junctions[0]);
    for (int i = 0; i < cells; ++i) {
        line.append((size_t)widths[i], '\xC4');
        line += i + 1 < cells ? junctions[1] : junctions[2];
    }
    return line;
}

// Both lists give lines of 80 columns: 72 of cells and 8 verticals, or 68 and 12. A cell of 20 in
// the top line spans three row cells and the two verticals between them, 4 + 8 + 6 + 2.
const int topWidths[] = {6, 4, 4, 20, 20, 9, 9};
const int rowWidths[] = {6, 4, 4, 4, 8, 6, 4, 8, 6, 9, 9};

std::string head4()
{
    // With rowWidths the junctions fall in columns 0, 7, 12, 17, 22, 31, 38, 43, 52, 59, 69 and
    // 79.
    std::string line = rule("\xC3\xC5\xB4", rowWidths, 11);
    // The junctions inside Beginning and Ending have no line above them.
    for (int column : {22, 31, 43, 52})
        line[(size_t)column] = '\xC2';
    return line;
}

const std::string head1 = rule("\xDA\xC2\xBF", topWidths, 7);
// The literals are split after some B3h bytes because a hex escape takes in any hex digits that
// follow, such as the C of "Can" or the B of "Boot".
const std::string head2 =
    "\xB3 Part \xB3" "Can \xB3" "Boot\xB3     Beginning      \xB3       Ending       \xB3"
    "Relative \xB3Number of\xB3";
const std::string head3 =
    "\xB3 Type \xB3" "Boot\xB3Part\xB3Side Cylinder Sector\xB3Side Cylinder Sector\xB3"
    "Sectors  \xB3 Sectors \xB3";
const std::string detail2 = rule("\xC3\xC5\xB4", rowWidths, 11);
const std::string foot = rule("\xC0\xC1\xD9", rowWidths, 11);

// Names are padded to the six columns of the Type cell, and an id not listed gives six question
// marks.
const char* nameOf(uint8_t type)
{
    switch (type) {
    case 0x00: return "EMPTY ";
    case 0x01: return "DOS-12";
    case 0x02: return "XENIX ";
    case 0x04: return "DOS-16";
    case 0x05: return "EXTEND";
    case 0x06: return "BIGDOS";
    case 0x07: return "HPFS  ";
    case 0x64: return "NOVELL";
    case 0x75: return "PCIX  ";
    case 0xDB: return "CP/M  ";
    case 0xFF: return "BBT   ";
    default: return "??????";
    }
}

std::string expectedRow(const PartitionEntry& entry)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&entry);
    // Byte 0 alone decides the layout. With 07h in byte 0 and 80h in byte 4 the entry is swapped,
    // so boot is 80h and the type is 07h.
    bool normal = bytes[0] == 0x00 || bytes[0] == 0x80;
    uint8_t boot = normal ? bytes[0] : bytes[4];
    uint8_t type = normal ? bytes[4] : bytes[0];
    unsigned long rel = bytes[8] | bytes[9] << 8 | bytes[10] << 16 | (unsigned long)bytes[11] << 24;
    unsigned long count =
        bytes[12] | bytes[13] << 8 | bytes[14] << 16 | (unsigned long)bytes[15] << 24;
    char row[200];
    // The first YES or NO follows the decoded boot value and the second follows byte 0 as stored,
    // so an invalidated bootable entry shows YES, then NO. The cylinder is printed before the
    // sector, though its byte comes after.
    snprintf(row, sizeof row, "\xB3%s\xB3%s\xB3%s\xB3%3u \xB3%7u \xB3%5u \xB3%3u \xB3%7u \xB3%5u \xB3%8lu \xB3%8lu \xB3",
             nameOf(type), boot == 0x80 ? " YES" : "  NO", bytes[0] == 0x80 ? " YES" : "  NO",
             bytes[1], bytes[3], bytes[2], bytes[5], bytes[7], bytes[6], rel, count);
    return row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BootRecord sector = sectorFrom(data, size);
    DiskRun result = runOnSector(listAsOnDos, sector);
    require(result.writes == 0, "the lister never writes");
    require(result.run.status == 0, "a listing ends with status 0");

    std::string expected = head1 + head2 + head3 + head4();
    bool fitsEightyColumns = true;
    for (int k = 0; k < 4; ++k) {
        const PartitionEntry& entry = sector.bootInfo.partEntry[k];
        // The field width of eight is a minimum, so 100000000 with its nine digits makes the row
        // longer than 80 columns.
        fitsEightyColumns = fitsEightyColumns && relSectors(entry) < 100000000 &&
                            numSectors(entry) < 100000000;
        expected += expectedRow(entry);
        if (k < 3)
            expected += detail2;
    }
    expected += foot;
    require(result.run.output == expected, "the output is the twelve table strings");
    // Four heading lines, four rows, three lines between them and the foot make 12 strings of 80
    // bytes, with no line breaks.
    if (fitsEightyColumns)
        require(result.run.output.size() == 960, "a table of fitting values is 960 bytes");
    return 0;
}
