// mbrinval's and mbrvalid's own code over hand-made sectors: the message, the
// exit status, whether the sector was written and the exact sector afterwards.
#include <gtest/gtest.h>

#include "memory_disk.h"
#include "programs.h"
#include "sector.h"

namespace {

// An entry with the given bytes 0 and 4 and busy values everywhere else.
EntryBytes entry(uint8_t byte0, uint8_t byte4)
{
    return EntryBytes{byte0, 0x11, 0xC2, 0x33, byte4, 0xF4, 0x55, 0x86, 0x89ABCDEF, 0x01234567};
}

using Table = std::vector<EntryBytes>;

struct ChangeCase {
    const char* what;
    Table before;
    bool failRead, failWrite;
    const char* message;
    int status;
    bool written;
    Table after;  // the sector on disk afterwards
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.what; }

void runCase(int (*program)(), const ChangeCase& c)
{
    BootRecord before = sectorWith(c.before);
    resetMemoryDisk(before);
    memoryDisk.failRead = c.failRead;
    memoryDisk.failWrite = c.failWrite;

    ProgramRun run = runInProcess(program);

    EXPECT_EQ(run.output, c.message);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(memoryDisk.reads, 1);
    EXPECT_EQ(memoryDisk.writes, c.written ? 1 : 0);
    EXPECT_EQ(memoryDisk.otherCalls, 0);
    BootRecord expected = sectorWith(c.after);
    EXPECT_EQ(differingOffsets(memoryDisk.sector, expected), std::vector<int>{});
}

const char* const invalidated = "All bootable partitions have been invalidated\n";
const char* const noneBootable = "No bootable partitions are defined\n";
const char* const revalidated = "All bootable partitions have been re-validated\n";
const char* const validated = "All bootable partitions have been validated\n";
const char* const readError = "Error reading boot record - rc = -1\n";
const char* const updateError = "Error updating boot record - rc = -1\n";

class InvalidatorTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(InvalidatorTest, Run) { runCase(mbrinvalMain, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidatorTest,
    testing::Values(
        ChangeCase{"one active entry", {entry(0x80, 0x06)}, false, false, invalidated, 0, true,
                   {entry(0x06, 0x80)}},
        ChangeCase{"several active entries",
                   {entry(0x80, 0x06), entry(0x00, 0x05), entry(0x80, 0x07), entry(0x80, 0xFF)},
                   false, false, invalidated, 0, true,
                   {entry(0x06, 0x80), entry(0x00, 0x05), entry(0x07, 0x80), entry(0xFF, 0x80)}},
        ChangeCase{"already invalidated: written again unchanged",
                   {entry(0x06, 0x80), entry(0x01, 0x80)}, false, false, invalidated, 0, true,
                   {entry(0x06, 0x80), entry(0x01, 0x80)}},
        ChangeCase{"invalidated layout with 00h in byte 4 is not bootable",
                   {entry(0x06, 0x00), entry(0x00, 0x05)}, false, false, noneBootable, 0, false,
                   {entry(0x06, 0x00), entry(0x00, 0x05)}},
        ChangeCase{"00h in byte 0 and 80h in byte 4 is not bootable", {entry(0x00, 0x80)}, false,
                   false, noneBootable, 0, false, {entry(0x00, 0x80)}},
        ChangeCase{"empty table", {}, false, false, noneBootable, 0, false, {}},
        ChangeCase{"refuses a bootable entry of system id 00h", {entry(0x80, 0x00)}, false, false,
                   "Partition 1 cannot be invalidated - system id 00h\n", 1, false,
                   {entry(0x80, 0x00)}},
        ChangeCase{"refuses 80h even with another entry it could invalidate",
                   {entry(0x80, 0x06), entry(0x00, 0x05), entry(0x80, 0x80)}, false, false,
                   "Partition 3 cannot be invalidated - system id 80h\n", 1, false,
                   {entry(0x80, 0x06), entry(0x00, 0x05), entry(0x80, 0x80)}},
        ChangeCase{"names the first entry it refuses",
                   {entry(0x06, 0x80), entry(0x80, 0x80), entry(0x80, 0x00)}, false, false,
                   "Partition 2 cannot be invalidated - system id 80h\n", 1, false,
                   {entry(0x06, 0x80), entry(0x80, 0x80), entry(0x80, 0x00)}},
        ChangeCase{"read fails", {entry(0x80, 0x06)}, true, false, readError, 1, false,
                   {entry(0x80, 0x06)}},
        ChangeCase{"write fails", {entry(0x80, 0x06)}, false, true, updateError, 1, true,
                   {entry(0x80, 0x06)}}));

class ValidatorTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(ValidatorTest, Run) { runCase(mbrvalidMain, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidatorTest,
    testing::Values(
        ChangeCase{"invalidated entries come back",
                   {entry(0x06, 0x80), entry(0x00, 0x05), entry(0x07, 0x80), entry(0x81, 0x80)},
                   false, false, revalidated, 0, true,
                   {entry(0x80, 0x06), entry(0x00, 0x05), entry(0x80, 0x07), entry(0x80, 0x81)}},
        ChangeCase{"mixed layouts", {entry(0x80, 0x07), entry(0x06, 0x80)}, false, false,
                   revalidated, 0, true, {entry(0x80, 0x07), entry(0x80, 0x06)}},
        ChangeCase{"all normal: nothing written", {entry(0x80, 0x06), entry(0x00, 0x05)}, false,
                   false, validated, 0, false, {entry(0x80, 0x06), entry(0x00, 0x05)}},
        ChangeCase{"no bootable entry at all", {entry(0x00, 0x06)}, false, false, validated, 0,
                   false, {entry(0x00, 0x06)}},
        ChangeCase{"empty table", {}, false, false, validated, 0, false, {}},
        ChangeCase{"invalidated layout with 00h in byte 4: written unchanged",
                   {entry(0x06, 0x00)}, false, false, revalidated, 0, true, {entry(0x06, 0x00)}},
        ChangeCase{"00h in byte 0 and 80h in byte 4 stays", {entry(0x00, 0x80)}, false, false,
                   validated, 0, false, {entry(0x00, 0x80)}},
        ChangeCase{"read fails", {entry(0x06, 0x80)}, true, false, readError, 1, false,
                   {entry(0x06, 0x80)}},
        ChangeCase{"write fails", {entry(0x06, 0x80)}, false, true, updateError, 1, true,
                   {entry(0x06, 0x80)}}));

// Any table whose entries are all in the normal layout, and whose bootable
// entries have system ids the swap can carry, comes back exactly.
TEST(RoundTrip, ValidatingAnInvalidatedTableGivesBackTheSector)
{
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return (uint8_t)(state >> 16);
    };
    for (int round = 0; round < 2000; ++round) {
        Table table;
        for (int k = 0; k < 4; ++k) {
            EntryBytes e{};
            uint8_t* bytes = reinterpret_cast<uint8_t*>(&e);
            for (size_t i = 0; i < sizeof e; ++i)
                bytes[i] = next();
            e.byte0 = (next() & 1) ? 0x80 : 0x00;
            if (e.byte0 == 0x80 && (e.byte4 == 0x00 || e.byte4 == 0x80))
                e.byte4 = 0x06;
            table.push_back(e);
        }
        BootRecord original = sectorWith(table, next());
        resetMemoryDisk(original);
        ProgramRun inval = runInProcess(mbrinvalMain);
        ProgramRun valid = runInProcess(mbrvalidMain);
        ASSERT_EQ(inval.status, 0);
        ASSERT_EQ(valid.status, 0);
        ASSERT_EQ(differingOffsets(memoryDisk.sector, original), std::vector<int>{})
            << "round " << round;
    }
}

}  // namespace
