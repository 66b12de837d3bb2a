// The trace's own measures of running code: the work it counts for known
// code, worked out by hand from the cost of each thing (trace/cpu/work_cost.h),
// and the time-stamp counter against known waits and known code, on the
// emulated PC's clock: a billion instructions and time stamps a second, the
// timer's 1,193,182 Hz, 65,536 of them to a tick.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "cpu/work_cost.h"
#include "traced_disk.h"

namespace {

struct WorkCase {
    const char* name;  // the fixture
    uint64_t instructions;
    uint64_t work;
};

const WorkCase workCases[] = {
    // Blocks: 4 instructions and 2 stores, 2 and 2 (PUSHF, CALL), 1 (RET), 1
    // (HLT): 4 x 20 + 8 x 4 + 4 x 220 = 992. The library reports the
    // translations of the three blocks reached from another, of 2, 1 and 1
    // instructions: 3 x 10,000 + 4 x 1,000 = 34,000.
    {"work_cost", 8, 34992},
    // Blocks: 6 instructions and 3 stores (INT), the disk's IRET, 2 and 3
    // (INT), the screen's IRET, HLT: 5 x 20 + 11 x 4 + 6 x 220 = 1,464. BIOS
    // calls: 2,000 + 3 sectors x 2,000, and 2,000 + 1 character x 20 =
    // 10,020. The library reports the translations of the last three blocks,
    // of 2, 1 and 1 instructions: 34,000.
    {"work_cost_bios", 11, 45484},
};

class WorkOf : public testing::TestWithParam<WorkCase> {};

TEST_P(WorkOf, KnownCodeIsWhatItsPartsCost)
{
    const WorkCase& c = GetParam();
    TracedDisk disk(c.name);
    EXPECT_EQ(disk.trace.end, TraceEnd::halted) << disk.trace.how;
    EXPECT_EQ(disk.trace.instructions, c.instructions);
    EXPECT_EQ(disk.trace.work, c.work);
}

INSTANTIATE_TEST_SUITE_P(Trace, WorkOf, testing::ValuesIn(workCases),
                         [](const testing::TestParamInfo<WorkCase>& param) { return param.param.name; });

// The costs the cases above are worked out from.
TEST(WorkOf, ABlockIsItsCallItsInstructionsAndItsStores)
{
    EXPECT_EQ(workOfBlock(4, 2), 476u);
    EXPECT_EQ(workOfBlock(1, 0), 24u);
    EXPECT_EQ(workOfTranslation(2), 12000u);
    EXPECT_EQ(workOfBiosCall({3, 0}), 8000u);
    EXPECT_EQ(workOfBiosCall({0, 1}), 2020u);
}

// The numbers tsc_pace.asm shows, a line each, in hexadecimal.
std::vector<unsigned long> shownNumbers(const char* screen)
{
    std::vector<unsigned long> numbers;
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);)
        numbers.push_back(strtoul(line.c_str(), nullptr, 16));
    return numbers;
}

// What a number the fixture shows must be: within [low, high]. Where the
// trace's clock moves on by a while at a read that comes soon after another
// (a delay timed by the counter), the bounds take either: they pin the pace.
struct PaceCase {
    const char* name;
    size_t line;
    unsigned long low, high;
};

const PaceCase paceCases[] = {
    // A wait of 1 s: a billion time stamps, and the call's microsecond.
    {"overOneSecondsWait", 0, 1000000000, 1000020000},
    // 18 ticks: 18 x 65,536 / 1,193,182 s = 988,657,221 ns, from one tick's
    // interrupt to another's, each tick's start at the first microsecond the
    // timer reaches it.
    {"overEighteenTicks", 1, 988646000, 988670000},
    // 1,000 rounds of LOOP: 1,000 instructions and the few around them.
    {"overAThousandInstructions", 2, 1000, 1064},
    // RDTSCP names processor 0.
    {"processorNumber", 3, 0, 0},
    // RDTSCP after RDTSC: later.
    {"readAfterARead", 4, 1, 20000},
    // Past 5 s the counter is past 2^32 (4.29 s) and below 2^33: EDX is 1.
    {"highHalfAfterFiveSeconds", 5, 1, 1},
    // Of 64 reads, some after a BIOS call or a port read, none came before
    // the one before it.
    {"readsThatWentBack", 6, 0, 0},
};

class TimeStampPace : public testing::TestWithParam<PaceCase> {};

TEST_P(TimeStampPace, IsTheClocks)
{
    const PaceCase& c = GetParam();
    TracedDisk disk("tsc_pace");
    ASSERT_EQ(disk.trace.end, TraceEnd::gaveUpToFirmware) << disk.trace.how;
    const std::vector<unsigned long> numbers = shownNumbers(disk.trace.screen);
    ASSERT_EQ(numbers.size(), 7u) << disk.trace.screen;
    EXPECT_GE(numbers[c.line], c.low) << disk.trace.screen;
    EXPECT_LE(numbers[c.line], c.high) << disk.trace.screen;
}

INSTANTIATE_TEST_SUITE_P(Trace, TimeStampPace, testing::ValuesIn(paceCases),
                         [](const testing::TestParamInfo<PaceCase>& param) { return param.param.name; });

// The counter's answers are a function of the code alone: the same in every
// trace, work and all.
TEST(TimeStampPace, IsTheSameOnEveryRun)
{
    TracedDisk first("tsc_pace"), second("tsc_pace");
    EXPECT_STREQ(first.trace.screen, second.trace.screen);
    EXPECT_EQ(first.trace.instructions, second.trace.instructions);
    EXPECT_EQ(first.trace.work, second.trace.work);
}

// The jump that starts code above 64 KiB again (restart.inc) is the trace's,
// not the code's: the code counts as many instructions as the same code with
// a NOP in place of its read, which needs no restart.
TEST(Restart, CountsOnlyTheCodesOwnInstructions)
{
    TracedDisk restarted("restart_flat"), straight("restart_none");
    EXPECT_STREQ(restarted.trace.screen, straight.trace.screen);
    EXPECT_EQ(restarted.trace.instructions, straight.trace.instructions);
}

}  // namespace
