// mbrlist --json, parsed back by jq and checked field by field.
#include <gtest/gtest.h>

#include "host_programs.h"
#include "messages.h"
#include "sector.h"

namespace {

// What jq makes of the JSON text with the filter, one line per result.
std::string jq(const std::string& json, const std::string& filter)
{
    TempDir dir;
    writeFile(dir.path("table.json"), json);
    ProcessResult result = runProgram("/usr/bin/jq", {"-c", filter, dir.path("table.json")});
    EXPECT_EQ(result.status, 0) << result.errors << json;
    return result.output;
}

TEST(ListerJson, EachEntryFieldByField)
{
    TempDir dir;
    std::string disk = dir.path("disk \"quoted\".img");
    writeImage(disk, sectorWith({{0x80, 1, 0xC1, 0x2A, 0x06, 254, 0xFF, 200, 63, 4294967295u},
                                 {0x07, 0, 2, 3, 0x80, 4, 5, 6, 4294967295u, 100000000},
                                 {},
                                 {0x00, 9, 8, 7, 0x83, 6, 5, 4, 1, 2}}),
               4096);
    ProcessResult result = runOn(mbrlist, disk, {"--json"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(jq(result.output, ".disk"), "\"" + dir.path("disk \\\"quoted\\\".img") + "\"\n");
    EXPECT_EQ(jq(result.output, ".signature"), "true\n");
    EXPECT_EQ(jq(result.output, ".partitions | length"), "4\n");
    EXPECT_EQ(jq(result.output, ".partitions[0]"),
              "{\"number\":1,\"layout\":\"normal\",\"boot\":128,\"type\":6,\"name\":\"BIGDOS\","
              "\"can_boot\":true,\"boot_part\":true,\"begin\":{\"head\":1,\"cylinder\":42,"
              "\"sector\":193},\"end\":{\"head\":254,\"cylinder\":200,\"sector\":255},"
              "\"start\":63,\"size\":4294967295}\n");
    EXPECT_EQ(jq(result.output, ".partitions[1]"),
              "{\"number\":2,\"layout\":\"invalidated\",\"boot\":128,\"type\":7,\"name\":\"HPFS\","
              "\"can_boot\":true,\"boot_part\":false,\"begin\":{\"head\":0,\"cylinder\":3,"
              "\"sector\":2},\"end\":{\"head\":4,\"cylinder\":6,\"sector\":5},"
              "\"start\":4294967295,\"size\":100000000}\n");
    EXPECT_EQ(jq(result.output, ".partitions[2]"),
              "{\"number\":3,\"layout\":\"normal\",\"boot\":0,\"type\":0,\"name\":\"EMPTY\","
              "\"can_boot\":false,\"boot_part\":false,\"begin\":{\"head\":0,\"cylinder\":0,"
              "\"sector\":0},\"end\":{\"head\":0,\"cylinder\":0,\"sector\":0},"
              "\"start\":0,\"size\":0}\n");
    EXPECT_EQ(jq(result.output, ".partitions[3] | [.number, .layout, .type, .name, .can_boot]"),
              "[4,\"normal\",131,\"??????\",false]\n");
}

TEST(ListerJson, ASectorWithoutTheSignature)
{
    TempDir dir;
    BootRecord sector = sectorWith({{0x80, 1, 1, 0, 0x06}});
    sector.signature[1] = 0x55;
    writeImage(dir.path("disk.img"), sector, 512);
    ProcessResult result = runOn(mbrlist, dir.path("disk.img"), {"-J"});
    EXPECT_EQ(jq(result.output, ".signature"), "false\n");
    EXPECT_EQ(jq(result.output, ".partitions[0].name"), "\"BIGDOS\"\n");
}

TEST(ListerJson, AFailedReadPrintsOnlyTheMessage)
{
    ProcessResult result = runOn(mbrlist, "/nonexistent/disk.img", {"--json"});
    EXPECT_EQ(result.output, readError);
    EXPECT_EQ(result.status, 1);
}

}  // namespace
