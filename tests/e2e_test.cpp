// The built host programs, run as a user runs them, on disk image files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "process.h"
#include "sector.h"
#include "table_text.h"

namespace {

const std::string mbrlist = MBRLIST_PATH;
const std::string mbrinval = MBRINVAL_PATH;
const std::string mbrvalid = MBRVALID_PATH;

const char* const readError = "Error reading boot record - rc = -1\n";
const char* const updateError = "Error updating boot record - rc = -1\n";

ProcessResult run(const std::string& program, const std::string& disk,
                  Environment environment = {})
{
    environment["MBR_DISK"] = disk;
    return runProgram(program, environment);
}

// An image of a few sectors whose bytes past the boot record are all different,
// so that a stray write past byte 511 shows.
std::string busyImage(const BootRecord& sector)
{
    std::string image = bytesOf(sector);
    for (int i = 0; i < 7 * 512; ++i)
        image += (char)(i * 31 + 7);
    return image;
}

TEST(Lister, ListsTheSampleImage)
{
    const std::string sample = std::string(MBR_SOURCE_DIR) + "/sample/disk.img";
    std::string before = readFile(sample);
    ProcessResult result = run(mbrlist, sample);
    EXPECT_EQ(result.output, expectedTable("sample"));
    EXPECT_EQ(result.output.size(), 960u);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(sample), before);
}

TEST(Lister, IgnoresItsArgumentsAndNeverWrites)
{
    TempDir dir;
    BootRecord sector = sectorWith({{0x06, 1, 1, 0, 0x80, 15, 63, 99, 63, 100737}});
    writeFile(dir.path("disk.img"), busyImage(sector));
    ProcessResult result = run(mbrlist, dir.path("disk.img"));
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> lines = screenLines(result.output);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(rowCells(lines[4]).at(0), "BIGDOS");
    EXPECT_EQ(rowCells(lines[4]).at(1), " YES");
    EXPECT_EQ(rowCells(lines[4]).at(2), "  NO");
    EXPECT_EQ(readFile(dir.path("disk.img")), busyImage(sector));
}

TEST(Lister, UnusableDisksGiveTheReadErrorAndStatusOne)
{
    TempDir dir;
    writeFile(dir.path("empty.img"), "");
    writeFile(dir.path("short.img"), bytesOf(patternedSector()).substr(0, 511));
    mkdir(dir.path("folder").c_str(), 0755);
    for (const char* name : {"missing.img", "empty.img", "short.img", "folder"}) {
        std::string disk = dir.path(name);
        for (const std::string& program : {mbrlist, mbrinval, mbrvalid}) {
            ProcessResult result = run(program, disk);
            EXPECT_EQ(result.output, readError) << program << " on " << name;
            EXPECT_EQ(result.errors, "");
            EXPECT_EQ(result.status, 1);
        }
    }
    EXPECT_EQ(readFile(dir.path("short.img")), bytesOf(patternedSector()).substr(0, 511));
    EXPECT_EQ(readFile(dir.path("empty.img")), "");
    struct stat status;
    EXPECT_NE(stat(dir.path("missing.img").c_str(), &status), 0);
}

// Output that cannot be written is not success, even when the disk work was done.
TEST(Output, AFullOutputDeviceEndsInFailure)
{
    TempDir dir;
    writeFile(dir.path("disk.img"), busyImage(sectorWith({{0x80, 1, 1, 0, 0x06}})));
    for (const std::string& program : {mbrlist, mbrinval}) {
        std::string command = "MBR_DISK=" + dir.path("disk.img") + " " + program +
                              " > /dev/full 2> " + dir.path("errors.txt");
        int status = system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << program;
        std::string name = program.substr(program.rfind('/') + 1);
        EXPECT_EQ(readFile(dir.path("errors.txt")), name + ": cannot write standard output\n");
    }
}

// The whole cycle on one image, with the image checked after every step.
TEST(Cycle, ListInvalidateListValidateValidate)
{
    TempDir dir;
    const std::string disk = dir.path("disk.img");
    BootRecord normal = sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 203, 63, 205569},
                                    {0x00, 0, 0xC1, 204, 0x05, 15, 0xFF, 255, 205632, 4000000},
                                    {0x80, 0, 0x81, 0x10, 0x07, 254, 0xFF, 0xFF, 16450560, 99999999}});
    BootRecord invalid = normal;
    invalid.bootInfo.partEntry[0].bootIndicator = 0x06;
    invalid.bootInfo.partEntry[0].systemId = 0x80;
    invalid.bootInfo.partEntry[2].bootIndicator = 0x07;
    invalid.bootInfo.partEntry[2].systemId = 0x80;
    writeFile(disk, busyImage(normal));

    ProcessResult listed = run(mbrlist, disk);
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(readFile(disk), busyImage(normal));

    ProcessResult result = run(mbrinval, disk);
    EXPECT_EQ(result.output, "All bootable partitions have been invalidated\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(disk), busyImage(invalid));

    ProcessResult relisted = run(mbrlist, disk);
    EXPECT_EQ(relisted.status, 0);
    std::vector<std::string> before = screenLines(listed.output);
    std::vector<std::string> after = screenLines(relisted.output);
    ASSERT_EQ(after.size(), 12u);
    for (int line : {4, 8}) {
        std::vector<std::string> cells = rowCells(after[line]);
        std::vector<std::string> expected = rowCells(before[line]);
        expected[2] = "  NO";  // no longer the boot partition, still able to boot
        EXPECT_EQ(cells, expected);
    }
    EXPECT_EQ(after[6], before[6]);
    EXPECT_EQ(readFile(disk), busyImage(invalid));

    result = run(mbrvalid, disk);
    EXPECT_EQ(result.output, "All bootable partitions have been re-validated\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(disk), busyImage(normal));
    EXPECT_EQ(run(mbrlist, disk).output, listed.output);

    result = run(mbrvalid, disk);
    EXPECT_EQ(result.output, "All bootable partitions have been validated\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(disk), busyImage(normal));
}

TEST(Invalidator, RefusesAndWritesNothing)
{
    TempDir dir;
    BootRecord sector = sectorWith({{0x80, 1, 1, 0, 0x06}, {0x80, 0, 0, 0, 0x00}});
    writeFile(dir.path("disk.img"), busyImage(sector));
    ProcessResult result = run(mbrinval, dir.path("disk.img"),
                               {{"MBR_FAULT_LOG", dir.path("calls.log")}, {"LD_PRELOAD", FAULT_INJECT_PATH}});
    EXPECT_EQ(result.output, "Partition 2 cannot be invalidated - system id 00h\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readFile(dir.path("disk.img")), busyImage(sector));
    EXPECT_EQ(readFile(dir.path("calls.log")), "open read\npread 0 512\nclose\n");
}

// What the programs asked of the disk file, from the fault-injecting library.
struct FaultCase {
    const char* program;
    const char* fault;
    const char* message;
    int status;
    const char* calls;  // the log of calls on the disk file
    bool changed;       // whether the image holds the new sector afterwards (a failed
                        // flush or close comes after the bytes reached the file)
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.program << " " << c.fault; }

class DiskFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(DiskFaults, EndWithTheRightMessage)
{
    const FaultCase& c = GetParam();
    TempDir dir;
    const std::string disk = dir.path("disk.img");
    BootRecord normal = sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 99, 63, 100737}});
    BootRecord invalid = sectorWith({{0x06, 1, 1, 0, 0x80, 15, 63, 99, 63, 100737}});
    std::string program = c.program == std::string("mbrinval") ? mbrinval : mbrvalid;
    const BootRecord& from = program == mbrinval ? normal : invalid;
    const BootRecord& to = program == mbrinval ? invalid : normal;
    writeFile(disk, busyImage(from));

    ProcessResult result = run(program, disk,
                               {{"LD_PRELOAD", FAULT_INJECT_PATH},
                                {"MBR_FAULT", c.fault},
                                {"MBR_FAULT_LOG", dir.path("calls.log")}});

    EXPECT_EQ(result.output, c.message);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(readFile(dir.path("calls.log")), c.calls);
    std::string image = readFile(disk);
    EXPECT_EQ(image.size(), busyImage(from).size());
    EXPECT_EQ(image.substr(512), busyImage(from).substr(512)) << "nothing past byte 511";
    EXPECT_EQ(image, busyImage(c.changed ? to : from));
}

const char* const readCalls = "open read\npread 0 512\nclose\n";
const char* const invalidated = "All bootable partitions have been invalidated\n";
const char* const revalidated = "All bootable partitions have been re-validated\n";

INSTANTIATE_TEST_SUITE_P(
    Faults, DiskFaults,
    testing::Values(
        FaultCase{"mbrinval", "none", invalidated, 0,
                  "open read\npread 0 512\nclose\nopen write\npwrite 0 512\nfsync\nclose\n", true},
        FaultCase{"mbrinval", "open-fails", readError, 1, "open read\n", false},
        FaultCase{"mbrinval", "read-fails", readError, 1, "open read\npread 0 512\nclose\n", false},
        FaultCase{"mbrinval", "read-pieces", invalidated, 0,
                  "open read\npread 0 512\npread 100 412\npread 200 312\npread 300 212\n"
                  "pread 400 112\npread 500 12\nclose\nopen write\npwrite 0 512\nfsync\nclose\n",
                  true},
        FaultCase{"mbrinval", "read-interrupted", invalidated, 0,
                  "open read\npread 0 512\npread 0 512\nclose\n"
                  "open write\npwrite 0 512\nfsync\nclose\n",
                  true},
        FaultCase{"mbrinval", "write-fails", updateError, 1,
                  "open read\npread 0 512\nclose\nopen write\npwrite 0 512\nclose\n", false},
        FaultCase{"mbrinval", "disk-full", updateError, 1,
                  "open read\npread 0 512\nclose\nopen write\npwrite 0 512\nclose\n", false},
        FaultCase{"mbrinval", "write-stalls", updateError, 1,
                  "open read\npread 0 512\nclose\nopen write\npwrite 0 512\nclose\n", false},
        FaultCase{"mbrinval", "write-pieces", invalidated, 0,
                  "open read\npread 0 512\nclose\nopen write\npwrite 0 512\npwrite 100 412\n"
                  "pwrite 200 312\npwrite 300 212\npwrite 400 112\npwrite 500 12\nfsync\nclose\n",
                  true},
        FaultCase{"mbrinval", "write-interrupted", invalidated, 0,
                  "open read\npread 0 512\nclose\nopen write\npwrite 0 512\npwrite 0 512\n"
                  "fsync\nclose\n",
                  true},
        FaultCase{"mbrinval", "flush-fails", updateError, 1,
                  "open read\npread 0 512\nclose\nopen write\npwrite 0 512\nfsync\nclose\n", true},
        FaultCase{"mbrinval", "close-fails", updateError, 1,
                  "open read\npread 0 512\nclose\nopen write\npwrite 0 512\nfsync\nclose\n", true},
        FaultCase{"mbrvalid", "open-fails", readError, 1, "open read\n", false},
        FaultCase{"mbrvalid", "read-fails", readError, 1, readCalls, false},
        FaultCase{"mbrvalid", "write-fails", updateError, 1,
                  "open read\npread 0 512\nclose\nopen write\npwrite 0 512\nclose\n", false},
        FaultCase{"mbrvalid", "disk-full", updateError, 1,
                  "open read\npread 0 512\nclose\nopen write\npwrite 0 512\nclose\n", false},
        FaultCase{"mbrvalid", "flush-fails", updateError, 1,
                  "open read\npread 0 512\nclose\nopen write\npwrite 0 512\nfsync\nclose\n", true},
        FaultCase{"mbrvalid", "write-pieces", revalidated, 0,
                  "open read\npread 0 512\nclose\nopen write\npwrite 0 512\npwrite 100 412\n"
                  "pwrite 200 312\npwrite 300 212\npwrite 400 112\npwrite 500 12\nfsync\nclose\n",
                  true}));

TEST(Terminal, ShowsTwelveLinesOfEightyBoxDrawnColumns)
{
    const std::string sample = std::string(MBR_SOURCE_DIR) + "/sample/disk.img";
    ProcessResult result = runOnTerminal(mbrlist, {{"MBR_DISK", sample}, {"LANG", "C.UTF-8"},
                                                   {"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(result.status, 0);
    std::string expected = readFile(std::string(MBR_TEST_SOURCE_DIR) + "/expected/sample.txt");
    std::string shown;
    for (char c : result.output)
        if (c != '\r')  // the terminal turns each line feed into CR LF
            shown += c;
    EXPECT_EQ(shown, expected);
    std::istringstream lines(shown);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_EQ(convertText(line, "UTF-8", "UTF-32LE").size(), 80u * 4) << line;
    EXPECT_EQ(count, 12);
}

TEST(Terminal, AWidenedRowWrapsAsOnTheDosConsole)
{
    TempDir dir;
    writeFile(dir.path("disk.img"),
              bytesOf(sectorWith({{0x80, 1, 1, 0, 0x06, 0, 0, 0, 100000000, 7}})));
    ProcessResult redirected = run(mbrlist, dir.path("disk.img"));
    ProcessResult shown = runOnTerminal(mbrlist, {{"MBR_DISK", dir.path("disk.img")},
                                                  {"LC_ALL", "C.UTF-8"}});
    // 961 characters: twelve full lines, and the last corner alone on a
    // thirteenth, where the cursor stays.
    ASSERT_EQ(redirected.output.size(), 961u);
    std::string expected;
    for (const std::string& line : screenLines(redirected.output))
        expected += line == "┘" ? line : line + "\r\n";
    EXPECT_EQ(shown.output, expected);
}

TEST(Terminal, MessagesEndWithOneLineEnd)
{
    ProcessResult shown = runOnTerminal(mbrlist, {{"MBR_DISK", "/nonexistent/disk.img"}});
    EXPECT_EQ(shown.output, "Error reading boot record - rc = -1\r\n");
    EXPECT_EQ(shown.status, 1);
}

TEST(Terminal, WithoutUtf8TheBoxIsDrawnInAscii)
{
    const std::string sample = std::string(MBR_SOURCE_DIR) + "/sample/disk.img";
    ProcessResult shown = runOnTerminal(mbrlist, {{"MBR_DISK", sample}, {"LC_ALL", "C"}});
    std::string firstLine = shown.output.substr(0, shown.output.find('\r'));
    EXPECT_EQ(firstLine, "+------+----+----+--------------------+--------------------+---------+---------+");
}

}  // namespace
