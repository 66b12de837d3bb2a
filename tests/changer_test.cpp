// mbrinval's and mbrvalid's own code over hand-made sectors: the message, the
// exit status, whether the sector was written and the exact sector afterwards.
#include <gtest/gtest.h>

#include "case_names.h"
#include "messages.h"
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
    bool withoutSignature = false;  // bytes 510 and 511 are not 55h AAh
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.what; }

BootRecord sectorOf(const Table& table, bool withoutSignature)
{
    BootRecord sector = sectorWith(table);
    if (withoutSignature)
        sector.signature[0] = 0x00;
    return sector;
}

void runCase(ProgramWork work, const ChangeCase& c)
{
    BootDisk disk = memoryDiskWith(sectorOf(c.before, c.withoutSignature));
    disk.failRead = c.failRead;
    disk.failWrite = c.failWrite;

    ProgramRun run = runInProcess(work, disk);

    EXPECT_EQ(run.output, c.message);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(disk.reads, 1);
    EXPECT_EQ(disk.writes, c.written ? 1 : 0);
    EXPECT_EQ(disk.otherCalls, 0);
    BootRecord expected = sectorOf(c.after, c.withoutSignature);
    EXPECT_EQ(differingOffsets(disk.sector, expected), std::vector<int>{});
}

class InvalidatorTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(InvalidatorTest, Run) { runCase(invalidateBootRecord, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidatorTest,
    testing::Values(
        ChangeCase{"one active entry", {entry(0x80, 0x06)}, false, false, invalidatedMessage, 0, true,
                   {entry(0x06, 0x80)}},
        ChangeCase{"several active entries",
                   {entry(0x80, 0x06), entry(0x00, 0x05), entry(0x80, 0x07), entry(0x80, 0xFF)},
                   false, false, invalidatedMessage, 0, true,
                   {entry(0x06, 0x80), entry(0x00, 0x05), entry(0x07, 0x80), entry(0xFF, 0x80)}},
        ChangeCase{"already invalidated: written again unchanged",
                   {entry(0x06, 0x80), entry(0x01, 0x80)}, false, false, invalidatedMessage, 0, true,
                   {entry(0x06, 0x80), entry(0x01, 0x80)}},
        ChangeCase{"invalidated layout with 00h in byte 4 is not bootable",
                   {entry(0x06, 0x00), entry(0x00, 0x05)}, false, false, noneBootableMessage, 0, false,
                   {entry(0x06, 0x00), entry(0x00, 0x05)}},
        ChangeCase{"00h in byte 0 and 80h in byte 4 is not bootable", {entry(0x00, 0x80)}, false,
                   false, noneBootableMessage, 0, false, {entry(0x00, 0x80)}},
        ChangeCase{"empty table", {}, false, false, noneBootableMessage, 0, false, {}},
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
                   {entry(0x80, 0x06)}},
        ChangeCase{"no signature: nothing written", {entry(0x80, 0x06)}, false, false,
                   noSignature, 1, false, {entry(0x80, 0x06)}, true},
        ChangeCase{"no signature and nothing to do", {entry(0x00, 0x06)}, false, false,
                   noneBootableMessage, 0, false, {entry(0x00, 0x06)}, true},
        ChangeCase{"no signature: the refusal comes first", {entry(0x80, 0x00)}, false, false,
                   "Partition 1 cannot be invalidated - system id 00h\n", 1, false,
                   {entry(0x80, 0x00)}, true}),
    NamedByWhat());

class ValidatorTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(ValidatorTest, Run) { runCase(validateBootRecord, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidatorTest,
    testing::Values(
        ChangeCase{"invalidated entries come back",
                   {entry(0x06, 0x80), entry(0x00, 0x05), entry(0x07, 0x80), entry(0x81, 0x80)},
                   false, false, revalidatedMessage, 0, true,
                   {entry(0x80, 0x06), entry(0x00, 0x05), entry(0x80, 0x07), entry(0x80, 0x81)}},
        ChangeCase{"mixed layouts", {entry(0x80, 0x07), entry(0x06, 0x80)}, false, false,
                   revalidatedMessage, 0, true, {entry(0x80, 0x07), entry(0x80, 0x06)}},
        ChangeCase{"all normal: nothing written", {entry(0x80, 0x06), entry(0x00, 0x05)}, false,
                   false, validatedMessage, 0, false, {entry(0x80, 0x06), entry(0x00, 0x05)}},
        ChangeCase{"no bootable entry at all", {entry(0x00, 0x06)}, false, false, validatedMessage, 0,
                   false, {entry(0x00, 0x06)}},
        ChangeCase{"empty table", {}, false, false, validatedMessage, 0, false, {}},
        ChangeCase{"invalidated layout with 00h in byte 4: written unchanged",
                   {entry(0x06, 0x00)}, false, false, revalidatedMessage, 0, true, {entry(0x06, 0x00)}},
        ChangeCase{"00h in byte 0 and 80h in byte 4 stays", {entry(0x00, 0x80)}, false, false,
                   validatedMessage, 0, false, {entry(0x00, 0x80)}},
        ChangeCase{"read fails", {entry(0x06, 0x80)}, true, false, readError, 1, false,
                   {entry(0x06, 0x80)}},
        ChangeCase{"write fails", {entry(0x06, 0x80)}, false, true, updateError, 1, true,
                   {entry(0x06, 0x80)}},
        ChangeCase{"no signature: nothing written", {entry(0x06, 0x80)}, false, false,
                   noSignature, 1, false, {entry(0x06, 0x80)}, true},
        ChangeCase{"no signature and nothing to do", {entry(0x80, 0x06)}, false, false,
                   validatedMessage, 0, false, {entry(0x80, 0x06)}, true}),
    NamedByWhat());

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
        BootDisk disk = memoryDiskWith(original);
        ProgramRun inval = runInProcess(invalidateBootRecord, disk);
        ProgramRun valid = runInProcess(validateBootRecord, disk);
        ASSERT_EQ(inval.status, 0);
        ASSERT_EQ(valid.status, 0);
        ASSERT_EQ(differingOffsets(disk.sector, original), std::vector<int>{})
            << "round " << round;
    }
}

}  // namespace
