// The programs' JSON objects, parsed back by jq and checked member by member:
// mbrlist's table, and the writers' report of a run.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include "case_names.h"
#include "host_programs.h"
#include "messages.h"
#include "sector.h"

namespace {

// What jq makes of the JSON text with the filter, one line per result.
std::string jq(const std::string& json, const std::string& filter)
{
    // jq reads the text from a file that goes away with the directory. With -c each result is one
    // compact line ending in a line break, and strings keep their quotes, which is why expected
    // answers carry both. The check is an EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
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
              "{\"number\":1,\"layout\":\"normal\",\"boot\":128,\"type\":6,\"type_hex\":\"6\",\"name\":\"BIGDOS\","
              "\"can_boot\":true,\"boot_part\":true,\"begin\":{\"head\":1,\"cylinder\":42,"
              "\"sector\":193},\"end\":{\"head\":254,\"cylinder\":200,\"sector\":255},"
              "\"start\":63,\"size\":4294967295}\n");
    EXPECT_EQ(jq(result.output, ".partitions[1]"),
              "{\"number\":2,\"layout\":\"invalidated\",\"boot\":128,\"type\":7,\"type_hex\":\"7\",\"name\":\"HPFS\","
              "\"can_boot\":true,\"boot_part\":false,\"begin\":{\"head\":0,\"cylinder\":3,"
              "\"sector\":2},\"end\":{\"head\":4,\"cylinder\":6,\"sector\":5},"
              "\"start\":4294967295,\"size\":100000000}\n");
    EXPECT_EQ(jq(result.output, ".partitions[2]"),
              "{\"number\":3,\"layout\":\"normal\",\"boot\":0,\"type\":0,\"type_hex\":\"0\",\"name\":\"EMPTY\","
              "\"can_boot\":false,\"boot_part\":false,\"begin\":{\"head\":0,\"cylinder\":0,"
              "\"sector\":0},\"end\":{\"head\":0,\"cylinder\":0,\"sector\":0},"
              "\"start\":0,\"size\":0}\n");
    EXPECT_EQ(jq(result.output, ".partitions[3] | [.number, .layout, .type, .type_hex, .name, .can_boot]"),
              "[4,\"normal\",131,\"83\",\"??????\",false]\n");
}

// The type as sfdisk --json gives it, for every system id: hexadecimal in
// lower case without leading zeros.
TEST(ListerJson, TheTypeAsSfdiskWritesIt)
{
    TempDir dir;
    const std::string disk = dir.path("disk.img");
    for (unsigned id : {0x01u, 0x0Fu, 0x83u, 0xEEu, 0xFFu}) {
        writeImage(disk, sectorWith({{0x00, 0, 2, 0, (uint8_t)id, 0, 0, 0, 2048, 1000}}), 4 << 20);
        ProcessResult listed = runOn(mbrlist, disk, {"--json"});
        ProcessResult sfdisk = runProgram("/sbin/sfdisk", {"--json", disk});
        ASSERT_EQ(sfdisk.status, 0) << sfdisk.errors;
        EXPECT_EQ(jq(listed.output, ".partitions[0].type_hex"),
                  jq(sfdisk.output, ".partitiontable.partitions[0].type"))
            << std::hex << id;
    }
}

TEST(ListerJson, ASectorWithoutTheSignature)
{
    TempDir dir;
    BootRecord sector = sectorWith({{0x80, 1, 1, 0, 0x06}});
    // The last byte is 55h where the signature needs AAh. The entries are still listed, and only
    // the signature member tells the difference.
    sector.signature[1] = 0x55;
    writeImage(dir.path("disk.img"), sector, 512);
    ProcessResult result = runOn(mbrlist, dir.path("disk.img"), {"-J"});
    EXPECT_EQ(jq(result.output, ".signature"), "false\n");
    EXPECT_EQ(jq(result.output, ".partitions[0].name"), "\"BIGDOS\"\n");
}

// A failed read is an object too, so that a reader such as jq always meets
// one: the disk, the reason said on standard error and the status.
TEST(ListerJson, AFailedReadIsAnObject)
{
    for (const std::string& program : {mbrlist, mbrtrace}) {
        ProcessResult result = runOn(program, "/nonexistent/disk.img", {"--json"});
        EXPECT_EQ(result.output, "{\"disk\": \"/nonexistent/disk.img\", \"reason\": \"No such file or directory\", "
                                 "\"status\": 1}\n")
            << nameOf(program);
        EXPECT_EQ(result.errors, nameOf(program) + ": /nonexistent/disk.img: No such file or directory\n");
        EXPECT_EQ(result.status, 1);
    }
}

TEST(ListerJson, TheDiskIdAndTheFileSystem)
{
    // A jump and a maker's name are not enough to be taken for FAT, as the second case shows. The
    // FAT bytes go on with 00h 02h, which is 512 bytes per sector, and their length of 22 is given
    // because the text holds zero bytes that would otherwise end it.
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
        // As many bytes are replaced as are put in, so the sector keeps its size and the table its
        // place; the empty case changes nothing.
        bytes.replace(0, c.bootCode.size(), c.bootCode);
        // The disk id is stored low byte first, so 78 56 34 A2 reads as 0xa2345678. Its top bit is
        // set, which would show up a value widened as signed.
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
    // Used as the test's name through NamedByWhat and printed by PrintTo, so it should differ from
    // case to case.
    std::string what;
    std::string name;      // a file name, in bytes
    std::string expected;  // the name read back, in UTF-8
};

const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD

// These cases fix how many replacement characters stand for bad bytes. A sequence cut short counts
// as one, so F0h 9Fh 98h gives a single replacement. A byte that cannot continue the sequence
// starts a new error, so E0h 80h AFh gives three. Valid characters next to bad bytes must survive.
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
    // Zero is left out because a file name cannot hold it. The other control characters are
    // expected back unchanged, which works only if the JSON text escapes them.
    for (int byte = 1; byte < 0x20; ++byte) {
        char what[32];
        snprintf(what, sizeof what, "control %02Xh", byte);
        std::string name = "a" + std::string(1, (char)byte) + "b";
        cases.push_back({what, name, name});
    }
    return cases;
}

// GoogleTest finds this function by the parameter's type and uses it in its messages, so a case is
// shown by its description and not as raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.what; }

class JsonEscapes : public testing::TestWithParam<EscapeCase> {};

// Python's json module and its strict UTF-8 decoder read the object back: it
// rejects control characters left raw in a string and any byte that is not UTF-8.
TEST_P(JsonEscapes, AStrictReaderGetsThePathBack)
{
    const EscapeCase& c = GetParam();
    TempDir dir;
    std::string disk = dir.path(c.name);
    // The image is created under the raw bytes of the name, so the directory's file system must
    // accept names that are not UTF-8.
    writeImage(disk, sectorWith({{0x80, 1, 1, 0, 0x06}}), 512);
    ProcessResult result = runOn(mbrlist, disk, {"--json"});
    ASSERT_EQ(result.status, 0) << result.errors;
    writeFile(dir.path("table.json"), result.output);
    // The file is read and the answer written as bytes, which keeps Python's locale settings out
    // of the comparison. A decoding or parsing error ends the script with a nonzero status, and
    // its message shows in the failure.
    ProcessResult read = runProgram(
        "/usr/bin/python3",
        {"-c",
         "import json, sys\n"
         "text = open(sys.argv[1], 'rb').read().decode('utf-8', 'strict')\n"
         "sys.stdout.buffer.write(json.loads(text)['disk'].encode('utf-8'))\n",
         dir.path("table.json")});
    ASSERT_EQ(read.status, 0) << read.errors;
    // The script adds no line break, unlike jq, so the path is compared as it stands.
    EXPECT_EQ(read.output, dir.path(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Paths, JsonEscapes, testing::ValuesIn(escapeCases()), NamedByWhat());

// The writers' object: every run that read the disk and did not fail to
// write it reports one, its members always the same, of the same types.
const std::string writerMembers =
    "[\"disk\",\"result\",\"message\",\"changed\",\"written\",\"dry_run\",\"backup\","
    "\"signature\",\"filesystem\",\"partitions\",\"trace_before\",\"trace_after\","
    "\"warnings\",\"reason\",\"status\"]\n";
const std::string writerTypes =
    "[\"string\",\"string\",\"boolean\",\"boolean\",\"boolean\",\"boolean\",\"array\","
    "\"array\",\"number\"]\n";
const char* const typesFilter =
    "[.disk, .result, .changed, .written, .dry_run, .signature, .partitions, .warnings, "
    ".status] | map(type)";
const std::string entryMembers =
    "[[\"number\",\"boot\",\"type\",\"type_hex\",\"changed\",\"before\",\"after\"],"
    "[\"layout\",\"boot_part\"],[\"layout\",\"boot_part\"]]\n";
// What differs from run to run: the members that may be null are given by type.
const char* const valuesFilter =
    "[.result, .message, .changed, .written, .dry_run, (.backup | type), (.reason | type), "
    "(.trace_before | type), (.trace_after | type), .status]";

BootRecord withoutSignature(BootRecord sector)
{
    // The sector was passed by value, so the shared constants given to this function stay as they
    // are.
    sector.signature[1] = 0x00;
    return sector;
}

BootRecord fatBootSector(BootRecord sector)
{
    // These 22 bytes lie well before the table at offset 446 and the signature, so the sector
    // keeps its active partition and is refused for its file system alone.
    const uint8_t start[] = {0xEB, 0x3C, 0x90, 'm', 'k', 'f', 's', '.', 'f', 'a', 't',
                             0x00, 0x02, 0x04, 0x01, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0xF8};
    memcpy(sector.bootCode, start, sizeof start);
    return sector;
}

// The two sectors describe the same partition, with 80h and 06h exchanged between bytes 0 and 4.
// One is what mbrinval has to change, the other what mbrvalid has to change.
const BootRecord activeSector = sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 99, 63, 100737}});
const BootRecord invalidSector = sectorWith({{0x06, 1, 1, 0, 0x80, 15, 63, 99, 63, 100737}});

struct WriterJsonCase {
    std::string what;
    std::string program;
    BootRecord sector;
    Arguments options;  // besides --json and --backup
    std::string values;  // valuesFilter's answer
    // Whether the file named by --backup must exist after the run.
    bool backupMade;
};

// Without this GoogleTest would print the whole structure, sector included, as bytes.
void PrintTo(const WriterJsonCase& c, std::ostream* out) { *out << c.what; }

// The values follow a few rules across the cases. Runs that end with status 1 give a reason and no
// traces, and runs with status 0 give both traces and no reason. A backup is named just where the
// sector was written. message is null only for the dry run. changed tells whether entries would
// differ, so it is true even where the missing signature or the FAT sector stops the write.
std::vector<WriterJsonCase> writerJsonCases()
{
    // Results that look alike are kept apart: "unchanged" means the bootable entry is already
    // swapped, "nothing_to_do" that mbrinval found no bootable entry. The refusal comes from id
    // 00h, since swapping would put 00h in byte 0, where it reads as a normal entry that is not
    // bootable, and the mark would be lost.
    return {
        {"mbrinval writes", mbrinval, activeSector, {},
         "[\"written\",\"All bootable partitions have been invalidated\",true,true,false,"
         "\"string\",\"null\",\"object\",\"object\",0]\n",
         true},
        {"mbrinval on its own sector", mbrinval, invalidSector, {},
         "[\"unchanged\",\"All bootable partitions have been invalidated\",false,false,false,"
         "\"null\",\"null\",\"object\",\"object\",0]\n",
         false},
        {"mbrinval with nothing to do", mbrinval, sectorWith({{0x00, 1, 1, 0, 0x06}}), {},
         "[\"nothing_to_do\",\"No bootable partitions are defined\",false,false,false,"
         "\"null\",\"null\",\"object\",\"object\",0]\n",
         false},
        {"mbrinval refuses", mbrinval, sectorWith({{0x80, 1, 1, 0, 0x00}}), {},
         "[\"refused\",\"Partition 1 cannot be invalidated - system id 00h\",false,false,false,"
         "\"null\",\"string\",\"null\",\"null\",1]\n",
         false},
        {"mbrinval dry run", mbrinval, activeSector, {"--dry-run"},
         "[\"dry_run\",null,true,false,true,\"null\",\"null\",\"object\",\"object\",0]\n",
         false},
        {"mbrinval without the signature", mbrinval, withoutSignature(activeSector), {},
         "[\"no_signature\",\"Boot record lacks signature 55AAh - nothing written\",true,false,"
         "false,\"null\",\"string\",\"null\",\"null\",1]\n",
         false},
        {"mbrinval on a FAT boot sector", mbrinval, fatBootSector(activeSector), {},
         "[\"not_partition_table\",\"Boot record is not a partition table - nothing written\","
         "true,false,false,\"null\",\"string\",\"null\",\"null\",1]\n",
         false},
        {"mbrvalid writes", mbrvalid, invalidSector, {},
         "[\"written\",\"All bootable partitions have been re-validated\",true,true,false,"
         "\"string\",\"null\",\"object\",\"object\",0]\n",
         true},
        {"mbrvalid with nothing to do", mbrvalid, activeSector, {},
         "[\"nothing_to_do\",\"All bootable partitions have been validated\",false,false,false,"
         "\"null\",\"null\",\"object\",\"object\",0]\n",
         false},
    };
}

class WriterJson : public testing::TestWithParam<WriterJsonCase> {};

TEST_P(WriterJson, OneObjectOfTheSameMembers)
{
    const WriterJsonCase& c = GetParam();
    TempDir dir;
    const std::string disk = dir.path("disk.img");
    const std::string backup = dir.path("before.mbr");
    writeImage(disk, c.sector, 4096);
    // The case is shared and constant, so the options are copied before the common arguments are
    // added.
    Arguments arguments = c.options;
    arguments.insert(arguments.end(), {"--json", "--backup", backup});
    ProcessResult result = runOn(c.program, disk, arguments);
    // keys_unsorted keeps the members in the order they were written, so their order is checked
    // along with their names.
    EXPECT_EQ(jq(result.output, "keys_unsorted"), writerMembers);
    EXPECT_EQ(jq(result.output, typesFilter), writerTypes);
    EXPECT_EQ(jq(result.output, ".partitions | length"), "4\n");
    // The second entry is not set in the sectors used here, so this also shows that an entry
    // without a partition has the full set of members.
    EXPECT_EQ(jq(result.output, ".partitions[1] | [keys_unsorted, (.before | keys_unsorted), "
                                "(.after | keys_unsorted)]"),
              entryMembers);
    EXPECT_EQ(jq(result.output, valuesFilter), c.values);
    // The number inside the object is compared with the exit status of the process, so the two
    // cannot drift apart.
    EXPECT_EQ(jq(result.output, ".status"), std::to_string(result.status) + "\n")
        << "the object's status is the run's";
    EXPECT_EQ(jq(result.output, ".disk"), "\"" + disk + "\"\n");
    // The comparison works both ways: a missing backup fails, and so does one left behind by a run
    // that wrote nothing.
    EXPECT_EQ(access(backup.c_str(), F_OK) == 0, c.backupMade);
    if (c.backupMade) {
        EXPECT_EQ(jq(result.output, ".backup"), "\"" + backup + "\"\n");
        // The backup must hold the sector as it was before the run, not the one written.
        EXPECT_EQ(readFile(backup), bytesOf(c.sector));
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, WriterJson, testing::ValuesIn(writerJsonCases()), NamedByWhat());

// Each entry before and after, in mbrlist's words: the layout, and byte 0 as
// the boot partition's mark.
TEST(WriterJsonEntries, BeforeAndAfterTheSwap)
{
    TempDir dir;
    const std::string disk = dir.path("disk.img");
    writeImage(disk, sectorWith({{0x80, 1, 1, 0, 0x06}, {0x00, 1, 1, 0, 0x83}}), 4096);
    ProcessResult result = runOn(mbrinval, disk, {"-J"});
    EXPECT_EQ(jq(result.output, ".partitions[0]"),
              "{\"number\":1,\"boot\":128,\"type\":6,\"type_hex\":\"6\",\"changed\":true,"
              "\"before\":{\"layout\":\"normal\",\"boot_part\":true},"
              "\"after\":{\"layout\":\"invalidated\",\"boot_part\":false}}\n");
    EXPECT_EQ(jq(result.output, ".partitions[1]"),
              "{\"number\":2,\"boot\":0,\"type\":131,\"type_hex\":\"83\",\"changed\":false,"
              "\"before\":{\"layout\":\"normal\",\"boot_part\":false},"
              "\"after\":{\"layout\":\"normal\",\"boot_part\":false}}\n");

    result = runOn(mbrvalid, disk, {"-J"});
    EXPECT_EQ(jq(result.output, ".partitions[0] | [.changed, .before.layout, .after.layout]"),
              "[true,\"invalidated\",\"normal\"]\n");
}

// The traces are mbrtrace's objects: the one before is mbrtrace's of the disk
// as it was, the one after mbrtrace's of the disk as the writer left it; what
// a PC that boots by UEFI does is among the warnings.
TEST(WriterJsonTraces, AreMbrtracesOwnObjects)
{
    TempDir dir;
    const std::string disk = dir.path("disk.img");
    // The sample is copied because mbrinval writes to the disk it is given.
    writeFile(disk, readFile(sampleImage));
    // This trace has to be taken before mbrinval runs, and the other one after it, since the disk
    // differs between them. disk and uefi are removed because the writers' trace objects are
    // expected without them.
    const std::string before = jq(runOn(mbrtrace, disk, {"--json"}).output, "del(.disk, .uefi)");
    ProcessResult result = runOn(mbrinval, disk, {"--json"});
    const std::string after = jq(runOn(mbrtrace, disk, {"--json"}).output, "del(.disk, .uefi)");
    EXPECT_EQ(jq(result.output, ".result"), "\"written\"\n");
    EXPECT_EQ(jq(result.output, ".trace_before"), before);
    EXPECT_EQ(jq(result.output, ".trace_after"), after);
    // The first three names are checked on their own, so that two equal but empty answers from jq
    // could not pass as matching traces.
    EXPECT_EQ(jq(result.output, ".trace_after | keys_unsorted | .[0:3]"),
              "[\"outcome\",\"end\",\"partition\"]\n");
}

// The warnings are data: a kind for scripts and the words said on standard
// error, where they are said too.
TEST(WriterJsonWarnings, AreListedAndSaid)
{
    TempDir dir;
    const std::string disk = dir.path("disk.img");
    // Partition 4 is marked bootable, so mbrinval swaps it too. Its byte 4 then holds 80h in place
    // of EEh, the id by which a GUID partition table is recognised.
    writeImage(disk, sectorWith({{0x80, 1, 1, 0, 0x83}, {}, {}, {0x80, 0, 0, 0, 0xEE}}), 4096);
    ProcessResult result = runOn(mbrinval, disk, {"--json"});
    const std::string hidden =
        "partition 4 is the protective entry of a GUID partition table; until mbrvalid runs, "
        "Linux and partitioning tools see no GUID partition table on this disk";
    // The filter picks out this one kind, so other warnings about the same disk do not disturb the
    // test.
    EXPECT_EQ(jq(result.output, "[.warnings[] | select(.kind == \"guid_table_hidden\")]"),
              "[{\"kind\":\"guid_table_hidden\",\"message\":\"" + hidden + "\"}]\n");
    // The text is searched for and not compared whole, because standard error may carry more than
    // this warning.
    EXPECT_NE(result.errors.find("mbrinval: warning: " + disk + ": " + hidden + "\n"),
              std::string::npos)
        << result.errors;
}

// A run that could not read the disk, or could not write it, reports an
// object too, of the same members: what it did not get to is null (the
// sector it could not read) and the reason is the one said on standard error,
// where the DOS program's line is not.
struct JsonFailureCase {
    std::string what;
    std::string program;
    const char* fault;  // for the fault-injecting library, or nullptr
    std::string values;  // [.result, .message, .changed, .written, .signature, (.partitions | type)]
    std::string reason;  // with DISK for the disk
};

void PrintTo(const JsonFailureCase& c, std::ostream* out) { *out << c.what; }

class WriterJsonFailure : public testing::TestWithParam<JsonFailureCase> {};

TEST_P(WriterJsonFailure, IsAnObjectWithTheReason)
{
    const JsonFailureCase& c = GetParam();
    TempDir dir;
    std::string disk = dir.path("disk.img");
    writeImage(disk, c.program == mbrinval ? activeSector : invalidSector, 4096);
    Environment environment;
    if (c.fault)
        environment = {{"LD_PRELOAD", FAULT_INJECT_PATH}, {"MBR_DISK", disk}, {"MBR_FAULT", c.fault}};
    else
        disk = dir.path("missing.img");
    ProcessResult result = runOn(c.program, disk, {"--json"}, environment);
    EXPECT_EQ(result.status, 1);
    std::string reason = c.reason;
    reason.replace(reason.find("DISK"), 4, disk);
    EXPECT_EQ(result.errors, nameOf(c.program) + ": " + reason + "\n");
    EXPECT_EQ(jq(result.output, "keys_unsorted"), writerMembers);
    EXPECT_EQ(jq(result.output, "[.result, .message, .changed, .written, .signature, (.partitions | type)]"),
              c.values);
    EXPECT_EQ(jq(result.output, "[.disk, .reason, .status]"),
              "[\"" + disk + "\",\"" + reason.substr(reason.find(": ") + 2) + "\",1]\n");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WriterJsonFailure,
    testing::Values(
        JsonFailureCase{"mbrinval on a missing disk", mbrinval, nullptr,
                        "[\"read_failed\",null,false,false,null,\"null\"]\n", "DISK: No such file or directory"},
        JsonFailureCase{"mbrvalid on a missing disk", mbrvalid, nullptr,
                        "[\"read_failed\",null,false,false,null,\"null\"]\n", "DISK: No such file or directory"},
        JsonFailureCase{"mbrinval on a failing write", mbrinval, "write-fails",
                        "[\"write_failed\",null,true,false,true,\"array\"]\n",
                        "DISK: cannot write: Input/output error"},
        JsonFailureCase{"mbrvalid on a failing read", mbrvalid, "read-fails",
                        "[\"read_failed\",null,false,false,null,\"null\"]\n", "DISK: cannot read: Input/output error"}),
    NamedByWhat());

}  // namespace
