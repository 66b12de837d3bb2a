// mbrtrace as a user runs it: its line of text, its JSON read back by jq, its
// exit statuses, and syslinux's boot record before and after mbrinval.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/wait.h>

#include "boot_code_disk.h"
#include "guid_disk.h"
#include "host_programs.h"
#include "messages.h"
#include "sector.h"

namespace {

// Runs the built mbrtrace on generated disk images and compares its text, its JSON fields and its
// exit status. Tests that need a disk make it in their own TempDir, so they share no files; some
// let mbrinval change the disk and then trace it. JSON goes through a temporary file to jq -c,
// whose compact answer ends in a newline and is compared as a string, so the layout of the
// program's own JSON does not matter.
std::string jq(const std::string& json, const std::string& filter)
{
    TempDir dir;
    writeFile(dir.path("trace.json"), json);
    ProcessResult result = runProgram("/usr/bin/jq", {"-c", filter, dir.path("trace.json")});
    EXPECT_EQ(result.status, 0) << result.errors << json;
    return result.output;
}

// One system id, and what the same boot code does with it once mbrinval has run. The name becomes
// the end of the test's name.
struct SyslinuxCase {
    const char* name;
    uint8_t systemId;
    const char* afterInvalidation;  // mbrtrace's line after mbrinval
};

// In the invalidated layout the system id stands where the boot indicator was. 07h has bit 7
// clear, so the code finds nothing to start; 83h is 1000 0011b, so the partition still boots.
const SyslinuxCase syslinuxCases[] = {
    {"id07", 0x07, "stops: \"Missing operating system.\" - the firmware then tries its next boot device"},
    // Syslinux takes any byte with bit 7 set for a boot indicator.
    {"id83", 0x83, "boots partition 1 (system id 83h, sector 63)"},
};

class SyslinuxMbr : public testing::TestWithParam<SyslinuxCase> {};

// Traces one disk before and after mbrinval. The image is compared between the two, while it must
// still be as it was made.
TEST_P(SyslinuxMbr, BootsBeforeMbrinvalAndAsTheCodeDecidesAfter)
{
    const SyslinuxCase& c = GetParam();
    TempDir dir;
    const std::string disk = bootCodeDisk(dir, c.systemId);
    const std::string image = readFile(disk);
    char before[100];
    snprintf(before, sizeof before, "%s: boots partition 1 (system id %02Xh, sector 63)\n",
             disk.c_str(), c.systemId);
    ProcessResult result = runOn(mbrtrace, disk);
    EXPECT_EQ(result.output, before + disk + ": " + noSystemPartitionUnderUefi);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(readFile(disk), image) << "mbrtrace never writes";

    // An ASSERT, because the second trace says nothing about invalidation if mbrinval failed.
    ASSERT_EQ(runOn(mbrinval, disk).status, 0);
    result = runOn(mbrtrace, disk);
    EXPECT_EQ(result.output, disk + ": " + c.afterInvalidation + "\n" + disk + ": " + noSystemPartitionUnderUefi);
    EXPECT_EQ(result.status, 0) << result.errors;
}

// Without the lambda the instances would be numbered; with it a failure names id07 or id83.
INSTANTIATE_TEST_SUITE_P(Trace, SyslinuxMbr, testing::ValuesIn(syslinuxCases),
                         [](const testing::TestParamInfo<SyslinuxCase>& param) { return param.param.name; });

TEST(TraceProgram, JsonOfABoot)
{
    TempDir dir;
    const std::string disk = bootCodeDisk(dir, 0x06);
    ProcessResult result = runOn(mbrtrace, disk, {"--json"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(jq(result.output,
                 "[.disk, .outcome, .end, .partition, .partition_table, .system_id, .sector, .next_stage_sector]"),
              "[\"" + disk + "\",\"boots\",\"started_partition\",1,\"mbr\",6,63,null]\n");
    EXPECT_EQ(jq(result.output, ".instructions > 0"), "true\n");
    EXPECT_EQ(jq(result.output, ".system_id_hex"), "\"6\"\n") << "the type as sfdisk --json gives it";
}

// After mbrinval, 07h stands in the boot indicator's place and the code gives up. The fields that
// would describe a started partition are then null, and how and screen tell the way it ended.
TEST(TraceProgram, JsonOfAStop)
{
    TempDir dir;
    const std::string disk = bootCodeDisk(dir, 0x07);
    ASSERT_EQ(runOn(mbrinval, disk).status, 0);
    ProcessResult result = runOn(mbrtrace, disk, {"-J"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(jq(result.output, "[.outcome, .end, .partition, .partition_table, .sector, .how, .screen]"),
              "[\"stops\",\"gave_up_to_firmware\",null,null,null,\"the code gave up to the firmware (int 18h)\","
              "\"Missing operating system.\"]\n");
}

// A GUID partition is named as one, with its number in the GUID partition
// table and no system id.
TEST(TraceProgram, GuidPartitionOfGptmbr)
{
    TempDir dir;
    const std::string disk = dir.path("gpt.img");
    // gptmbr.bin starts the GUID partition that carries the legacy BIOS bootable attribute.
    // makeGuidDisk sets it on partition 1 alone, hence partition 1 and sector 2048 below.
    makeGuidDisk(disk, "/usr/lib/syslinux/mbr/gptmbr.bin");
    ProcessResult result = runOn(mbrtrace, disk);
    EXPECT_EQ(result.output, disk + ": boots GUID partition 1 (sector 2048)\n" + disk + ": " +
                                 noSystemPartitionUnderUefi);
    EXPECT_EQ(result.status, 0) << result.errors;
    result = runOn(mbrtrace, disk, {"--json"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(jq(result.output, "[.outcome, .partition, .partition_table, .system_id, .sector]"),
              "[\"boots\",1,\"gpt\",null,2048]\n");
}

// A disk of 8192 sectors, whose BIOS geometry is 8 x 16 x 63, with the test
// boot code `code` and partition 1 at 2048 written for 64 heads of 32 sectors.
std::string tracedCodeDisk(TempDir& dir, const char* code)
{
    // Both CHS addresses agree with the sector numbers on 64 heads of 32 sectors. Cylinder 1, head
    // 0, sector 1 is 1 * 64 * 32 = 2048; cylinder 2, head 63, sector 32 is 4096 + 2016 + 31 =
    // 6143, the last of the 4096 sectors.
    BootRecord sector = sectorWith({{0x80, 0, 1, 1, 0x06, 63, 32, 2, 2048, 4096}});
    const std::string bytes = readFile(std::string(TRACE_CODE_DIR) + "/" + code + ".bin");
    // At most 440 bytes are copied, so the code cannot run into the table at 446. After a shorter
    // file the pattern remains.
    memcpy(&sector, bytes.data(), bytes.size() < 440 ? bytes.size() : 440);
    const std::string disk = dir.path("disk.img");
    // 8192 / (16 * 63) is about 8.1, which leaves the 8 whole cylinders of the geometry 8/16/63.
    writeImage(disk, sector, 8192 * 512ull);
    return disk;
}

// The code reads the entry's CHS fields, which name sector 2048 on the
// table's 64 x 32 and sector 1008 on the BIOS's 16 x 63.
TEST(TraceProgram, AReadByChsThatDependsOnTheGeometryIsSaid)
{
    TempDir dir;
    const std::string disk = tracedCodeDisk(dir, "chs_entry");
    ProcessResult result = runOn(mbrtrace, disk);
    EXPECT_EQ(result.output, disk + ": stops: \"0000\" - the firmware then tries its next boot device"
                                    " (read by CHS on the BIOS's geometry 8/16/63; another BIOS may differ)\n" +
                                 disk + ": " + noSystemPartitionUnderUefi);
    result = runOn(mbrtrace, disk, {"--json"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(jq(result.output, "[.geometry, .geometry_dependent]"), "[[8,16,63],true]\n");
}

// In code page 437 the face is byte 01h, a control character that JSON does not allow raw in a
// string. Getting the glyphs themselves back from jq shows that the screen text was converted.
TEST(TraceProgram, CodePage437GlyphsAreValidJson)
{
    TempDir dir;
    const std::string disk = tracedCodeDisk(dir, "cursor_keeps_ax");
    ProcessResult result = runOn(mbrtrace, disk, {"--json"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(jq(result.output, "[.screen, .geometry, .geometry_dependent]"),
              "[\"032A 0607 ┌─┐│╔═╗☺0505\",[8,16,63],false]\n");
}

// --explain: the rule line and one line per used entry, measured on the disk.
TEST(TraceProgram, ExplainNamesTheCodeItsRuleAndWhatEachValueDid)
{
    TempDir dir;
    const std::string disk = bootCodeDisk(dir, 0x07);
    const std::string image = readFile(disk);
    for (const char* option : {"-e", "--explain"}) {
        ProcessResult result = runOn(mbrtrace, disk, {option});
        // The same six indicators are tried on each disk, and then the partition's own system id,
        // the value it has there when invalidated. 7Fh (0111 1111b) stops and 80h (1000 0000b)
        // boots, which is the bit 7 rule at its edge.
        EXPECT_EQ(result.output,
                  disk + ": boots partition 1 (system id 07h, sector 63)\n" + disk +
                      ": boot code syslinux mbr.bin: it tests only bit 7 of the boot indicator\n" + disk +
                      ": partition 1 (system id 07h): 00h stops, 01h stops, 7Fh stops, 80h boots, 81h "
                      "boots, FFh boots, 07h stops\n" + disk + ": " + noSystemPartitionUnderUefi);
        EXPECT_EQ(result.status, 0) << result.errors;
    }
    EXPECT_EQ(readFile(disk), image) << "mbrtrace never writes";

    const std::string zeros = bootCodeDisk(dir, 0x83, "");
    ProcessResult result = runOn(mbrtrace, zeros, {"-e"});
    // The rule line is searched for among the other lines, since it is all this disk is meant to
    // show.
    EXPECT_NE(result.output.find(zeros + ": boot code all zeros (no boot code): it starts no partition "
                                         "whatever the boot indicator\n"),
              std::string::npos)
        << result.output;
}

TEST(TraceProgram, ExplainInJson)
{
    TempDir dir;
    const std::string disk = bootCodeDisk(dir, 0x83);
    ProcessResult result = runOn(mbrtrace, disk, {"--json", "--explain"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(jq(result.output, "[.outcome, .rule, .boot_code, .boot_code_agrees]"),
              "[\"boots\",\"bit_7\",\"syslinux mbr.bin\",true]\n");
    EXPECT_EQ(jq(result.output, ".entries"),
              "[{\"partition\":1,\"system_id\":131,\"system_id_hex\":\"83\",\"tried\":{\"00\":\"stops\","
              "\"01\":\"stops\","
              "\"7F\":\"stops\",\"80\":\"boots\",\"81\":\"boots\",\"FF\":\"boots\",\"83\":\"boots\"}}]\n");

    // An unknown code is "unknown", with its measured rule all the same.
    std::string image = readFile(disk);
    image[300] ^= 0x01;  // a byte of the message text: the code runs as before
    writeFile(disk, image);
    result = runOn(mbrtrace, disk, {"-J", "-e"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(jq(result.output, "[.rule, .boot_code, .boot_code_agrees]"), "[\"bit_7\",\"unknown\",null]\n");

    result = runOn(mbrtrace, disk, {"--json"});
    EXPECT_EQ(jq(result.output, "has(\"rule\")"), "false\n") << "measured only when asked";
}

// A trace's child that gives its whole report and then never ends, as one
// that hostile code took over might not, is ended and not believed: the
// trace is undecided, and mbrtrace ends, which frees the disk's lock.
TEST(TraceProgram, AChildThatDoesNotEndAfterItsReportIsUndecided)
{
    TempDir dir;
    const std::string disk = bootCodeDisk(dir, 0x83);
    ProcessResult result = runProgram(mbrtrace, {"--json", disk},
                                      {{"LD_PRELOAD", FAULT_INJECT_PATH}, {"MBR_FAULT", "child-lingers"}});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(jq(result.output, "[.outcome, .end, .how, .partition]"),
              "[\"undecided\",\"emulator_failed\",\"the emulator failed: it did not end within 2000 ms\",null]\n");
}

// Standard output must stay empty, so that a script reading it does not take an error for a
// result.
TEST(TraceProgram, ADiskThatCannotBeReadEndsWithStatus1)
{
    ProcessResult result = runOn(mbrtrace, "/nonexistent/disk.img");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "mbrtrace: /nonexistent/disk.img: No such file or directory\n");
}

// --exit-status gives the outcome to a script as the status: 0 boots, 1
// stops, 3 undecided, and 2 (a usage error's) when there is no outcome, so
// that a failure never reads as a stop. Without it, each is 0, a failure 1.
struct ExitStatusCase {
    const char* name;
    uint8_t systemId;
    std::string code;       // the boot code's file; "" for zeros
    bool invalidatedFirst;  // mbrinval runs before the trace
    std::string redirect;   // where standard output goes, for the shell
    int status;             // with --exit-status
    int plainStatus;        // without
};

void PrintTo(const ExitStatusCase& c, std::ostream* out) { *out << c.name; }

class TraceExitStatus : public testing::TestWithParam<ExitStatusCase> {};

TEST_P(TraceExitStatus, IsTheOutcome)
{
    const ExitStatusCase& c = GetParam();
    TempDir dir;
    std::string disk = dir.path("missing.img");
    if (c.systemId != 0) {
        std::string code = c.code;
        if (code == "unserved") {
            code = dir.path("unserved.bin");
            writeFile(code, std::string("\xB8\x00\x50\xCD\x13\xF4", 6));  // mov ax,5000h; int 13h; hlt
        }
        disk = bootCodeDisk(dir, c.systemId, code);
        if (c.invalidatedFirst) {
            ASSERT_EQ(runOn(mbrinval, disk).status, 0);
        }
    }
    for (const bool exitStatus : {true, false}) {
        const std::string command =
            mbrtrace + (exitStatus ? " --exit-status " : " ") + disk + " " + c.redirect + " 2>/dev/null";
        const int status = system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), exitStatus ? c.status : c.plainStatus) << command;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, TraceExitStatus,
    testing::Values(ExitStatusCase{"boots", 0x07, syslinuxMbr, false, ">/dev/null", 0, 0},
                    ExitStatusCase{"stops", 0x07, syslinuxMbr, true, ">/dev/null", 1, 0},
                    ExitStatusCase{"undecided", 0x07, "unserved", false, ">/dev/null", 3, 0},
                    ExitStatusCase{"cannot_be_read", 0, "", false, ">/dev/null", 2, 1},
                    ExitStatusCase{"stops_with_the_report_lost", 0x07, syslinuxMbr, true, ">/dev/full", 2, 1},
                    ExitStatusCase{"boots_with_the_report_lost", 0x07, syslinuxMbr, false, ">/dev/full", 2, 1}),
    [](const testing::TestParamInfo<ExitStatusCase>& param) { return std::string(param.param.name); });

struct UsageCase {
    const char* name;
    const char* arguments[2];
    const char* message;
};

// Status 2 sets a mistaken command line apart from a disk that cannot be read, which ends with 1.
// The images named need not exist, since the arguments are refused first.
TEST(TraceProgram, UsageErrorsEndWithStatus2)
{
    const UsageCase cases[] = {
        {"raw", {"--raw", "x.img"}, "mbrtrace: unrecognized option '--raw'\n"},
        {"two_disks", {"a.img", "b.img"}, "mbrtrace: only one DEVICE may be given; extra argument 'b.img'\n"},
    };
    for (const UsageCase& c : cases) {
        ProcessResult result = runProgram(mbrtrace, {c.arguments[0], c.arguments[1]});
        EXPECT_EQ(result.status, 2) << c.name;
        EXPECT_EQ(result.output, "") << c.name;
        EXPECT_EQ(result.errors, std::string(c.message) + "Try 'mbrtrace --help' for more information.\n")
            << c.name;
    }
}

TEST(TraceProgram, HelpAndVersion)
{
    ProcessResult help = runProgram(mbrtrace, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("  -J, --json "), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("  -e, --explain "), std::string::npos) << help.output;
    // The help must not offer the option that the usage test expects to be refused.
    EXPECT_EQ(help.output.find("--raw"), std::string::npos) << help.output;
    ProcessResult version = runProgram(mbrtrace, {"-V"});
    EXPECT_EQ(version.output, "mbrtrace (mbrtools) 1.0.0\n");
}

}  // namespace
