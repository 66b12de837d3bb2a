// The parent believes a trace's child only as far as it can check it: a
// report with an end, a number or a partition that cannot be is refused, and
// the screen's bytes reach the user only as code page 437's glyphs.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "verdict/child_report.h"

namespace {

// Hands acceptReport one report after another and checks whether it fills a BootTrace or refuses.
// Each test starts from the report of bootOfPartition2 and has it checked against the disk of
// checkOfTwoPartitions. The first test shows that this report is accepted, so a refusal in
// ForgedReport comes from what its forgedCases entry changed. The two helpers must therefore stay
// in step: system id, start sector and partition number appear in both.
constexpr uint64_t diskSectors = 4096;

// Partition 2 starts where partition 1's 1000 sectors end: 63 + 1000 = 1063. That is the sector
// the accepted report gives.
ReportCheck checkOfTwoPartitions()
{
    return {diskSectors, {{1, false, 0x06, 63, 1000, false}, {2, false, 0x83, 1063, 1000, false}}};
}

// A report as a child that booted partition 2 sends it.
TraceReport bootOfPartition2()
{
    TraceReport report = TraceReport();
    report.end = (uint8_t)TraceEnd::startedPartition;
    report.partition = 2;
    report.partitionSystemId = 0x83;
    report.sector = 1063;
    report.instructions = 1000;
    // Work has to exceed the instruction count: 50000 against 1000 passes, while the case
    // instructionsForNoWork sets both to 1000 and is refused.
    report.work = 50000;
    report.geometry[0] = 4;
    report.geometry[1] = 16;
    report.geometry[2] = 63;
    // Blanks fill the rows because tests copy in text without a terminator; the accepted trace
    // drops them, leaving just "Booting".
    memset(report.screen, ' ', sizeof report.screen);
    return report;
}

TEST(ChildReport, AReportThatHoldsIsWordedByTheParent)
{
    TraceReport report = bootOfPartition2();
    memcpy(report.screen[0], "Booting", 7);
    BootTrace trace;
    ASSERT_TRUE(acceptReport(report, checkOfTwoPartitions(), &trace));
    EXPECT_EQ(trace.outcome, BootOutcome::boots);
    EXPECT_EQ(trace.partition, 2);
    EXPECT_STREQ(trace.how, "the code started partition 2");
    EXPECT_STREQ(trace.screen, "Booting");
}

// Escape sequences, a bell, a carriage return: glyphs on the screen, never
// control characters on the user's terminal.
TEST(ChildReport, ControlCharactersOnTheScreenBecomeGlyphs)
{
    TraceReport report = bootOfPartition2();
    // The zero byte sits inside the text, so the copy below goes by sizeof, less the literal's own
    // terminator, and not by strlen.
    const char forged[] = "\x1b]0;owned\x07\r\x1b[2Kboots partition 1\x00\x08\x7f";
    memcpy(report.screen[0], forged, sizeof forged - 1);
    memcpy(report.screen[1], "\n\t", 2);
    BootTrace trace;
    ASSERT_TRUE(acceptReport(report, checkOfTwoPartitions(), &trace));
    const std::string screen = trace.screen;
    // Glyphs outside ASCII are UTF-8 bytes of 80h or more. The unsigned cast keeps them from
    // turning negative and failing the comparison with 20h.
    for (size_t k = 0; k < screen.size(); ++k) {
        const unsigned char c = (unsigned char)screen[k];
        EXPECT_TRUE(c >= 0x20 || c == '\n') << "byte " << (unsigned)c << " at " << k;
        EXPECT_NE(c, 0x7F) << "at " << k;
    }
    // The first and the last line feed must coincide, so the raw one put in the second row would
    // fail here if it came through unchanged.
    EXPECT_EQ(screen.find('\n'), screen.rfind('\n')) << "one line feed, between the two rows";
    EXPECT_NE(screen.find("←]0;owned•♪←[2Kboots partition 1"), std::string::npos) << screen;
}

struct ForgedCase {
    const char* name;
    std::function<void(TraceReport&)> forge;
};

// Ends other than a started partition also set partition to 0, since naming one there is refused
// by itself (partitionWithoutABoot) and would hide the fault under test. Sectors run from 0 to
// 4095, so diskSectors is the first number past the disk.
const ForgedCase forgedCases[] = {
    {"unknownEnd", [](TraceReport& r) { r.end = 200; }},
    {"partitionTheDiskLacks", [](TraceReport& r) { r.partition = 3; }},
    {"startOfAnotherPartition", [](TraceReport& r) { r.sector = 63; }},
    {"anotherSystemId", [](TraceReport& r) { r.partitionSystemId = 0x07; }},
    {"guidPartitionOfAnMbrDisk", [](TraceReport& r) { r.guidPartition = 1; }},
    {"partitionWithoutABoot", [](TraceReport& r) { r.end = (uint8_t)TraceEnd::halted; }},
    {"flagNeitherZeroNorOne", [](TraceReport& r) { r.geometryDependent = 2; }},
    {"nextStagePastTheDisk", [](TraceReport& r) { r.hasNextStage = 1; r.nextStageSector = diskSectors; }},
    {"writePastTheDisk", [](TraceReport& r) { r.sectorsWritten = 1; r.firstSectorWritten = diskSectors + 7; }},
    {"moreWritesThanKept", [](TraceReport& r) { r.sectorsWritten = TraceDisk::overlayLimit + 1; }},
    {"noHeads", [](TraceReport& r) { r.geometry[1] = 0; }},
    {"sixtyFourSectorsATrack", [](TraceReport& r) { r.geometry[2] = 64; }},
    {"instructionsForNoWork", [](TraceReport& r) { r.work = r.instructions; }},
    {"workPastTheBudget", [](TraceReport& r) { r.work = ~0ull; }},
    {"unknownLimit", [](TraceReport& r) { r.end = (uint8_t)TraceEnd::limitWhileWorking; r.partition = 0;
                                          r.detail.limit = (TraceLimit)9; }},
    {"failureOnlyTheParentKnows", [](TraceReport& r) { r.end = (uint8_t)TraceEnd::emulatorFailed; r.partition = 0;
                                                       r.detail.failure = EmulatorFailure::outOfProcessorTime; }},
    {"idleLongerThanTheTrace", [](TraceReport& r) { r.end = (uint8_t)TraceEnd::idle; r.partition = 0;
                                                    // 1001 idle instructions in a trace of 1000.
                                                    r.detail.instructions = r.instructions + 1; }},
};

class ForgedReport : public testing::TestWithParam<ForgedCase> {};

TEST_P(ForgedReport, IsRefused)
{
    TraceReport report = bootOfPartition2();
    GetParam().forge(report);
    BootTrace trace;
    EXPECT_FALSE(acceptReport(report, checkOfTwoPartitions(), &trace));
}

// The case's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(ChildReport, ForgedReport, testing::ValuesIn(forgedCases),
                         [](const testing::TestParamInfo<ForgedCase>& param) { return param.param.name; });

}  // namespace
