// mbrlist's own code over hand-made sectors, printing the DOS table: every cell of a row, the names,
// the widths, and whole tables byte for byte.
#include <gtest/gtest.h>

#include "case_names.h"
#include "messages.h"
#include "programs.h"
#include "sector.h"
#include "table_text.h"

namespace {

// Builds a new memory disk for each call, so the two checks cover this listing alone: one read and
// no write. They are EXPECT checks because ASSERT returns without a value and would not compile in
// a function that returns a ProgramRun.
ProgramRun listSector(const BootRecord& sector)
{
    BootDisk disk = memoryDiskWith(sector);
    ProgramRun run = runInProcess(listAsOnDos, disk);
    EXPECT_EQ(disk.reads, 1);
    EXPECT_EQ(disk.writes, 0);
    return run;
}

// The cells of row k (0..3) of a listing whose rows all fit in 80 columns.
std::vector<std::string> rowOf(const ProgramRun& run, int k)
{
    std::vector<std::string> lines = screenLines(run.output);
    EXPECT_EQ(lines.size(), 12u);
    return lines.size() == 12 ? rowCells(lines[4 + 2 * k]) : std::vector<std::string>{};
}

struct RowCase {
    const char* what;
    // Fields are in disk order, where the sector byte comes before the cylinder byte. The cells
    // below are in printed order, cylinder first: bytes 254, 0xC1, 255 are expected as "254 ", "
    // 255 ", "  193 ".
    EntryBytes entry;
    // The padding is part of each string, so a cell with the right value in the wrong width fails
    // too.
    std::vector<std::string> cells;
};

class ListerRowTest : public testing::TestWithParam<RowCase> {};

TEST_P(ListerRowTest, ShowsEachFieldInItsCell)
{
    const RowCase& c = GetParam();
    // Puts the same entry in each of the four slots, with the other three left zero, so a row's
    // text must not depend on its position.
    for (int k = 0; k < 4; ++k) {
        std::vector<EntryBytes> entries(4);
        entries[k] = c.entry;
        ProgramRun run = listSector(sectorWith(entries));
        EXPECT_EQ(run.status, 0);
        // Twelve lines of 80 characters, with no line-end characters between them.
        EXPECT_EQ(run.output.size(), 960u);
        EXPECT_EQ(rowOf(run, k), c.cells) << c.what << ", entry " << k;
    }
}

// Byte 0 decides how an entry is read. With 00h or 80h there, the id is taken from byte 4. With
// another value, such as 06h, byte 0 is the id and byte 4 holds the boot flag, so the third cell
// is NO. The last case keeps 0xC1 whole as 193 instead of splitting off its top two bits as part
// of the cylinder.
INSTANTIATE_TEST_SUITE_P(
    Rows, ListerRowTest,
    testing::Values(
        RowCase{"all zero", {},
                {"EMPTY ", "  NO", "  NO", "  0 ", "      0 ", "    0 ", "  0 ", "      0 ",
                 "    0 ", "       0 ", "       0 "}},
        RowCase{"active BIGDOS", {0x80, 1, 1, 0, 0x06, 15, 63, 99, 63, 100737},
                {"BIGDOS", " YES", " YES", "  1 ", "      0 ", "    1 ", " 15 ", "     99 ",
                 "   63 ", "      63 ", "  100737 "}},
        RowCase{"invalidated BIGDOS", {0x06, 1, 1, 0, 0x80, 15, 63, 99, 63, 100737},
                {"BIGDOS", " YES", "  NO", "  1 ", "      0 ", "    1 ", " 15 ", "     99 ",
                 "   63 ", "      63 ", "  100737 "}},
        RowCase{"invalidated, not bootable", {0x06, 0, 0, 0, 0x00, 0, 0, 0, 0, 0},
                {"BIGDOS", "  NO", "  NO", "  0 ", "      0 ", "    0 ", "  0 ", "      0 ",
                 "    0 ", "       0 ", "       0 "}},
        RowCase{"00h then 80h reads as a normal entry of id 80h", {0x00, 0, 0, 0, 0x80, 0, 0, 0, 0, 0},
                {"??????", "  NO", "  NO", "  0 ", "      0 ", "    0 ", "  0 ", "      0 ",
                 "    0 ", "       0 ", "       0 "}},
        RowCase{"bytes of 128 and more, shown as stored",
                {0x80, 254, 0xC1, 255, 0x07, 128, 0xFF, 200, 12345678, 99999999},
                {"HPFS  ", " YES", " YES", "254 ", "    255 ", "  193 ", "128 ", "    200 ",
                 "  255 ", "12345678 ", "99999999 "}}),
    NamedByWhat());

TEST(ListerNames, EverySystemIdHasItsName)
{
    const std::pair<uint8_t, const char*> names[] = {
        {0x00, "EMPTY "}, {0x01, "DOS-12"}, {0x02, "XENIX "}, {0x03, "??????"},
        {0x04, "DOS-16"}, {0x05, "EXTEND"}, {0x06, "BIGDOS"}, {0x07, "HPFS  "},
        {0x08, "??????"}, {0x0B, "??????"}, {0x64, "NOVELL"}, {0x75, "PCIX  "},
        {0x83, "??????"}, {0xDB, "CP/M  "}, {0xFE, "??????"}, {0xFF, "BBT   "}};
    for (const auto& [id, name] : names) {
        // Byte 0 is 00h, so the id is read from byte 4; the fields not given are zero.
        ProgramRun run = listSector(sectorWith({{0x00, 0, 0, 0, id}}));
        EXPECT_EQ(rowOf(run, 0).at(0), name) << "system id " << (int)id;
    }
}

TEST(ListerNames, InvalidatedEntriesAreNamedByByteZero)
{
    // 00h and 80h are left out, since an entry with either in byte 0 reads as a normal one. 7Fh
    // and 81h are the values on both sides of 80h.
    for (uint8_t id : {0x01, 0x05, 0x7F, 0x81, 0xDB, 0xFF}) {
        ProgramRun run = listSector(sectorWith({{id, 0, 0, 0, 0x80}}));
        std::vector<std::string> cells = rowOf(run, 0);
        // The same id in the normal layout supplies the expected name, so this test needs no name
        // table of its own.
        ProgramRun normal = listSector(sectorWith({{0x80, 0, 0, 0, id}}));
        EXPECT_EQ(cells.at(0), rowOf(normal, 0).at(0));
        EXPECT_EQ(cells.at(1), " YES");
        EXPECT_EQ(cells.at(2), "  NO");
    }
}

TEST(ListerWidth, NineDigitValuesWidenTheirRow)
{
    // The last two columns hold eight digits. 100000000 has nine and 4294967295, the largest
    // 32-bit value, has ten.
    ProgramRun run = listSector(
        sectorWith({{0x80, 1, 1, 0, 0x06, 0, 0, 0, 100000000, 4294967295u}}));
    // The row is 80 characters plus one for the relative sector and two for the
    // count, and the table's later lines shift by that much.
    EXPECT_EQ(run.output.size(), 963u);
    // Row 0 starts after four lines of 80, at 320, and is 83 characters long here. rowOf cannot be
    // used, because it expects twelve lines of 80.
    std::string row = cp437ToUtf8(run.output.substr(320, 83));
    EXPECT_EQ(rowCells(row).at(9), "100000000 ");
    EXPECT_EQ(rowCells(row).at(10), "4294967295 ");
    // The line after the row starts at 320 + 83 = 403 instead of 400, and its text must be
    // unchanged.
    EXPECT_EQ(run.output.substr(403, 80), expectedTable("empty").substr(400, 80));
}

TEST(ListerTables, WholeTablesByteForByte)
{
    struct WholeTable {
        const char* name;
        BootRecord sector;
    };
    // The mixed table has an active entry, a normal one, an invalidated bootable one (07h in byte
    // 0, 80h in byte 4) and an empty one. Its numbers stay within eight digits, so no row widens.
    const WholeTable tables[] = {
        {"empty", sectorWith({})},
        {"mixed", sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 203, 63, 205569},
                              {0x00, 0, 0xC1, 204, 0x05, 15, 0xFF, 255, 205632, 4000000},
                              {0x07, 0, 0x81, 0x10, 0x80, 254, 0xFF, 0xFF, 16450560, 99999999},
                              {0x00, 0, 0, 0, 0x00, 0, 0, 0, 0, 0}})}};
    for (const WholeTable& table : tables) {
        ProgramRun run = listSector(table.sector);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, expectedTable(table.name)) << table.name;
    }
}

TEST(ListerErrors, AFailedReadPrintsOnlyTheMessage)
{
    // The disk is made here, not by listSector, because failRead has to be set before the program
    // runs.
    BootDisk disk = memoryDiskWith(sectorWith({}));
    disk.failRead = true;
    ProgramRun run = runInProcess(listAsOnDos, disk);
    // Comparing the whole output shows that no part of the table was printed before the read
    // failed.
    EXPECT_EQ(run.output, readError);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(disk.writes, 0);
}

}  // namespace
