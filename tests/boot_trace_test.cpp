// The emulated BIOS, call family by call family: small boot sectors made with
// nasm run through traceBootCode on a disk image, and what they show on the
// screen and how the trace ends are checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "boot_trace.h"
#include "cpu/work_cost.h"
#include "pc/disk.h"
#include "process.h"
#include "sector.h"
#include "traced_disk.h"
#include "verdict/memory_bound.h"

namespace {

const std::string& codeDir = traceCodeDir;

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
    // 4 cylinders, the last kept back as the firmware does (last 02h); 63
    // sectors; head 15, one disk; 3 cylinders of 1008 sectors by CHS; 4096
    // sectors in all.
    {"disk_parameters", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "023F 0F01 0300 0BD0 1000 0200"},
    // Success for each, carry clear; a seek past the end: 01h with carry.
    {"disk_stubs", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "0000 0000 0000 0000 0000 0000 01FF"},
    // No TPM: EAX 00000023h, carry clear.
    {"tcg", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "00000023 0000"},
    // 65,535 sectors: status 09h, none moved; 129 by CHS: 01h; the BIOS's
    // area unchanged by a read over it.
    {"disk_bounds", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "0900 0000 0100 0000"},
    // AX kept across function 03h; code page 437's glyphs as they look; page
    // 1's cursor and text kept off the screen.
    {"cursor_keeps_ax", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "032A 0607 ┌─┐│╔═╗☺0505"},
    {"screen_text", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "Hello\nworlD\n\n     XXX\nYY0400"},
    {"key_wait", BootOutcome::stops, TraceEnd::waitsForKey, "Press a key"},
    // A minute of polling with the clock read at each poll is a time-out
    // that runs out, not a wait for a key.
    {"menu_timeout_60s", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "a minute passed"},
    // The BIOS's clock handler calls the user's hook at every tick.
    {"user_timer_hook", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "1Ch ran"},
    // Port 61h's refresh bit toggles as time passes, so delays counted in
    // its toggles end.
    {"refresh_delay", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "refreshed"},
    // An LBA past 2^32 is past the disk: status 01h, nothing read, never
    // sector 63 by its low 32 bits.
    {"lba_past_32_bits", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "0100 0000"},
    // The boot sector patched in its parameter block before the jump.
    {"patch_boot_sector", BootOutcome::boots, TraceEnd::startedPartition, ""},
    {"key_poll", BootOutcome::stops, TraceEnd::waitsForKey, ""},
    {"menu_timeout", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "timed out"},
    {"timer", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "600D"},
    // Counter 2's output low once loaded, its count running, then rising.
    {"speaker_timer", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "0000 0001 0001"},
    // Port 61h's bit 5: low while counter 2 counts down in mode 0, high once
    // it has run out; high in the first half of mode 3's square wave.
    // SeaBIOS under QEMU showed the same (tests/trace_disk_test.cpp says how).
    {"speaker_timer_output", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "0000 0020\n0020"},
    // The tick count set to 123456h reads so at once, and in both places; a
    // second later (18.2 ticks a second: 65,536 of the timer's 1,193,182
    // Hz) 18 more; set to 100h at 1.040 s, late in tick 18 of the clock
    // (which ends at 1.0436 s), it reads 101h at 1.050 s: the count moves at
    // the clock's ticks, not a tick after it was set.
    {"clock_ticks_set", BootOutcome::stops, TraceEnd::gaveUpToFirmware,
     "0012 3456 0012 3456\n0012 3468 0012 3468\n0000 0101 0000 0101"},
    // 55 ms of time stamps at 1 GHz, measured by counter 2 as GRUB measures
    // them; the rounds of a wait timed by RDTSC, each its five instructions
    // and the 25 ns of its read, as on a PC (the low 16 bits of 7,645,425,
    // as it counts them in SI); the first number RDRAND gives in every trace.
    {"tsc_delay", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "0346180D BEF1 B63A"},
    // Back to back, under a prefix, and copied elsewhere, each read is the
    // trace's clock: 25 ns apart, as a read takes on a PC (never a jump that
    // would tell an emulator), under 65 ms, and the copy's 11 us after the
    // first (the screen's BIOS calls between take time).
    {"tsc_forms", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "0032 0000 2BD7"},
    // Two reads in 32-bit code above 64 KiB, whose first run stops there to
    // get its reads answered: 25 ns apart.
    {"tsc_protected_mode", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "0019"},
    // The same with the code segment's descriptor changed in the table since
    // CS was loaded: the code goes on at the base the processor holds.
    {"gdt_reload", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "0019"},
    // Code run through page tables is not followed.
    {"paging", BootOutcome::undecided, TraceEnd::turnedOnPaging, ""},
    // Code in protected mode at offset 11234h of its code segment, started
    // again there after its first run stopped to hook its read of the
    // time-stamp counter: it finds itself where it was called (7 bytes in;
    // 8 in a 16-bit segment), the marker under the jump that started it
    // again is back ("MARK"), and ESI and EDI came through (600D). SeaBIOS
    // under QEMU showed the same for each.
    {"restart_flat", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "0001 123B 414D 4B52 600D"},
    {"restart_based", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "0001 123B 414D 4B52 600D"},
    {"restart_16bit", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "0001 123C 414D 4B52 600D"},
    // More places than the trace can answer reads in: undecided, never the
    // host's counter.
    {"tsc_places", BootOutcome::undecided, TraceEnd::emulatorFailed, ""},
    // 639 KiB; 63 MiB above 1 MiB (the most function 88h tells); 2032 MiB
    // above 16 MiB; 4 ranges; A20 on twice.
    {"memory_a20", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "027F FC00 7F00 0004 0001 0002"},
    {"give_up", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "No system"},
    {"halt", BootOutcome::stops, TraceEnd::halted, "Stopped"},
    {"halt_far", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "ok"},
    {"timer_hook", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "five ticks"},
    // POPCNT 8; MOVBE 3412, then 1234 stored; RDRAND, RDSEED carry; ADCX 4; INT1 ran.
    {"cpu_instructions", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "0008 3412 1234 00010001 0004 0001"},
    {"unserved", BootOutcome::undecided, TraceEnd::unservedCall, ""},
    // APM 1.2 ("PM", both protected-mode interfaces); a connection that
    // leaves AH; no event; no such APM function; a system function the
    // firmware lacks (86h); the EBDA's segment; an enhanced keyboard; a
    // clock function the firmware lacks; the time as set; then the PC off.
    {"system_services", BootOutcome::stops, TraceEnd::halted,
     "0102 504D 0003 5301 800Bc 5320c 8600c 9FC0 0930 0F00c 1234"},
    {"no_service", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "4C01"},
    {"disk_write", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "C031"},
    {"boot_partition", BootOutcome::boots, TraceEnd::startedPartition, ""},
    // A delay is not a hang, nor half a second timed by the time-stamp
    // counter read once every 300 instructions.
    {"busy_delay", BootOutcome::boots, TraceEnd::startedPartition, ""},
    {"tsc_sparse_delay", BootOutcome::boots, TraceEnd::startedPartition, ""},
    {"next_stage", BootOutcome::stops, TraceEnd::halted, "stage two"},
    // Loops that repeat exactly, which nothing can end: a jump to itself, the
    // same store again and again.
    {"idle", BootOutcome::stops, TraceEnd::loop, ""},
    {"same_store", BootOutcome::stops, TraceEnd::loop, ""},
    // Registers that repeat over memory that changes: a count that wraps.
    {"memory_counter", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "wrapped"},
    // Waits that the clock ends: the tick count read through the BIOS, the
    // clock's interrupt reaching the code's own handler.
    {"clock_wait", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "30 s passed"},
    {"spin_on_hook", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "five ticks spun"},
    // The clock's interrupt, taken in a loop of two blocks after the library
    // stopped writing EIP back, returns into the loop where it was.
    {"interrupt_return", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "0000"},
    // Still changing its state at the idle limit: it might go on.
    {"busy", BootOutcome::undecided, TraceEnd::idle, ""},
    // Translated afresh at every pass: the memory the translations take ends
    // it, still changing.
    {"self_modifying", BootOutcome::undecided, TraceEnd::idle, ""},
    // Code patched after a write of data into its page runs as patched.
    {"self_patching", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "2222"},
    {"stage_over_boot", BootOutcome::stops, TraceEnd::halted, "stage over boot"},
    // Linux's system calls reach only the emulated processor, which passes
    // them to nothing and goes on.
    {"syscalls", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "still here"},
    // Both BIOS writes of sector 0 land in the trace's copy.
    {"write_boot_sector", BootOutcome::stops, TraceEnd::gaveUpToFirmware, "XX"},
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

// A disk of zeros under the boot signature: the code adds AL to memory at
// DS:BX+SI over and over and runs on past the boot sector into memory that
// nothing filled.
TEST(Trace, ASectorOfZerosRunsOnAndStops)
{
    uint8_t zeros[512] = {};
    zeros[510] = 0x55;
    zeros[511] = 0xAA;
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

// A PC BIOS starts a boot sector only under the signature 55h AAh; without
// it, whatever the code would do, the firmware moves on.
TEST(Trace, WithoutItsSignatureTheFirmwareDoesNotStartTheCode)
{
    BootRecord sector = bootSectorWith(readFile(codeDir + "/boot_partition.bin"));
    sector.signature[1] = 0x00;
    TempDir dir;
    const std::string path = dir.path("disk.img");
    std::string image(diskSectors * 512ull, '\0');
    memcpy(&image[0], &sector, 512);
    image.replace(secondStart * 512ull, 512, markedSector("P2"));
    writeFile(path, image);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const BootTrace trace = traceBootCode(fd, reinterpret_cast<const uint8_t*>(&sector));
    close(fd);
    EXPECT_EQ(trace.end, TraceEnd::noBootSignature) << trace.how;
    EXPECT_TRUE(trace.firmwareTriesNext);
    char text[300];
    describeBootTrace(trace, text, sizeof text);
    EXPECT_STREQ(text, "stops: the firmware does not start it: bytes 510 and 511 are not 55h AAh - the firmware "
                       "then tries its next boot device");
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

// Two partitions that begin alike: the one the code read (partition 2, as
// boot_partition.asm reads it) is the one it started.
TEST(Trace, OfTwinPartitionsTheOneReadStarts)
{
    BootRecord sector = bootSectorWith(readFile(codeDir + "/boot_partition.bin"));
    TempDir dir;
    const std::string path = dir.path("disk.img");
    std::string image(diskSectors * 512ull, '\0');
    memcpy(&image[0], &sector, 512);
    image.replace(firstStart * 512ull, 512, markedSector("PX"));
    image.replace(secondStart * 512ull, 512, markedSector("PX"));
    writeFile(path, image);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const BootTrace trace = traceBootCode(fd, reinterpret_cast<const uint8_t*>(&sector));
    close(fd);
    EXPECT_EQ(trace.end, TraceEnd::startedPartition) << trace.how;
    EXPECT_EQ(trace.partition, 2);
    EXPECT_EQ(trace.sector, secondStart);
}

struct PartitionCodeCase {
    const char* name;  // the fixture
    bool ownCopy;      // sector 1064 holds the boot sector itself, not the payload
    TraceEnd end;
};

// Code loaded from a file inside partition 2 (the payload, at byte 37h of
// sector 1064) and run, wherever it runs: a boot of partition 2, as when GRUB
// runs its modules. The boot code's own code is not, even when the code read
// a copy of it from the partition.
const PartitionCodeCase partitionCodeCases[] = {
    // Copied to 2000:0000 and patched as a relocation.
    {"partition_code", false, TraceEnd::ranPartitionCode},
    // Read into the page of the boot code's moved copy and run there.
    {"partition_code_boot_page", false, TraceEnd::ranPartitionCode},
    // Copied into that page and patched.
    {"partition_code_copied_to_boot_page", false, TraceEnd::ranPartitionCode},
    // The boot code's own moved code, first run after it read its copy.
    {"partition_code_own_copy", true, TraceEnd::gaveUpToFirmware},
};

class CodeReadFromInsideAPartition : public testing::TestWithParam<PartitionCodeCase> {};

TEST_P(CodeReadFromInsideAPartition, BootsItWhereverItRuns)
{
    const PartitionCodeCase& c = GetParam();
    BootRecord sector = bootSectorWith(readFile(codeDir + "/" + c.name + ".bin"));
    TempDir dir;
    const std::string path = dir.path("disk.img");
    std::string image(diskSectors * 512ull, '\0');
    memcpy(&image[0], &sector, 512);
    image.replace(secondStart * 512ull, 512, markedSector("P2"));
    if (c.ownCopy) {
        memcpy(&image[(secondStart + 1) * 512ull], &sector, 512);
    } else {
        const std::string payload = readFile(codeDir + "/partition_payload.bin");
        image.replace((secondStart + 1) * 512ull + 0x37, payload.size(), payload);
    }
    writeFile(path, image);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const BootTrace trace = traceBootCode(fd, reinterpret_cast<const uint8_t*>(&sector));
    close(fd);
    EXPECT_EQ(trace.end, c.end) << trace.how;
    if (c.end != TraceEnd::ranPartitionCode)
        return;
    EXPECT_EQ(trace.partition, 2);
    EXPECT_EQ(trace.codeSector, secondStart + 1);
    char text[300];
    describeBootTrace(trace, text, sizeof text);
    EXPECT_STREQ(text, "boots partition 2 (system id 83h, sector 1063): the code runs code from partition 2");
}

INSTANTIATE_TEST_SUITE_P(Trace, CodeReadFromInsideAPartition, testing::ValuesIn(partitionCodeCases),
                         [](const testing::TestParamInfo<PartitionCodeCase>& param) { return param.param.name; });
// A disk of the tests' size holding sector 0 and the given pieces, traced.
BootTrace traceImage(const BootRecord& sector, const std::vector<std::pair<uint64_t, std::string>>& pieces)
{
    TempDir dir;
    const std::string path = dir.path("disk.img");
    std::string image(diskSectors * 512ull, '\0');
    memcpy(&image[0], &sector, 512);
    for (const auto& piece : pieces)
        image.replace(piece.first * 512, piece.second.size(), piece.second);
    writeFile(path, image);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    const BootTrace trace = traceBootCode(fd, reinterpret_cast<const uint8_t*>(&sector));
    close(fd);
    return trace;
}

// A hybrid ISO's entry begins at sector 0 and covers the image: code read
// from inside it is a partition's code like any other.
TEST(Trace, CodeReadFromAnEntryThatBeginsAtSectorZeroBootsIt)
{
    BootRecord sector = bootSectorWith(readFile(codeDir + "/partition_code.bin"));
    const BootRecord table = sectorWith({{0x80, 0, 1, 0, 0x17, 15, 63, 15, 0, diskSectors}});
    memcpy(sector.bootInfo.partEntry, table.bootInfo.partEntry, sizeof sector.bootInfo.partEntry);
    const std::string file = std::string(0x37, '\x11') + readFile(codeDir + "/partition_payload.bin");
    const BootTrace trace = traceImage(sector, {{secondStart + 1, file}});
    EXPECT_EQ(trace.end, TraceEnd::ranPartitionCode) << trace.how;
    EXPECT_EQ(trace.partition, 1);
    EXPECT_EQ(trace.sector, 0u);
    EXPECT_EQ(trace.codeSector, secondStart + 1);
    char text[300];
    describeBootTrace(trace, text, sizeof text);
    EXPECT_STREQ(text, "boots partition 1 (system id 17h, sector 0): the code runs code from partition 1");
}

// The boot record read again and run elsewhere is still the boot record, not
// code of the entry that begins with it.
TEST(Trace, TheBootRecordReadAgainIsNoPartitionsCode)
{
    BootRecord sector = bootSectorWith(readFile(codeDir + "/reread_boot_record.bin"));
    const BootRecord table = sectorWith({{0x80, 0, 1, 0, 0x17, 15, 63, 15, 0, diskSectors}});
    memcpy(sector.bootInfo.partEntry, table.bootInfo.partEntry, sizeof sector.bootInfo.partEntry);
    const BootTrace trace = traceImage(sector, {});
    EXPECT_EQ(trace.end, TraceEnd::gaveUpToFirmware) << trace.how;
}

// A kernel read from the disk and entered by a protocol kernels are started
// by is a system the disk starts, outside every partition; the same jump
// into code the boot code made itself, or without the registers a loader
// sets, is not.
struct KernelCase {
    const char* name;  // the boot sector's code
    TraceEnd end;
    KernelProtocol protocol;
    uint64_t kernelSector;
    const char* line;  // describeBootTrace
};

enum : uint32_t { kernelSetupSector = 3000, kernelCodeSector = 3010 };

const KernelCase kernelCases[] = {
    {"kernel_real_mode", TraceEnd::startedKernel, KernelProtocol::linuxRealMode, kernelSetupSector + 1,
     "boots: it starts a kernel read from sector 3001, by the Linux boot protocol, whatever the partition "
     "table says"},
    {"kernel_linux32", TraceEnd::startedKernel, KernelProtocol::linuxProtectedMode, kernelCodeSector,
     "boots: it starts a kernel read from sector 3010, by the Linux boot protocol's 32-bit entry, whatever "
     "the partition table says"},
    {"kernel_multiboot", TraceEnd::startedKernel, KernelProtocol::multiboot, kernelCodeSector,
     "boots: it starts a kernel read from sector 3010, by Multiboot, whatever the partition table says"},
    {"kernel_built", TraceEnd::gaveUpToFirmware, KernelProtocol::linuxRealMode, 0, nullptr},
    {"kernel_no_magic", TraceEnd::loop, KernelProtocol::linuxRealMode, 0, nullptr},
};

class KernelEntered : public testing::TestWithParam<KernelCase> {};

TEST_P(KernelEntered, BootsOnlyWhenReadAndEnteredByAProtocol)
{
    const KernelCase& c = GetParam();
    const BootTrace trace = traceImage(bootSectorWith(readFile(codeDir + "/" + c.name + ".bin")),
                                       {{kernelSetupSector, readFile(codeDir + "/kernel_setup.bin")},
                                        {kernelCodeSector, readFile(codeDir + "/kernel_code32.bin")}});
    EXPECT_EQ(trace.end, c.end) << trace.how;
    EXPECT_EQ(trace.partition, 0);
    if (c.end != TraceEnd::startedKernel)
        return;
    EXPECT_EQ(trace.outcome, BootOutcome::boots);
    EXPECT_EQ(trace.detail.number, (int32_t)c.protocol);
    EXPECT_EQ(trace.codeSector, c.kernelSector);
    char text[300];
    describeBootTrace(trace, text, sizeof text);
    EXPECT_STREQ(text, c.line);
}

INSTANTIATE_TEST_SUITE_P(Trace, KernelEntered, testing::ValuesIn(kernelCases),
                         [](const testing::TestParamInfo<KernelCase>& param) { return param.param.name; });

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
    EXPECT_EQ(disk.trace.detail.limit, TraceLimit::work) << disk.trace.how;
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

struct ChsCase {
    const char* name;
    uint16_t cx;
    uint8_t dh;
    DiskGeometry geometry;
    bool exists;
    uint64_t lba;
};

// CL bits 6-7 carry cylinder bits 8-9, past what the test disks reach.
const ChsCase chsCases[] = {
    {"first", 0x0001, 0, {1024, 255, 63}, true, 0},
    {"head1", 0x0001, 1, {1024, 16, 63}, true, 63},
    {"cylinder255", 0xFF3F, 254, {1024, 255, 63}, true, (255ull * 255 + 254) * 63 + 62},
    {"cylinder256", 0x0041, 0, {1024, 255, 63}, true, 256ull * 255 * 63},
    {"cylinder513", 0x0181, 3, {1024, 16, 63}, true, (513ull * 16 + 3) * 63},
    {"cylinder1023", 0xFFFF, 254, {1024, 255, 63}, true, 1024ull * 255 * 63 - 1},
    {"sector0", 0x0040, 0, {1024, 255, 63}, false, 0},
    {"sectorPastTrack", 0x0020, 0, {1024, 16, 31}, false, 0},
    {"headPastDisk", 0x0001, 16, {1024, 16, 63}, false, 0},
};

class ChsToLba : public testing::TestWithParam<ChsCase> {};

TEST_P(ChsToLba, DecodesTheRegistersAndCounts)
{
    const ChsCase& c = GetParam();
    uint64_t lba = ~0ull;
    EXPECT_EQ(chsToLba(c.geometry, chsFromRegisters(c.cx, c.dh), &lba), c.exists);
    if (c.exists) {
        EXPECT_EQ(lba, c.lba);
    }
}

INSTANTIATE_TEST_SUITE_P(Trace, ChsToLba, testing::ValuesIn(chsCases),
                         [](const testing::TestParamInfo<ChsCase>& param) { return param.param.name; });

// A table's CHS fields for a partition from start to start + size - 1 under
// this geometry, as a partitioning program writes them, 1023/254/63 past reach.
EntryBytes entryFor(uint8_t id, uint32_t start, uint32_t size, unsigned heads, unsigned sectors)
{
    uint8_t chs[2][3];
    const uint64_t ends[2] = {start, (uint64_t)start + size - 1};
    for (int k = 0; k < 2; ++k) {
        uint64_t cylinder = ends[k] / (heads * sectors);
        unsigned head = (unsigned)(ends[k] / sectors % heads), sector = (unsigned)(ends[k] % sectors + 1);
        if (cylinder > 1023) {
            cylinder = 1023;
            head = 254;
            sector = 63;
        }
        chs[k][0] = (uint8_t)head;
        chs[k][1] = (uint8_t)(sector | (cylinder >> 8) << 6);
        chs[k][2] = (uint8_t)cylinder;
    }
    return {0x80, chs[0][0], chs[0][1], chs[0][2], id, chs[1][0], chs[1][1], chs[1][2], start, size};
}

struct GeometryCase {
    const char* name;
    uint64_t sectors;
    std::vector<EntryBytes> entries;
    DiskGeometry physical, logical;
    bool tableFits;
    unsigned tableHeads, tableSectors;
};

// What QEMU's disk and SeaBIOS's translation make of a disk, and what its
// table was written for.
const GeometryCase geometryCases[] = {
    // sfdisk on a 4 MiB file: start=63, size=4000, written for 255 heads.
    {"smallSfdisk", 8192, {entryFor(0x06, 63, 4000, 255, 63)}, {8, 16, 63}, {8, 16, 63}, true, 255, 63},
    // A table for 16 heads that ends on a cylinder: believed.
    {"sixteenHeads", 4096, {entryFor(0x06, 63, 2961, 16, 63)}, {4, 16, 63}, {4, 16, 63}, true, 16, 63},
    // No table: 16 heads by size.
    {"noTable", 8192, {}, {8, 16, 63}, {8, 16, 63}, false, 0, 0},
    // 1 GiB, no table: LBA-assisted, 32 heads.
    {"gibNoTable", 2097152, {}, {2080, 16, 63}, {1024, 32, 63}, false, 0, 0},
    // 1 GiB with a 255-head table: heads doubled while past 1024 cylinders.
    {"gibLarge", 2097152, {entryFor(0x83, 2048, 2095104, 255, 63)}, {2080, 16, 63}, {520, 64, 63}, true, 255, 63},
    // 8 GiB, one partition at 2048: 255 heads of 63 sectors.
    {"eightGib", 16777216, {entryFor(0x07, 2048, 16775168, 255, 63)}, {16383, 16, 63}, {1024, 255, 63},
     true, 255, 63},
    // A table for 16 heads that ends past cylinder 255, whose end sector byte
    // carries the cylinder's bits 8 and 9.
    {"sixteenHeadsPastCylinder255", 302400, {entryFor(0x06, 63, 302337, 16, 63)}, {300, 16, 63}, {300, 16, 63},
     true, 16, 63},
    // A table for 64 heads of 32 sectors on a small disk.
    {"sixtyFourByThirtyTwo", 8192, {entryFor(0x06, 2048, 4096, 64, 32)}, {8, 16, 63}, {8, 16, 63}, true, 64, 32},
};

class BiosGeometryOf : public testing::TestWithParam<GeometryCase> {};

TEST_P(BiosGeometryOf, IsTheReferenceFirmwares)
{
    const GeometryCase& c = GetParam();
    const BootRecord sector = sectorWith(c.entries);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&sector);
    const BiosGeometry geometry = biosGeometry(c.sectors, bytes);
    EXPECT_EQ(geometry.physical.cylinders, c.physical.cylinders);
    EXPECT_EQ(geometry.physical.heads, c.physical.heads);
    EXPECT_EQ(geometry.physical.sectorsPerTrack, c.physical.sectorsPerTrack);
    EXPECT_EQ(geometry.logical.cylinders, c.logical.cylinders);
    EXPECT_EQ(geometry.logical.heads, c.logical.heads);
    EXPECT_EQ(geometry.logical.sectorsPerTrack, c.logical.sectorsPerTrack);
    DiskGeometry table = {};
    ASSERT_EQ(tableGeometry(bytes, &table), c.tableFits);
    if (c.tableFits) {
        EXPECT_EQ(table.heads, c.tableHeads);
        EXPECT_EQ(table.sectorsPerTrack, c.tableSectors);
    }
}

INSTANTIATE_TEST_SUITE_P(Trace, BiosGeometryOf, testing::ValuesIn(geometryCases),
                         [](const testing::TestParamInfo<GeometryCase>& param) { return param.param.name; });

struct ChsLoaderCase {
    const char* name;
    uint32_t start, size;
    unsigned heads, sectors;  // the table's geometry
    const char* screen;       // the marker of the sector read, 0000 if none
    bool dependent;
};

// A loader that reads its partition by the entry's CHS fields, on a 4 MiB
// disk whose BIOS geometry is 16 heads of 63 sectors.
const ChsLoaderCase chsLoaderCases[] = {
    {"tableFor16Heads", 2016, 4032, 16, 63, "5031", false},
    {"tableFor255Heads", 2016, 4032, 255, 63, "0000", true},  // head 32 of 16: the read fails
    {"tableFor64By32", 2048, 4096, 64, 32, "4F31", true},   // cylinder 1 of 64 x 32 is sector 1008 here
};

class ChsLoader : public testing::TestWithParam<ChsLoaderCase> {};

TEST_P(ChsLoader, ReadsWhatTheBiosGeometryGivesAndSaysWhenThatMatters)
{
    const ChsLoaderCase& c = GetParam();
    const uint32_t start = c.start;
    BootRecord sector = sectorWith({entryFor(0x06, start, c.size, c.heads, c.sectors)});
    const std::string code = readFile(codeDir + "/chs_entry.bin");
    memcpy(&sector, code.data(), code.size() < 440 ? code.size() : 440);
    TempDir dir;
    std::string image(8192 * 512ull, '\0');
    memcpy(&image[0], &sector, 512);
    image.replace(start * 512ull, 512, markedSector("P1"));
    image.replace(1008 * 512ull, 512, markedSector("O1"));  // cylinder 1 on 16 x 63
    writeFile(dir.path("disk.img"), image);
    int fd = open(dir.path("disk.img").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const BootTrace trace = traceBootCode(fd, reinterpret_cast<const uint8_t*>(&sector));
    close(fd);
    EXPECT_STREQ(trace.screen, c.screen) << trace.how;
    EXPECT_EQ(trace.geometryDependent, c.dependent);
    EXPECT_EQ(trace.geometry[0], 8u);
    EXPECT_EQ(trace.geometry[1], 16u);
    EXPECT_EQ(trace.geometry[2], 63u);
    char text[3000];
    describeBootTrace(trace, text, sizeof text);
    EXPECT_EQ(strstr(text, "read by CHS on the BIOS's geometry 8/16/63") != nullptr, c.dependent) << text;
}

INSTANTIATE_TEST_SUITE_P(Trace, ChsLoader, testing::ValuesIn(chsLoaderCases),
                         [](const testing::TestParamInfo<ChsLoaderCase>& param) { return param.param.name; });

// A read of the time-stamp counter costs the emulator a walk over the hooks
// of every place the code reads it in: the same reads in 400 places count
// that much more work than in 8, so that the budget bounds processor time.
TEST(Trace, AReadOfTheTimeStampCounterCountsTheHooksWalked)
{
    TracedDisk few("tsc_few_places");
    TracedDisk many("tsc_many_places");
    ASSERT_EQ(few.trace.end, TraceEnd::gaveUpToFirmware) << few.trace.how;
    ASSERT_EQ(many.trace.end, TraceEnd::gaveUpToFirmware) << many.trace.how;
    const uint64_t reads = 16000, moreHooks = 400 - 8;
    EXPECT_GE(many.trace.work, few.trace.work + reads * moreHooks * workPerHookWalked);
}

TEST(Trace, SystemCallsOfTheBootCodeOpenNoFile)
{
    const std::string escaped = "/tmp/mbrtools-escaped";
    unlink(escaped.c_str());
    TracedDisk disk("syscalls");
    EXPECT_NE(access(escaped.c_str(), F_OK), 0) << "the code's open() created " << escaped;
}

// Code that keeps rewriting what it runs makes the emulator translate without
// end; the trace gives up before its process grows past its bound.
TEST(Trace, MemoryStaysWithinItsBound)
{
    rusage before;
    ASSERT_EQ(getrusage(RUSAGE_SELF, &before), 0);
    const pid_t helper = fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        TracedDisk disk("rewrite_forever");
        const bool gaveUp = disk.trace.outcome == BootOutcome::undecided &&
                            disk.trace.end == TraceEnd::limitWhileWorking;
        _exit(gaveUp ? 0 : 1);
    }
    int status = 0;
    rusage helperAndTrace;
    ASSERT_EQ(wait4(helper, &status, 0, &helperAndTrace), helper);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the trace did not end at a limit";
    EXPECT_LE(helperAndTrace.ru_maxrss, (long)(before.ru_maxrss + (traceMemoryMiB + 8) * 1024)) << "KiB at the peak";
}

TEST(Trace, ABadDescriptorFailsReadsButNotTheTrace)
{
    BootRecord sector = bootSectorWith(readFile(codeDir + "/disk_lba.bin"));
    BootTrace trace = traceBootCode(-1, reinterpret_cast<const uint8_t*>(&sector));
    EXPECT_NE(trace.outcome, BootOutcome::boots);
}

}  // namespace
