// The emulated BIOS, call family by call family: small boot sectors made with
// nasm run through traceBootCode on a disk image, and what they show on the
// screen and how the trace ends are checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <set>
#include <string>

#include "boot_trace.h"
#include "process.h"
#include "sector.h"

namespace {

const std::string codeDir = TRACE_CODE_DIR;

enum : uint32_t {
    firstStart = 63,
    secondStart = 1063,
    nextStageSector = 5,
    stageOverBootSector = 6,
    diskSectors = 4096,
    bootAddressOfTests = 0x7C00,
};

// A boot sector: the code, then partition 1 (06h, sector 63) and partition 2
// (83h, sector 1063), both on 16 heads of 63 sectors, and the signature.
BootRecord bootSectorWith(const std::string& code)
{
    BootRecord sector = sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 15, firstStart, 1000},
                                    {0x00, 14, 63, 16, 0x83, 15, 63, 32, secondStart, 1000}});
    EXPECT_LE(code.size(), sizeof sector.bootCode + 52);
    memcpy(&sector, code.data(), code.size() < 446 ? code.size() : 446);
    return sector;
}

std::string markedSector(const char* marker)
{
    std::string bytes(512, '\0');
    memcpy(&bytes[0], marker, strlen(marker));
    bytes[510] = '\x55';
    bytes[511] = '\xAA';
    return bytes;
}

// Lays out the disk the test codes expect and traces it.
struct TracedDisk {
    TempDir dir;
    std::string path = dir.path("disk.img");
    std::string before;  // the image as written
    BootTrace trace;

    explicit TracedDisk(const std::string& codeName)
    {
        BootRecord sector = bootSectorWith(readFile(codeDir + "/" + codeName + ".bin"));
        std::string image(diskSectors * 512ull, '\0');
        memcpy(&image[0], &sector, 512);
        image.replace(512, 512, markedSector("D1"));
        image.replace(nextStageSector * 512ull, 512,
                      readFile(codeDir + "/next_stage_code.bin").append(512, '\0').substr(0, 512));
        image.replace(stageOverBootSector * 512ull, 512,
                      readFile(codeDir + "/stage_over_boot_code.bin").append(512, '\0').substr(0, 512));
        image.replace(firstStart * 512ull, 512, markedSector("P1"));
        image.replace(secondStart * 512ull, 512, markedSector("P2"));
        writeFile(path, image);
        before = image;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        trace = traceBootCode(fd, reinterpret_cast<const uint8_t*>(&sector));
        close(fd);
    }
};

struct TraceCase {
    const char* name;  // the code's file, and the test's name
    BootOutcome outcome;
    TraceEnd end;
    const char* screen;  // the whole screen text
};

const TraceCase traceCases[] = {
    // AX after the read: status 00h, one sector; carry clear; "P1"; then error 01h with carry.
    {"disk_chs", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "0001 0000 3150 0100FFFF"},
    {"disk_lba", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "AA55 3250 FFFF"},
    // 4 cylinders (last 03h); 63 sectors; head 15, one disk; 4096 sectors.
    {"disk_parameters", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "033F 0F01 0300 1000 1000 0200"},
    {"screen_text", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "Hello\nworlD\n\n     XXX\nYY0400"},
    {"key_wait", BootOutcome::stops, TraceEnd::waitsForKey, "Press a key"},
    {"key_poll", BootOutcome::stops, TraceEnd::waitsForKey, ""},
    {"menu_timeout", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "timed out"},
    {"timer", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "600D"},
    // 639 KiB; 63 MiB above 1 MiB; 48 MiB above 16 MiB; 4 ranges; A20 on twice.
    {"memory_a20", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "027F FC00 0300 0004 0001 0002"},
    {"give_up", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "No system"},
    {"halt", BootOutcome::stops, TraceEnd::halted, "Stopped"},
    {"halt_far", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "ok"},
    {"timer_hook", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "five ticks"},
    // POPCNT 8; MOVBE 3412, then 1234 stored; RDRAND, RDSEED carry; ADCX 4; INT1 ran.
    {"cpu_instructions", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "0008 3412 1234 00010001 0004 0001"},
    {"unserved", BootOutcome::undecided, TraceEnd::unservedCall, ""},
    {"no_service", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "4C01"},
    {"disk_write", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "C031"},
    {"boot_partition", BootOutcome::boots, TraceEnd::startedPartition, ""},
    // A delay is not a hang.
    {"busy_delay", BootOutcome::boots, TraceEnd::startedPartition, ""},
    {"next_stage", BootOutcome::stops, TraceEnd::halted, "stage two"},
    {"idle", BootOutcome::stops, TraceEnd::loop, ""},
    {"busy", BootOutcome::stops, TraceEnd::idle, ""},
    // Too slow to emulate for the idle limit: the processor time limit ends it.
    {"self_modifying", BootOutcome::stops, TraceEnd::idle, ""},
    {"stage_over_boot", BootOutcome::stops, TraceEnd::halted, "stage over boot"},
};

class BiosCall : public testing::TestWithParam<TraceCase> {};

TEST_P(BiosCall, ShowsAndEndsAsExpected)
{
    const TraceCase& c = GetParam();
    TracedDisk disk(c.name);
    EXPECT_EQ(disk.trace.outcome, c.outcome) << disk.trace.how;
    EXPECT_EQ(disk.trace.end, c.end) << disk.trace.how;
    EXPECT_EQ(std::string(disk.trace.screen), c.screen);
    EXPECT_GT(disk.trace.instructions, 0u);
    EXPECT_EQ(readFile(disk.path), disk.before) << "the trace never writes the disk";
}

INSTANTIATE_TEST_SUITE_P(Trace, BiosCall, testing::ValuesIn(traceCases),
                         [](const testing::TestParamInfo<TraceCase>& param) { return param.param.name; });

// A disk of zeros: the code adds AL to memory at DS:BX+SI over and over and
// runs on past the boot sector into memory that nothing filled.
TEST(Trace, ASectorOfZerosRunsOnAndStops)
{
    const uint8_t zeros[512] = {};
    TempDir dir;
    const std::string path = dir.path("disk.img");
    writeFile(path, std::string(diskSectors * 512ull, '\0'));
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const BootTrace trace = traceBootCode(fd, zeros);
    close(fd);
    EXPECT_EQ(trace.outcome, BootOutcome::stops) << trace.how;
    EXPECT_EQ(trace.end, TraceEnd::ranIntoEmptyMemory) << trace.how;
    EXPECT_GE(trace.detail.address, bootAddressOfTests + 512u) << trace.how;
    EXPECT_LT(trace.detail.address, 0x9000u) << "the first page that nothing filled";
    EXPECT_STREQ(trace.screen, "");
    EXPECT_FALSE(trace.hasNextStage);
}

TEST(Trace, ABootNamesThePartitionItsEntryAndSector)
{
    TracedDisk disk("boot_partition");
    EXPECT_EQ(disk.trace.partition, 2);
    EXPECT_EQ(disk.trace.partitionSystemId, 0x83u);
    EXPECT_EQ(disk.trace.sector, secondStart);
    EXPECT_FALSE(disk.trace.hasNextStage);
    char text[300];
    describeBootTrace(disk.trace, text, sizeof text);
    EXPECT_STREQ(text, "boots partition 2 (system id 83h, sector 1063)");
}

TEST(Trace, ANextStageIsFollowedAndNamed)
{
    TracedDisk disk("next_stage");
    EXPECT_TRUE(disk.trace.hasNextStage);
    EXPECT_EQ(disk.trace.nextStageSector, nextStageSector);
    EXPECT_EQ(disk.trace.partition, 0);
}

TEST(Trace, ANextStageReadOverTheBootSectorRunsAsRead)
{
    TracedDisk disk("stage_over_boot");
    EXPECT_TRUE(disk.trace.hasNextStage);
    EXPECT_EQ(disk.trace.nextStageSector, stageOverBootSector);
}

TEST(Trace, AWriteIsKeptInMemoryAndReported)
{
    TracedDisk disk("disk_write");
    EXPECT_EQ(disk.trace.sectorsWritten, 1u);
    EXPECT_EQ(disk.trace.firstSectorWritten, 1u);
}

TEST(Trace, GivingUpSaysTheFirmwareMovesOn)
{
    TracedDisk disk("give_up");
    EXPECT_TRUE(disk.trace.firmwareTriesNext);
    char text[300];
    describeBootTrace(disk.trace, text, sizeof text);
    EXPECT_STREQ(text, "stops: \"No system\" - the firmware then tries its next boot device");
}

// Code that keeps working (reading the disk, writing to the screen) is not
// idle, but it never ends: the instruction limit decides it, not the time.
struct LimitCase {
    const char* name;
    const char* screen;  // the screen's first line at the end
};

const LimitCase limitCases[] = {
    {"works_on_screen", "................................................................................"},
    {"works_on_disk", "reading"},
};

class WorkingCode : public testing::TestWithParam<LimitCase> {};

TEST_P(WorkingCode, ReachesTheInstructionLimitUndecided)
{
    const LimitCase& c = GetParam();
    TracedDisk disk(c.name);
    EXPECT_EQ(disk.trace.outcome, BootOutcome::undecided) << disk.trace.how;
    EXPECT_EQ(disk.trace.end, TraceEnd::limitWhileWorking) << disk.trace.how;
    EXPECT_EQ(disk.trace.detail.limit, TraceLimit::instructions) << disk.trace.how;
    EXPECT_EQ(std::string(disk.trace.screen).substr(0, strlen(c.screen)), c.screen);
    EXPECT_EQ(readFile(disk.path), disk.before) << "the trace never writes the disk";
}

INSTANTIATE_TEST_SUITE_P(Trace, WorkingCode, testing::ValuesIn(limitCases),
                         [](const testing::TestParamInfo<LimitCase>& param) { return param.param.name; });

// Each end has its own words, and every failure of the emulator reads as one.
TEST(TraceEnds, EachIsWordedApart)
{
    std::set<std::string> words;
    for (int k = 0; k < traceEndCount; ++k) {
        BootTrace trace = BootTrace();
        settleTrace(trace, (TraceEnd)k, TraceEndDetail());
        EXPECT_EQ(trace.outcome, outcomeOf((TraceEnd)k));
        EXPECT_NE(trace.how[0], '\0') << k;
        EXPECT_TRUE(words.insert(trace.how).second) << "worded like another end: " << trace.how;
        const bool failed = strncmp(trace.how, "the emulator failed: ", 21) == 0;
        EXPECT_EQ(failed, (TraceEnd)k == TraceEnd::emulatorFailed) << trace.how;
    }
}

// An end the child could not have recorded, as from a result cut short or
// garbled, is the emulator's failure, never a stop.
TEST(TraceEnds, AnUnknownEndIsAFailure)
{
    BootTrace trace = BootTrace();
    settleTrace(trace, (TraceEnd)200, TraceEndDetail());
    EXPECT_EQ(trace.end, TraceEnd::emulatorFailed);
    EXPECT_EQ(trace.outcome, BootOutcome::undecided);
}

TEST(Trace, AnUnservedCallIsNamed)
{
    TracedDisk disk("unserved");
    char text[300];
    describeBootTrace(disk.trace, text, sizeof text);
    EXPECT_STREQ(text, "undecided: an unserved BIOS call: int 13h AX=5000h");
}

TEST(Trace, ABadDescriptorFailsReadsButNotTheTrace)
{
    BootRecord sector = bootSectorWith(readFile(codeDir + "/disk_lba.bin"));
    BootTrace trace = traceBootCode(-1, reinterpret_cast<const uint8_t*>(&sector));
    EXPECT_NE(trace.outcome, BootOutcome::boots);
}

}  // namespace
