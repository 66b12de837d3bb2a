// mbrlist --json, parsed back by jq and checked field by field.
#include <gtest/gtest.h>

#include "case_names.h"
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

// Standard output holds the JSON object or nothing, so that a reader such as
// jq never meets the failure message.
TEST(ListerJson, AFailedReadLeavesStandardOutputEmpty)
{
    ProcessResult result = runOn(mbrlist, "/nonexistent/disk.img", {"--json"});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, std::string(readError) +
                                 "mbrlist: /nonexistent/disk.img: No such file or directory\n");
    EXPECT_EQ(result.status, 1);
}

TEST(ListerJson, TheDiskIdAndTheFileSystem)
{
    struct {
        const char* fileSystem;
        std::string bootCode;  // from byte 0
    } cases[] = {
        {"null", ""},
        {"null", "\xEB\x3C\x90" "MSWIN4.1"},  // a jump, but no parameter block
        {"\"fat\"", std::string("\xEB\x3C\x90" "mkfs.fat\x00\x02\x04\x01\x00\x02\x00\x02\x00\x00\xF8", 22)},
        {"\"ntfs\"", "\xEB\x52\x90" "NTFS    "},
        {"\"exfat\"", "\xEB\x76\x90" "EXFAT   "},
    };
    TempDir dir;
    for (const auto& c : cases) {
        BootRecord sector = sectorWith({{0x80, 1, 1, 0, 0x06}});
        std::string bytes = bytesOf(sector);
        bytes.replace(0, c.bootCode.size(), c.bootCode);
        bytes.replace(440, 4, "\x78\x56\x34\xA2");
        writeFile(dir.path("disk.img"), bytes);
        ProcessResult result = runOn(mbrlist, dir.path("disk.img"), {"--json"});
        EXPECT_EQ(jq(result.output, "[.id, .filesystem]"),
                  std::string("[\"0xa2345678\",") + c.fileSystem + "]\n")
            << c.fileSystem;
    }
}

// A path's bytes, and what a strict reader must get back from the JSON text.
struct EscapeCase {
    std::string what;
    std::string name;      // a file name, in bytes
    std::string expected;  // the name read back, in UTF-8
};

const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD

std::vector<EscapeCase> escapeCases()
{
    std::vector<EscapeCase> cases = {
        {"quote", "a\"b", "a\"b"},
        {"backslash", "a\\b", "a\\b"},
        {"delete", "a\x7F", "a\x7F"},
        {"two byte character", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"three byte character", "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"four byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"highest character", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"lead F5h", "a\xF5\x80", "a" + replacement + replacement},
        {"lead F8h of five bytes", "\xF8\x80\x80\x80\x80", replacement + replacement + replacement +
                                                             replacement + replacement},
        {"lead FFh", "\xFF", replacement},
        {"lone continuation byte", "a\x80" "b", "a" + replacement + "b"},
        {"overlong C0h", "\xC0\xAF", replacement + replacement},
        {"overlong C1h", "\xC1\xBF", replacement + replacement},
        {"overlong E0h 80h", "\xE0\x80\xAF", replacement + replacement + replacement},
        {"overlong F0h 80h", "\xF0\x80\x80\xAF", replacement + replacement + replacement + replacement},
        {"surrogate EDh A0h 80h", "\xED\xA0\x80", replacement + replacement + replacement},
        {"above U+10FFFF F4h 90h", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
        {"truncated two bytes", "a\xC3", "a" + replacement},
        {"truncated three bytes", "\xE2\x82z", replacement + "z"},
        {"truncated four bytes", "\xF0\x9F\x98", replacement},
        {"truncated then lead", "\xF0\x9F\xF0\x9F\x98\x80", replacement + "\xF0\x9F\x98\x80"},
    };
    for (int byte = 1; byte < 0x20; ++byte) {
        char what[32];
        snprintf(what, sizeof what, "control %02Xh", byte);
        std::string name = "a" + std::string(1, (char)byte) + "b";
        cases.push_back({what, name, name});
    }
    return cases;
}

void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.what; }

class JsonEscapes : public testing::TestWithParam<EscapeCase> {};

// Python's json module and its strict UTF-8 decoder read the object back: it
// rejects control characters left raw in a string and any byte that is not UTF-8.
TEST_P(JsonEscapes, AStrictReaderGetsThePathBack)
{
    const EscapeCase& c = GetParam();
    TempDir dir;
    std::string disk = dir.path(c.name);
    writeImage(disk, sectorWith({{0x80, 1, 1, 0, 0x06}}), 512);
    ProcessResult result = runOn(mbrlist, disk, {"--json"});
    ASSERT_EQ(result.status, 0) << result.errors;
    writeFile(dir.path("table.json"), result.output);
    ProcessResult read = runProgram(
        "/usr/bin/python3",
        {"-c",
         "import json, sys\n"
         "text = open(sys.argv[1], 'rb').read().decode('utf-8', 'strict')\n"
         "sys.stdout.buffer.write(json.loads(text)['disk'].encode('utf-8'))\n",
         dir.path("table.json")});
    ASSERT_EQ(read.status, 0) << read.errors;
    EXPECT_EQ(read.output, dir.path(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Paths, JsonEscapes, testing::ValuesIn(escapeCases()), NamedByWhat());

}  // namespace
