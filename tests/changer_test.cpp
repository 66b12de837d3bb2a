// mbrinval's and mbrvalid's own code over hand-made sectors: the message, the
// exit status, whether the sector was written and the exact sector afterwards.
#include <gtest/gtest.h>
#include <string.h>

#include "case_names.h"
#include "messages.h"
#include "programs.h"
#include "sector.h"

namespace {

// An entry with the given bytes 0 and 4 and busy values everywhere else.
EntryBytes entry(uint8_t byte0, uint8_t byte4)
{
    // The filler bytes are nonzero and differ from each other, so a change that swaps or
    // overwrites the wrong byte of an entry shows up as a differing offset in runCase.
    return EntryBytes{byte0, 0x11, 0xC2, 0x33, byte4, 0xF4, 0x55, 0x86, 0x89ABCDEF, 0x01234567};
}

using Table = std::vector<EntryBytes>;

// Each case names its fields, so that a row reads as what it claims.
struct ChangeCase {
    // The rows below name their fields with designated initialisers, which C++ requires in the
    // order of declaration. A field moved here must be moved in the rows as well; fields with a
    // default may be left out of a row.
    const char* what;
    Table before;
    // A failed read is still expected to count as one read, and to end the run before a write.
    bool failRead = false;
    bool failWrite = false;
    const char* message;
    int status;
    // True when a write is attempted, not when it succeeds: the "write fails" rows set it, because
    // the disk counts the call although the sector stays as it was.
    bool written;
    Table after;                    // the sector on disk afterwards
    bool withoutSignature = false;  // bytes 510 and 511 are not 55h AAh
    bool fatBootCode = false;       // bytes 0 to 35 are a FAT boot sector's
    // Used only when fatBootCode is set; otherwise sectorOf leaves byte 0 alone.
    uint8_t jump = 0xEB;            // its byte 0: a short jump, or E9h, a near one
};

// GoogleTest finds this overload by the type of its argument and uses it in failure messages;
// without it the case would be shown as a dump of its raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.what; }

// Builds both the sector a run starts from and the one it must leave. The signature and boot code
// flags apply to both alike, so a run that touches anything outside the table fails the
// comparison.
BootRecord sectorOf(const ChangeCase& c, const Table& table)
{
    BootRecord sector = sectorWith(table);
    // One wrong byte is enough to break the signature; byte 511 is left as sectorWith made it.
    if (c.withoutSignature)
        sector.signature[0] = 0x00;
    if (c.fatBootCode) {
        // The array covers bytes 0 to 21 only; the rest of the boot code stays as sectorWith made
        // it.
        const uint8_t start[] = {0xEB, 0x3C, 0x90, 'm', 'k', 'f', 's', '.', 'f', 'a', 't',
                                 0x00, 0x02, 0x08, 0x20, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0xF8};
        memcpy(sector.bootCode, start, sizeof start);
        // Has to follow the copy, which would otherwise put EBh back and turn the near jump case
        // into a second short jump case.
        sector.bootCode[0] = c.jump;
    }
    return sector;
}

// Runs one program's work against a disk in memory and checks everything it can leave behind:
// message, exit status, the calls made to the disk and all bytes of the sector. Both programs
// share it, so a row means the same in either suite.
void runCase(ProgramWork work, const ChangeCase& c)
{
    BootDisk disk = memoryDiskWith(sectorOf(c, c.before));
    disk.failRead = c.failRead;
    disk.failWrite = c.failWrite;

    ProgramRun run = runInProcess(work, disk);

    EXPECT_EQ(run.output, c.message);
    EXPECT_EQ(run.status, c.status);
    // Exactly one read in every case, failing ones included: a program may neither retry nor read
    // back what it wrote.
    EXPECT_EQ(disk.reads, 1);
    EXPECT_EQ(disk.writes, c.written ? 1 : 0);
    EXPECT_EQ(disk.otherCalls, 0);
    BootRecord expected = sectorOf(c, c.after);
    // Comparing a list of offsets with an empty list makes a failure print which bytes differ,
    // instead of only that the sectors do.
    EXPECT_EQ(differingOffsets(disk.sector, expected), std::vector<int>{});
}

// Each program has a fixture of its own because the cases are attached by fixture name; with a
// shared one, every row would run against both programs.
class InvalidatorTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(InvalidatorTest, Run) { runCase(invalidateBootRecord, GetParam()); }

// Invalidating swaps bytes 0 and 4 of an active entry: 80h/06h becomes 06h/80h. Ids 00h and 80h
// are refused, since 80h/00h would turn into 00h/80h, which counts as not bootable, and 80h/80h
// would not change at all. One refusal stops the whole table, so entries that could be swapped
// keep their bytes too. The rows also fix the order of the checks: nothing to do ends with status
// 0 even without a signature or with FAT boot code, and a refused id is reported before a missing
// signature.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidatorTest,
    testing::Values(
        ChangeCase{.what = "one active entry", .before = {entry(0x80, 0x06)},
                   .message = invalidatedMessage, .status = 0, .written = true,
                   .after = {entry(0x06, 0x80)}},
        ChangeCase{.what = "several active entries",
                   .before = {entry(0x80, 0x06), entry(0x00, 0x05), entry(0x80, 0x07), entry(0x80, 0xFF)},
                   .message = invalidatedMessage, .status = 0, .written = true,
                   .after = {entry(0x06, 0x80), entry(0x00, 0x05), entry(0x07, 0x80), entry(0xFF, 0x80)}},
        ChangeCase{.what = "already invalidated: written again unchanged",
                   .before = {entry(0x06, 0x80), entry(0x01, 0x80)}, .message = invalidatedMessage,
                   .status = 0, .written = true, .after = {entry(0x06, 0x80), entry(0x01, 0x80)}},
        ChangeCase{.what = "invalidated layout with 00h in byte 4 is not bootable",
                   .before = {entry(0x06, 0x00), entry(0x00, 0x05)}, .message = noneBootableMessage,
                   .status = 0, .written = false, .after = {entry(0x06, 0x00), entry(0x00, 0x05)}},
        ChangeCase{.what = "00h in byte 0 and 80h in byte 4 is not bootable",
                   .before = {entry(0x00, 0x80)}, .message = noneBootableMessage, .status = 0,
                   .written = false, .after = {entry(0x00, 0x80)}},
        ChangeCase{.what = "empty table", .before = {}, .message = noneBootableMessage, .status = 0,
                   .written = false, .after = {}},
        ChangeCase{.what = "refuses a bootable entry of system id 00h",
                   .before = {entry(0x80, 0x00)},
                   .message = "Partition 1 cannot be invalidated - system id 00h\n", .status = 1,
                   .written = false, .after = {entry(0x80, 0x00)}},
        ChangeCase{.what = "refuses 80h even with another entry it could invalidate",
                   .before = {entry(0x80, 0x06), entry(0x00, 0x05), entry(0x80, 0x80)},
                   .message = "Partition 3 cannot be invalidated - system id 80h\n", .status = 1,
                   .written = false,
                   .after = {entry(0x80, 0x06), entry(0x00, 0x05), entry(0x80, 0x80)}},
        ChangeCase{.what = "names the first entry it refuses",
                   .before = {entry(0x06, 0x80), entry(0x80, 0x80), entry(0x80, 0x00)},
                   .message = "Partition 2 cannot be invalidated - system id 80h\n", .status = 1,
                   .written = false,
                   .after = {entry(0x06, 0x80), entry(0x80, 0x80), entry(0x80, 0x00)}},
        ChangeCase{.what = "refuses the fourth entry",
                   .before = {entry(0x80, 0x06), entry(0x00, 0x05), entry(0x00, 0x07), entry(0x80, 0x00)},
                   .message = "Partition 4 cannot be invalidated - system id 00h\n", .status = 1,
                   .written = false,
                   .after = {entry(0x80, 0x06), entry(0x00, 0x05), entry(0x00, 0x07), entry(0x80, 0x00)}},
        ChangeCase{.what = "a FAT boot sector is no table", .before = {entry(0x80, 0x06)},
                   .message = notPartitionTableMessage, .status = 1, .written = false,
                   .after = {entry(0x80, 0x06)}, .fatBootCode = true},
        ChangeCase{.what = "a FAT boot sector behind a near jump E9h is no table",
                   .before = {entry(0x80, 0x06)}, .message = notPartitionTableMessage, .status = 1,
                   .written = false, .after = {entry(0x80, 0x06)}, .fatBootCode = true,
                   .jump = 0xE9},
        ChangeCase{.what = "a FAT boot sector with nothing to do", .before = {entry(0x00, 0x06)},
                   .message = noneBootableMessage, .status = 0, .written = false,
                   .after = {entry(0x00, 0x06)}, .fatBootCode = true},
        ChangeCase{.what = "read fails", .before = {entry(0x80, 0x06)}, .failRead = true,
                   .message = readError, .status = 1, .written = false,
                   .after = {entry(0x80, 0x06)}},
        ChangeCase{.what = "write fails", .before = {entry(0x80, 0x06)}, .failWrite = true,
                   .message = updateError, .status = 1, .written = true,
                   .after = {entry(0x80, 0x06)}},
        ChangeCase{.what = "no signature: nothing written", .before = {entry(0x80, 0x06)},
                   .message = noSignature, .status = 1, .written = false,
                   .after = {entry(0x80, 0x06)}, .withoutSignature = true},
        ChangeCase{.what = "no signature and nothing to do", .before = {entry(0x00, 0x06)},
                   .message = noneBootableMessage, .status = 0, .written = false,
                   .after = {entry(0x00, 0x06)}, .withoutSignature = true},
        ChangeCase{.what = "no signature: the refusal comes first", .before = {entry(0x80, 0x00)},
                   .message = "Partition 1 cannot be invalidated - system id 00h\n", .status = 1,
                   .written = false, .after = {entry(0x80, 0x00)}, .withoutSignature = true}),
    NamedByWhat());

class ValidatorTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(ValidatorTest, Run) { runCase(validateBootRecord, GetParam()); }

// Validating undoes the swap: 06h/80h becomes 80h/06h, and 81h/80h becomes 80h/81h, while entries
// already normal stay. An entry of 06h/00h has nothing to swap back, yet its byte 0 is neither 00h
// nor 80h, so it still causes a write and the revalidated message; the invalidator treats the same
// entry as not bootable. As there, a table with nothing to do succeeds before the signature is
// looked at.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidatorTest,
    testing::Values(
        ChangeCase{.what = "invalidated entries come back",
                   .before = {entry(0x06, 0x80), entry(0x00, 0x05), entry(0x07, 0x80), entry(0x81, 0x80)},
                   .message = revalidatedMessage, .status = 0, .written = true,
                   .after = {entry(0x80, 0x06), entry(0x00, 0x05), entry(0x80, 0x07), entry(0x80, 0x81)}},
        ChangeCase{.what = "mixed layouts", .before = {entry(0x80, 0x07), entry(0x06, 0x80)},
                   .message = revalidatedMessage, .status = 0, .written = true,
                   .after = {entry(0x80, 0x07), entry(0x80, 0x06)}},
        ChangeCase{.what = "all normal: nothing written",
                   .before = {entry(0x80, 0x06), entry(0x00, 0x05)}, .message = validatedMessage,
                   .status = 0, .written = false, .after = {entry(0x80, 0x06), entry(0x00, 0x05)}},
        ChangeCase{.what = "no bootable entry at all", .before = {entry(0x00, 0x06)},
                   .message = validatedMessage, .status = 0, .written = false,
                   .after = {entry(0x00, 0x06)}},
        ChangeCase{.what = "empty table", .before = {}, .message = validatedMessage, .status = 0,
                   .written = false, .after = {}},
        ChangeCase{.what = "invalidated layout with 00h in byte 4: written unchanged",
                   .before = {entry(0x06, 0x00)}, .message = revalidatedMessage, .status = 0,
                   .written = true, .after = {entry(0x06, 0x00)}},
        ChangeCase{.what = "00h in byte 0 and 80h in byte 4 stays", .before = {entry(0x00, 0x80)},
                   .message = validatedMessage, .status = 0, .written = false,
                   .after = {entry(0x00, 0x80)}},
        ChangeCase{.what = "a FAT boot sector is no table", .before = {entry(0x06, 0x80)},
                   .message = notPartitionTableMessage, .status = 1, .written = false,
                   .after = {entry(0x06, 0x80)}, .fatBootCode = true},
        ChangeCase{.what = "read fails", .before = {entry(0x06, 0x80)}, .failRead = true,
                   .message = readError, .status = 1, .written = false,
                   .after = {entry(0x06, 0x80)}},
        ChangeCase{.what = "write fails", .before = {entry(0x06, 0x80)}, .failWrite = true,
                   .message = updateError, .status = 1, .written = true,
                   .after = {entry(0x06, 0x80)}},
        ChangeCase{.what = "no signature: nothing written", .before = {entry(0x06, 0x80)},
                   .message = noSignature, .status = 1, .written = false,
                   .after = {entry(0x06, 0x80)}, .withoutSignature = true},
        ChangeCase{.what = "no signature and nothing to do", .before = {entry(0x80, 0x06)},
                   .message = validatedMessage, .status = 0, .written = false,
                   .after = {entry(0x80, 0x06)}, .withoutSignature = true}),
    NamedByWhat());

// The platform layer's steps come only when a write is needed, after the
// shared checks; a withheld write prints nothing and writes nothing, a failed
// step is an update error.
TEST(ChangeFlow, ThePlatformStepsSurroundOnlyANeededWrite)
{
    struct StepCase {
        // The rows fill these by position, so the order of the three flags matters: swapping two
        // of them would compile and test something else.
        bool withhold, failPrepare, withheldFailing;
        const char* message;
        // The expected number of calls; completes equals writes in each row, since the closing
        // step belongs to a write that took place.
        int writes, completes;
        ChangeOutcome outcome;
        // Kept apart from the outcome because that alone does not decide it: a withheld write ends
        // with 0 in one row and with 1 in the other.
        int status;  // the run's one exit status
    };
    for (StepCase c :
         {StepCase{false, false, false, invalidatedMessage, 1, 1, ChangeOutcome::written, 0},
          StepCase{true, false, false, "", 0, 0, ChangeOutcome::withheld, 0},
          StepCase{true, false, true, "", 0, 0, ChangeOutcome::withheld, 1},
          StepCase{false, true, false, updateError, 0, 0, ChangeOutcome::writeFailed, 1}}) {
        // A new disk and new counters for each row, so that the counts checked below belong to a
        // single run.
        BootDisk disk = memoryDiskWith(sectorWith({entry(0x80, 0x06)}));
        CountedSteps steps;
        steps.withhold = c.withhold;
        steps.withheldFailing = c.withheldFailing;
        steps.failPrepare = c.failPrepare;
        // Declared outside the lambda because runInProcess hands back only the output and the
        // status; the lambda stores the full result here so that the outcome can be checked too.
        ChangeResult result;
        ProgramRun run = runInProcess(
            [&](BootDisk& d) {
                return (result = runChange(d, invalidator, countedOperations(steps))).status;
            },
            disk);
        EXPECT_EQ(run.output, c.message);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(run.status, c.status);
        // Preparing runs once in every row, also where it fails or the write is withheld; what
        // differs is whether anything follows it.
        EXPECT_EQ(steps.prepares, 1);
        EXPECT_EQ(disk.writes, c.writes);
        EXPECT_EQ(steps.completes, c.completes);
    }
    struct NoStepCase {
        const char* what;
        BootRecord sector;
    };
    // The entry 80h/06h could be invalidated, so only the broken signature keeps this sector from
    // reaching the prepare step.
    BootRecord withoutSignature = sectorWith({entry(0x80, 0x06)});
    withoutSignature.signature[0] = 0x00;
    // Three ways to end in the shared checks. The platform steps must not run for any of them, as
    // there is no write to prepare for.
    for (const NoStepCase& c : {NoStepCase{"a refusal", sectorWith({entry(0x80, 0x00)})},
                                NoStepCase{"nothing to do", sectorWith({entry(0x00, 0x06)})},
                                NoStepCase{"no signature", withoutSignature}}) {
        BootDisk disk = memoryDiskWith(c.sector);
        CountedSteps steps;
        ProgramRun run = runInProcess(
            [&](BootDisk& d) { return runChange(d, invalidator, countedOperations(steps)).status; },
            disk);
        EXPECT_EQ(steps.prepares, 0) << c.what << " reaches no step";
        EXPECT_EQ(disk.writes, 0) << c.what;
    }
}

// Any table whose entries are all in the normal layout, and whose bootable
// entries have system ids the swap can carry, comes back exactly.
TEST(RoundTrip, ValidatingAnInvalidatedTableGivesBackTheSector)
{
    // A fixed seed gives the same tables on every run, so the round number in a failure is enough
    // to reproduce it.
    uint32_t state = 12345;
    auto next = [&state]() {
        // The arithmetic is unsigned and wraps modulo 2^32, which is well defined; a signed state
        // could overflow, which is not.
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of such a generator repeat after very short
        // periods.
        return (uint8_t)(state >> 16);
    };
    for (int round = 0; round < 2000; ++round) {
        Table table;
        for (int k = 0; k < 4; ++k) {
            EntryBytes e{};
            // Filling the entry through a byte pointer varies every field, including the two
            // 32-bit ones, so the round trip also shows that they are preserved.
            uint8_t* bytes = reinterpret_cast<uint8_t*>(&e);
            for (size_t i = 0; i < sizeof e; ++i)
                bytes[i] = next();
            // Only 00h and 80h are normal in byte 0. A random 06h with 80h in byte 4 would already
            // be invalidated and come back as 80h/06h, which is not the original.
            e.byte0 = (next() & 1) ? 0x80 : 0x00;
            // Only active entries need this: the invalidator would refuse 80h/00h or 80h/80h and
            // return 1. An inactive entry may keep either id, as 00h/80h is left alone by both
            // programs.
            if (e.byte0 == 0x80 && (e.byte4 == 0x00 || e.byte4 == 0x80))
                e.byte4 = 0x06;
            table.push_back(e);
        }
        BootRecord original = sectorWith(table, next());
        BootDisk disk = memoryDiskWith(original);
        // Both runs work on the same disk, so the second starts from what the first wrote. A table
        // without active entries passes too: each program finds nothing to do and returns 0.
        ProgramRun inval = runInProcess(invalidateBootRecord, disk);
        ProgramRun valid = runInProcess(validateBootRecord, disk);
        ASSERT_EQ(inval.status, 0);
        ASSERT_EQ(valid.status, 0);
        // An ASSERT, like the two above, ends the test at the first bad round instead of repeating
        // the failure up to 2000 times.
        ASSERT_EQ(differingOffsets(disk.sector, original), std::vector<int>{})
            << "round " << round;
    }
}

}  // namespace
