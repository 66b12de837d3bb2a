// mbrtrace as a user runs it: its line of text, its JSON read back by jq, its
// exit statuses, and syslinux's boot record before and after mbrinval.
#include <gtest/gtest.h>
#include <string.h>

#include "boot_code_disk.h"
#include "guid_disk.h"
#include "host_programs.h"
#include "sector.h"

namespace {

std::string jq(const std::string& json, const std::string& filter)
{
    TempDir dir;
    writeFile(dir.path("trace.json"), json);
    ProcessResult result = runProgram("/usr/bin/jq", {"-c", filter, dir.path("trace.json")});
    EXPECT_EQ(result.status, 0) << result.errors << json;
    return result.output;
}

struct SyslinuxCase {
    const char* name;
    uint8_t systemId;
    const char* afterInvalidation;  // mbrtrace's line after mbrinval
};

const SyslinuxCase syslinuxCases[] = {
    {"id07", 0x07, "stops: \"Missing operating system.\" - the firmware then tries its next boot device"},
    // Syslinux takes any byte with bit 7 set for a boot indicator.
    {"id83", 0x83, "boots partition 1 (system id 83h, sector 63)"},
};

class SyslinuxMbr : public testing::TestWithParam<SyslinuxCase> {};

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
    EXPECT_EQ(result.output, before);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(readFile(disk), image) << "mbrtrace never writes";

    ASSERT_EQ(runOn(mbrinval, disk).status, 0);
    result = runOn(mbrtrace, disk);
    EXPECT_EQ(result.output, disk + ": " + c.afterInvalidation + "\n");
    EXPECT_EQ(result.status, 0) << result.errors;
}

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
}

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
    makeGuidDisk(disk, "/usr/lib/syslinux/mbr/gptmbr.bin");
    ProcessResult result = runOn(mbrtrace, disk);
    EXPECT_EQ(result.output, disk + ": boots GUID partition 1 (sector 2048)\n");
    EXPECT_EQ(result.status, 0) << result.errors;
    result = runOn(mbrtrace, disk, {"--json"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(jq(result.output, "[.outcome, .partition, .partition_table, .system_id, .sector]"),
              "[\"boots\",1,\"gpt\",null,2048]\n");
}

TEST(TraceProgram, ADiskThatCannotBeReadEndsWithStatus1)
{
    ProcessResult result = runOn(mbrtrace, "/nonexistent/disk.img");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "mbrtrace: /nonexistent/disk.img: No such file or directory\n");
}

struct UsageCase {
    const char* name;
    const char* arguments[2];
    const char* message;
};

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
    EXPECT_EQ(help.output.find("--raw"), std::string::npos) << help.output;
    ProcessResult version = runProgram(mbrtrace, {"-V"});
    EXPECT_EQ(version.output, "mbrtrace (mbrtools) 1.0.0\n");
}

}  // namespace
