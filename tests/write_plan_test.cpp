// The Linux writers' one decision before a write, over every combination of
// what the command line asked, what the new sector's boot code does, whether
// it differs from the sector read and whether the disk took writing.
#include <gtest/gtest.h>

#include "case_names.h"
#include "write_plan.h"

namespace {

// Runs planWrite over a table of requests, new sectors and disk states, and checks the permit and
// the reason it returns. The table fixes which objection wins when there are two: in a real run
// --strict speaks before the read only disk, in a dry run the disk is named first. A sector that
// has not changed makes the disk's state irrelevant, but not what --strict asks.
struct PlanCase {
    const char* what;
    WriteRequest request;
    // What the new boot code does, then whether the sector differs from the one read:
    // {BootOutcome::boots, false} is an unchanged sector that starts a partition.
    NewSector newSector;
    bool writable;
    WritePermit permit;
    HoldReason reason;
};

// googletest finds this through the argument's namespace, so it must stay in the same one as
// PlanCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.what; }

class WritePlans : public testing::TestWithParam<PlanCase> {};

TEST_P(WritePlans, DecideTheWriteAndTheStatus)
{
    const PlanCase& c = GetParam();
    // The disk's state is passed as a plain bool, so every case runs without a disk.
    WritePlan plan = planWrite(c.request, c.newSector, c.writable);
    EXPECT_EQ(plan.permit, c.permit);
    // The permit alone does not tell the cases apart: withheldFailing comes with three different
    // reasons.
    EXPECT_EQ(plan.reason, c.reason);
}

// The first flag is the dry run and the second is strict. Both are bool, so swapping them would
// still compile.
const WriteRequest plain = {false, false};
const WriteRequest strict = {false, true};
const WriteRequest dryRun = {true, false};
const WriteRequest strictDryRun = {true, true};

// Cases that differ in one value show the rules. Undecided code is written on a plain request but
// withheld under strict as cannotTell. A changed sector for a read only disk is failed in a plain
// run and withheldFailing in a dry run, both with notWritable.
INSTANTIATE_TEST_SUITE_P(
    Plans, WritePlans,
    testing::Values(
        PlanCase{"writes whatever the code starts", plain, {BootOutcome::boots, true}, true,
                 WritePermit::write, HoldReason::none},
        PlanCase{"writes when the trace cannot tell", plain, {BootOutcome::undecided, true}, true,
                 WritePermit::write, HoldReason::none},
        PlanCase{"a read only disk fails the write", plain, {BootOutcome::stops, true}, false,
                 WritePermit::failed, HoldReason::notWritable},
        PlanCase{"strict writes when nothing starts", strict, {BootOutcome::stops, true}, true,
                 WritePermit::write, HoldReason::none},
        PlanCase{"strict withholds when a partition starts", strict, {BootOutcome::boots, true}, true,
                 WritePermit::withheldFailing, HoldReason::wouldStillStart},
        PlanCase{"strict withholds when the trace cannot tell", strict, {BootOutcome::undecided, true},
                 true, WritePermit::withheldFailing, HoldReason::cannotTell},
        PlanCase{"strict refuses before the disk's own refusal", strict, {BootOutcome::boots, true},
                 false, WritePermit::withheldFailing, HoldReason::wouldStillStart},
        PlanCase{"a dry run withholds as a success", dryRun, {BootOutcome::boots, true}, true,
                 WritePermit::withheld, HoldReason::none},
        PlanCase{"a dry run on a read only disk ends as a failure", dryRun, {BootOutcome::stops, true},
                 false, WritePermit::withheldFailing, HoldReason::notWritable},
        PlanCase{"a strict dry run that would write", strictDryRun, {BootOutcome::stops, true}, true,
                 WritePermit::withheld, HoldReason::none},
        PlanCase{"a strict dry run that would refuse", strictDryRun, {BootOutcome::boots, true}, true,
                 WritePermit::withheldFailing, HoldReason::wouldStillStart},
        PlanCase{"a strict dry run on a read only disk names the disk", strictDryRun,
                 {BootOutcome::boots, true}, false, WritePermit::withheldFailing,
                 HoldReason::notWritable},
        // A sector equal to the one read: nothing to write, so any disk will do,
        // and --strict still asks that its boot code start nothing.
        PlanCase{"an unchanged sector succeeds on a read only disk", plain,
                 {BootOutcome::boots, false}, false, WritePermit::write, HoldReason::none},
        PlanCase{"strict fails an unchanged sector that still starts a partition", strict,
                 {BootOutcome::boots, false}, true, WritePermit::withheldFailing,
                 HoldReason::wouldStillStart},
        PlanCase{"strict fails an unchanged sector the trace cannot tell", strict,
                 {BootOutcome::undecided, false}, false, WritePermit::withheldFailing,
                 HoldReason::cannotTell},
        PlanCase{"strict passes an unchanged sector that starts nothing", strict,
                 {BootOutcome::stops, false}, false, WritePermit::write, HoldReason::none},
        PlanCase{"a dry run of an unchanged sector on a read only disk succeeds", dryRun,
                 {BootOutcome::boots, false}, false, WritePermit::withheld, HoldReason::none},
        PlanCase{"a strict dry run of an unchanged sector that still starts one",
                 strictDryRun, {BootOutcome::boots, false}, false,
                 WritePermit::withheldFailing, HoldReason::wouldStillStart}),
    NamedByWhat());

}  // namespace
