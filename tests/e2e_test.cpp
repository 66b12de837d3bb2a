// The built Linux programs, run as a user runs them, on disk image files: the
// lister's three output forms, the whole cycle, and every disk fault.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string.h>
#include <sys/wait.h>

#include <sstream>

#include "case_names.h"
#include "host_programs.h"
#include "messages.h"
#include "sector.h"
#include "table_text.h"

namespace {

// Passing the locale explicitly makes the expected characters independent of the locale of whoever
// runs the tests: the same image is compared with one expected file under UTF-8 and with another
// under plain C.
const Environment utf8 = {{"LC_ALL", "C.UTF-8"}};
const Environment plainC = {{"LC_ALL", "C"}};

// An image of a few sectors whose bytes past the boot record are all different,
// so that a stray write past byte 511 shows.
std::string busyImage(const BootRecord& sector)
{
    // The sector takes 512 bytes and the loop adds 7 * 512, so the image is 4096 bytes long.
    std::string image = bytesOf(sector);
    // Since 31 is odd, the byte runs through 256 different values before the pattern repeats: 7,
    // 38, 69 and so on. The result depends on the sector alone, so tests call this again to build
    // the image they expect instead of keeping a copy.
    for (int i = 0; i < 7 * 512; ++i)
        image += (char)(i * 31 + 7);
    return image;
}

// The expected tables are read from the source tree, so a deliberate change to the table's layout
// has to be made in those files as well.
std::string expectedText(const std::string& name)
{
    return readFile(std::string(MBR_TEST_SOURCE_DIR) + "/expected/" + name + ".txt");
}

// The text table byte for byte, in a UTF-8 locale and in the C locale.
TEST(ListerText, TheSampleImageInEachCharacterSet)
{
    std::string before = readFile(sampleImage);
    ProcessResult boxes = runOn(mbrlist, sampleImage, {}, utf8);
    EXPECT_EQ(boxes.output, expectedText("sample"));
    EXPECT_EQ(boxes.errors, "");
    EXPECT_EQ(boxes.status, 0);
    ProcessResult ascii = runOn(mbrlist, sampleImage, {}, plainC);
    EXPECT_EQ(ascii.output, expectedText("sample-ascii"));
    EXPECT_EQ(ascii.status, 0);
    EXPECT_EQ(readFile(sampleImage), before) << "listing never writes";
}

// Values of nine and ten digits widen both sector columns of the whole table.
TEST(ListerText, WideValuesKeepTheTableAligned)
{
    TempDir dir;
    // The first start sector has nine digits. The second count, 4294967295, is the largest value a
    // 32-bit field can hold and has ten.
    writeFile(dir.path("disk.img"),
              bytesOf(sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 99, 123456789, 7},
                                  {0x00, 0, 0, 0, 0x07, 0, 0, 0, 5, 4294967295u}})));
    ProcessResult result = runOn(mbrlist, dir.path("disk.img"), {}, utf8);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, expectedText("wide"));
    // Box characters take several bytes in UTF-8, so the byte length of a line says nothing about
    // its width. In UTF-32LE a character takes four bytes, so 84 * 4 bytes means 84 columns, four
    // more than the 80 of the ordinary table. The count of 12 also keeps the loop from passing on
    // empty output.
    std::istringstream lines(result.output);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_EQ(convertText(line, "UTF-8", "UTF-32LE").size(), 84u * 4) << line;
    EXPECT_EQ(count, 12);
}

// The raw table is 12 lines of 80 one-byte characters, and 12 * 80 = 960 leaves no room for line
// ends: a full line wraps by itself on an 80-column console. A check that splits this output must
// therefore cut it by width and not by line feeds.
TEST(ListerRaw, GivesTheDosBytes)
{
    ProcessResult result = runOn(mbrlist, sampleImage, {"--raw"}, utf8);
    EXPECT_EQ(result.output, expectedTable("sample"));
    EXPECT_EQ(result.output.size(), 960u);
    EXPECT_EQ(runOn(mbrlist, sampleImage, {"-r"}).output, result.output);

    // A nine-digit value widens its own row only, as on the DOS console.
    TempDir dir;
    // 100000000 is the smallest nine-digit number. It makes its row one byte longer and leaves the
    // other rows alone, so the total goes from 960 to 961.
    writeFile(dir.path("disk.img"),
              bytesOf(sectorWith({{0x80, 1, 1, 0, 0x06, 0, 0, 0, 100000000, 7}})));
    EXPECT_EQ(runOn(mbrlist, dir.path("disk.img"), {"--raw"}).output.size(), 961u);
}

TEST(ListerText, OnATerminalAsInAFile)
{
    // A program can tell a terminal from a file and behave differently, so the same expected text
    // is checked again through a terminal.
    ProcessResult shown = runOnTerminal(mbrlist, {sampleImage}, utf8);
    EXPECT_EQ(shown.status, 0);
    std::string text;
    for (char c : shown.output)
        if (c != '\r')  // the terminal turns each line feed into CR LF
            text += c;
    EXPECT_EQ(text, expectedText("sample"));
    ProcessResult ascii = runOnTerminal(mbrlist, {sampleImage}, plainC);
    // Only the first line is compared, up to the CR that the terminal puts before the line feed.
    // If there were no CR, find would give npos and the whole output would be compared, which
    // fails.
    EXPECT_EQ(ascii.output.substr(0, ascii.output.find('\r')),
              "+------+----+----+--------------------+--------------------+---------+---------+");
}

// Puts the real path into an expected text, since the temporary directory is known only while the
// test runs. The search starts again from the beginning after a replacement, so the path itself
// must not contain DISK in capitals, or the loop would not end. An empty text stays empty, which
// stands for no notes expected.
std::string withDisk(std::string text, const std::string& disk)
{
    for (size_t at; (at = text.find("DISK")) != std::string::npos;)
        text.replace(at, 4, disk);
    return text;
}

// Notes under the table on standard error, where the sector is not a plain
// partition table; the table itself stays the DOS program's.
struct NoteCase {
    std::string what;
    BootRecord sector;
    Arguments options;
    std::string notes;  // with DISK for the disk
    // When false, the comparison with the plain image is skipped, because the output rightly
    // differs: the entries are others, or the JSON form carries the missing signature as data.
    bool tableAsPlain;  // the table is the one of the same entries under a plain sector
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay in the
// same namespace as the struct. Without it a failing case would be shown as a dump of the struct's
// bytes.
void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.what; }

// The first entry covers sectors 63 to 100799, for 63 + 100737 = 100800, which is where the second
// one starts. Most of the note cases alter a copy of this sector, so that their table can be
// compared with its own.
const BootRecord plainTable = sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 99, 63, 100737},
                                          {0x00, 0, 0xC1, 99, 0x83, 15, 63, 200, 100800, 9000}});

// The sector is taken by value, so the shared constant is not altered. Spoiling one of the two
// signature bytes is enough, and the entries stay as they were.
BootRecord withoutSignature(BootRecord sector)
{
    sector.signature[0] = 0x00;
    return sector;
}

// Overwrites only the first start.size() bytes of the boot code, leaving the entries and the
// signature alone. The copy is not checked against the size of bootCode, so start must fit in it;
// the longest one used here has 22 bytes.
BootRecord withBootCode(BootRecord sector, const std::string& start)
{
    memcpy(sector.bootCode, start.data(), start.size());
    return sector;
}

// The length is given because the text contains zero bytes: built from the literal alone, the
// string would end at the first of them and keep 11 bytes instead of 22. Whoever changes the bytes
// must change the count too.
const std::string fatStart("\xEB\x3C\x90mkfs.fat\x00\x02\x04\x01\x00\x02\x00\x02\x00\x00\xF8", 22);
const std::string ntfsStart = "\xEB\x52\x90NTFS    ";

// Builds the whole line expected on standard error, with program name and line feed, because the
// test compares that stream exactly. DISK is filled in later by withDisk.
std::string noteOn(const std::string& text) { return "mbrlist: DISK: " + text + "\n"; }

std::vector<NoteCase> noteCases()
{
    // The text and raw forms must give the same note, so they share this string. The JSON case
    // expects nothing on standard error for the same sector.
    const std::string missing = noteOn("no boot signature 55AAh in bytes 510 and 511: not a "
                                       "partition table");
    return {
        {"a plain table", plainTable, {}, "", true},
        {"no boot signature", withoutSignature(plainTable), {}, missing, true},
        {"no boot signature in the raw form", withoutSignature(plainTable), {"--raw"}, missing, true},
        {"no boot signature in JSON, which says it as data", withoutSignature(plainTable), {"--json"}, "",
         false},
        {"a FAT boot sector", withBootCode(plainTable, fatStart), {},
         noteOn("a FAT file system boot sector, not a partition table"), true},
        {"an NTFS boot sector", withBootCode(plainTable, ntfsStart), {},
         noteOn("an NTFS boot sector, not a partition table"), true},
        {"a protective entry", sectorWith({{0x00, 0, 2, 0, 0xEE, 0xFF, 0xFF, 0xFF, 1, 8191}}), {},
         noteOn("partition 1 is the protective entry of a GUID partition table, which holds the "
                "disk's partitions: sfdisk -l lists them"),
         false},
        {"a hybrid table's protective entry",
         sectorWith({{0x80, 1, 1, 0, 0x07, 15, 63, 99, 63, 100737}, {}, {},
                     {0x00, 0, 2, 0, 0xEE, 0, 0, 0, 1, 62}}),
         {},
         noteOn("partition 4 is the protective entry of a GUID partition table, which holds the "
                "disk's partitions: sfdisk -l lists them"),
         false},
        {"an invalidated protective entry", sectorWith({{0xEE, 0, 2, 0, 0x80, 0xFF, 0xFF, 0xFF, 1, 8191}}),
         {},
         noteOn("partition 1 is the protective entry of a GUID partition table; until mbrvalid "
                "runs, Linux and partitioning tools see no GUID partition table on this disk"),
         false},
    };
}

class ListerNotes : public testing::TestWithParam<NoteCase> {};

// Runs the lister on the case's image and again on the plain one with the same options. A note is
// not a failure, so the status must be 0 in every case, and a note must neither replace nor alter
// the table.
TEST_P(ListerNotes, AreSaidUnderTheTable)
{
    const NoteCase& c = GetParam();
    TempDir dir;
    writeFile(dir.path("disk.img"), busyImage(c.sector));
    writeFile(dir.path("plain.img"), busyImage(plainTable));
    ProcessResult result = runOn(mbrlist, dir.path("disk.img"), c.options, utf8);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, withDisk(c.notes, dir.path("disk.img")));
    if (c.tableAsPlain) {
        EXPECT_EQ(result.output, runOn(mbrlist, dir.path("plain.img"), c.options, utf8).output)
            << "the notes changed the table";
    }
    // Under the table: on one pipe, the notes come after it.
    StreamSetup onePipe;
    // Read through separate pipes, the two streams do not show which was written first. With both
    // on one pipe, the last bytes must be exactly the notes captured in the first run. A case
    // without notes compares two empty strings here.
    onePipe.onePipe = true;
    Arguments arguments = c.options;
    arguments.push_back(dir.path("disk.img"));
    ProcessResult both = runProgram(mbrlist, arguments, onePipe, utf8);
    EXPECT_EQ(both.output.substr(both.output.size() - result.errors.size()), result.errors);
}

// GoogleTest needs a different name for each case of a suite, so a new case must not produce a
// name already in use.
INSTANTIATE_TEST_SUITE_P(Sectors, ListerNotes, testing::ValuesIn(noteCases()), NamedByWhat());

TEST(Lister, UnusableDisksGiveTheReadErrorAndAReason)
{
    TempDir dir;
    writeFile(dir.path("empty.img"), "");
    writeFile(dir.path("short.img"), bytesOf(patternedSector()).substr(0, 511));
    mkdir(dir.path("folder").c_str(), 0755);
    const std::pair<std::string, std::string> disks[] = {
        {dir.path("missing.img"), "No such file or directory"},
        {dir.path("empty.img"), "shorter than 512 bytes"},
        {dir.path("short.img"), "shorter than 512 bytes"},
        {dir.path("folder"), "not a regular file or block device"},
        {"/dev/null", "not a regular file or block device"},
        {"/proc/self/status", "on a pseudo file system"},
        {"/sys/kernel/uevent_seqnum", "on a pseudo file system"},
    };
    for (const auto& [disk, reason] : disks) {
        // Standard output stays for what the programs did: the reason says why they could not.
        for (const std::string& program : {mbrlist, mbrinval, mbrvalid}) {
            ProcessResult result = runOn(program, disk);
            EXPECT_EQ(result.output, "") << nameOf(program) << " on " << disk;
            EXPECT_EQ(result.errors, nameOf(program) + ": " + disk + ": " + reason + "\n");
            EXPECT_EQ(result.status, 1);
        }
        // The DOS program's bytes, its line for a failed read too.
        ProcessResult raw = runOn(mbrlist, disk, {"--raw"});
        EXPECT_EQ(raw.output, readError) << disk;
        EXPECT_EQ(raw.errors, "mbrlist: " + disk + ": " + reason + "\n");
        EXPECT_EQ(raw.status, 1);
    }
    EXPECT_EQ(readFile(dir.path("short.img")), bytesOf(patternedSector()).substr(0, 511));
    EXPECT_EQ(readFile(dir.path("empty.img")), "");
    struct stat status;
    EXPECT_NE(stat(dir.path("missing.img").c_str(), &status), 0) << "nothing is created";
}

// Output that cannot be written is not success, even when the disk work was
// done; a writer that changed the disk says so, for a script that lost its
// report must not take the disk for unchanged.
struct LostOutputCase {
    std::string what;
    std::string program;
    BootRecord sector;
    Arguments options;
    std::string errors;  // with DISK for the disk
};

void PrintTo(const LostOutputCase& c, std::ostream* out) { *out << c.what; }

// The two tables differ only in their first and fifth bytes, which are exchanged: 80h and 06h
// become 06h and 80h. Fields not listed are zero.
const BootRecord activeTable = sectorWith({{0x80, 1, 1, 0, 0x06}});
const BootRecord invalidatedTable = sectorWith({{0x06, 1, 1, 0, 0x80}});
// Begins with the colon so that a case can put its program's name in front. DISK is replaced by
// withDisk.
const std::string diskChanged = ": DISK: the disk was changed; the report could not be written\n";

// The expected error depends on whether the disk was written, not on which program ran. An
// invalidator that finds the sector already invalidated, or that makes a dry run, gives the plain
// message, and so does a validator with nothing to do.
std::vector<LostOutputCase> lostOutputCases()
{
    return {
        {"lister", mbrlist, activeTable, {}, "mbrlist: cannot write standard output\n"},
        {"invalidator that writes", mbrinval, activeTable, {}, "mbrinval" + diskChanged},
        {"invalidator in JSON that writes", mbrinval, activeTable, {"--json"},
         "mbrinval" + diskChanged},
        {"validator that writes", mbrvalid, invalidatedTable, {}, "mbrvalid" + diskChanged},
        {"invalidator with the sector on the disk already", mbrinval, invalidatedTable, {},
         "mbrinval: cannot write standard output\n"},
        {"validator with nothing to do", mbrvalid, activeTable, {},
         "mbrvalid: cannot write standard output\n"},
        {"dry run", mbrinval, activeTable, {"--dry-run"},
         "mbrinval: cannot write standard output\n"},
    };
}

class LostOutput : public testing::TestWithParam<LostOutputCase> {};

// Opening /dev/full succeeds and writing to it fails with "no space left", so the program gets as
// far as its report before anything goes wrong.
TEST_P(LostOutput, OnAFullDevice)
{
    const LostOutputCase& c = GetParam();
    TempDir dir;
    writeFile(dir.path("disk.img"), busyImage(c.sector));
    // The command goes through the shell without quoting, so program paths, options and the
    // temporary path must hold no spaces or shell characters.
    std::string command = c.program;
    for (const std::string& option : c.options)
        command += " " + option;
    command += " " + dir.path("disk.img") + " > /dev/full 2> " + dir.path("errors.txt");
    int status = system(command.c_str());
    // system returns a wait status, not an exit code: an exit with 1 arrives as 256 on Linux. The
    // macros take it apart and also rule out a death by signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(withoutBootCodeWarnings(readFile(dir.path("errors.txt"))),
              withDisk(c.errors, dir.path("disk.img")));
}

INSTANTIATE_TEST_SUITE_P(Programs, LostOutput, testing::ValuesIn(lostOutputCases()),
                         NamedByWhat());

// The lister ends on SIGPIPE as other listing tools do; a writer has more to say.
std::vector<LostOutputCase> lostWriterOutputCases()
{
    // Derived from the full list, so a writer case added there is also run against the closed
    // pipe. Of the seven cases, six remain.
    std::vector<LostOutputCase> cases;
    for (const LostOutputCase& c : lostOutputCases())
        if (c.program != mbrlist)
            cases.push_back(c);
    return cases;
}

// A fixture of its own is needed because GoogleTest runs each parameter list through all the
// TEST_P bodies of its fixture; sharing LostOutput would send the lister through the pipe test
// too.
class LostWriterOutput : public testing::TestWithParam<LostOutputCase> {};

// A reader that went away before the report came: the writer is not killed
// by SIGPIPE halfway through its report, and says what it did.
TEST_P(LostWriterOutput, OnAPipeWithoutReader)
{
    const LostOutputCase& c = GetParam();
    TempDir dir;
    writeFile(dir.path("disk.img"), busyImage(c.sector));
    Arguments arguments = c.options;
    arguments.push_back(dir.path("disk.img"));
    StreamSetup noReader;
    noReader.readerGone = true;
    ProcessResult result = runProgram(c.program, arguments, noReader);
    // A process killed by SIGPIPE would not exit with 1. The error texts are the same as on the
    // full device, so they must not name the cause of the failed write.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(withoutBootCodeWarnings(result.errors), withDisk(c.errors, dir.path("disk.img")));
}

INSTANTIATE_TEST_SUITE_P(Writers, LostWriterOutput, testing::ValuesIn(lostWriterOutputCases()),
                         NamedByWhat());

// The whole cycle on one image, with the image checked after every step.
TEST(Cycle, ListInvalidateListValidateValidate)
{
    TempDir dir;
    const std::string disk = dir.path("disk.img");
    // Two active entries with an inactive one between them, so that a program which changes only
    // the first active entry, or changes them all, is caught. The largest number, 99999999, has
    // eight digits and still fits the raw table's 80 columns.
    BootRecord normal = sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 203, 63, 205569},
                                    {0x00, 0, 0xC1, 204, 0x05, 15, 0xFF, 255, 205632, 4000000},
                                    {0x80, 0, 0x81, 0x10, 0x07, 254, 0xFF, 0xFF, 16450560, 99999999}});
    // The expected sector is written out by hand rather than computed, so the test does not repeat
    // the program's logic. In entries 0 and 2 the boot indicator and the system ID change places;
    // entry 1 stays.
    BootRecord invalid = normal;
    invalid.bootInfo.partEntry[0].bootIndicator = 0x06;
    invalid.bootInfo.partEntry[0].systemId = 0x80;
    invalid.bootInfo.partEntry[2].bootIndicator = 0x07;
    invalid.bootInfo.partEntry[2].systemId = 0x80;
    writeFile(disk, busyImage(normal));

    ProcessResult listed = runOn(mbrlist, disk, {"--raw"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(readFile(disk), busyImage(normal));

    ProcessResult result = runOn(mbrinval, disk);
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(disk), busyImage(invalid));

    ProcessResult relisted = runOn(mbrlist, disk, {"--raw"});
    EXPECT_EQ(relisted.status, 0);
    std::vector<std::string> before = screenLines(listed.output);
    std::vector<std::string> after = screenLines(relisted.output);
    // The rows are read by index below, so a table of another height must stop the test here.
    ASSERT_EQ(after.size(), 12u);
    for (int line : {4, 8}) {
        std::vector<std::string> cells = rowCells(after[line]);
        std::vector<std::string> expected = rowCells(before[line]);
        expected[2] = "  NO";  // no longer the boot partition, still able to boot
        EXPECT_EQ(cells, expected);
    }
    EXPECT_EQ(after[6], before[6]);

    result = runOn(mbrvalid, disk);
    EXPECT_EQ(result.output, revalidatedMessage);
    EXPECT_EQ(result.status, 0);
    // Validating must give back the original image byte for byte, not just an equivalent table.
    EXPECT_EQ(readFile(disk), busyImage(normal));
    EXPECT_EQ(runOn(mbrlist, disk, {"--raw"}).output, listed.output);

    // A second run finds nothing to restore. It must report that with a different message,
    // succeed, and leave the image alone.
    result = runOn(mbrvalid, disk);
    EXPECT_EQ(result.output, validatedMessage);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(disk), busyImage(normal));
}

// What the programs asked of the disk file, from the fault-injecting library.
struct FaultCase {
    const char* program;
    const char* fault;
    const char* message;
    int status;
    // Compared in full, so an extra, missing or reordered call fails the case even when the image
    // comes out right.
    const char* calls;   // the log of calls on the disk file
    bool changed;        // whether the image holds the new sector afterwards (a failed
                         // flush or close comes after the bytes reached the file)
    const char* reason;  // the end of the reason line on standard error, or ""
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

    ProcessResult result = runProgram(program, {}, {{"MBR_DISK", disk},
                                                    {"LD_PRELOAD", FAULT_INJECT_PATH},
                                                    {"MBR_FAULT", c.fault},
                                                    {"MBR_FAULT_LOG", dir.path("calls.log")}});

    EXPECT_EQ(result.output, c.message);
    EXPECT_EQ(result.status, c.status);
    std::string reason = c.reason;
    if (size_t at = reason.find("DISK"); at != std::string::npos)
        reason.replace(at, 4, disk);
    EXPECT_EQ(withoutBootCodeWarnings(result.errors),
              reason.empty() ? "" : nameOf(program) + ": " + disk + ": " + reason + "\n");
    EXPECT_EQ(readFile(dir.path("calls.log")), c.calls);
    std::string image = readFile(disk);
    EXPECT_EQ(image.size(), busyImage(from).size());
    EXPECT_EQ(image.substr(512), busyImage(from).substr(512)) << "nothing past byte 511";
    EXPECT_EQ(image, busyImage(c.changed ? to : from));
}

#define OPENED "open readwrite\nflock ex\n"
#define READ OPENED "pread 0 512\n"
// Before a write, the UEFI view of the new sector reads sector 1, where a
// GUID partition table's header would be; the partition is past this disk's end.
#define VIEWED "pread 512 512\n"
// Just before the write, sector 0 read again: it must still be the one read.
#define CHECKED "pread 0 512\n"
#define WRITTEN READ VIEWED CHECKED "pwrite 0 512\nfsync\nclose\n"

INSTANTIATE_TEST_SUITE_P(
    Faults, DiskFaults,
    testing::Values(
        FaultCase{"mbrinval", "none", invalidatedMessage, 0, WRITTEN, true, ""},
        FaultCase{"mbrinval", "open-fails", "", 1, "open readwrite\nopen read\n", false,
                  "Permission denied"},
        FaultCase{"mbrinval", "read-fails", "", 1, READ "close\n", false,
                  "cannot read: Input/output error"},
        FaultCase{"mbrinval", "read-pieces", invalidatedMessage, 0,
                  READ "pread 100 412\npread 200 312\npread 300 212\npread 400 112\n"
                       "pread 500 12\npread 512 512\npread 612 412\npread 712 312\npread 812 212\n"
                       "pread 912 112\npread 1012 12\npread 0 512\npread 100 412\npread 200 312\n"
                       "pread 300 212\npread 400 112\npread 500 12\npwrite 0 512\nfsync\nclose\n",
                  true, ""},
        FaultCase{"mbrinval", "read-interrupted", invalidatedMessage, 0,
                  READ "pread 0 512\n" VIEWED CHECKED "pwrite 0 512\nfsync\nclose\n", true, ""},
        FaultCase{"mbrinval", "write-fails", "", 1, READ VIEWED CHECKED "pwrite 0 512\nclose\n", false,
                  "cannot write: Input/output error"},
        FaultCase{"mbrinval", "disk-full", "", 1, READ VIEWED CHECKED "pwrite 0 512\nclose\n", false,
                  "cannot write: No space left on device"},
        FaultCase{"mbrinval", "write-stalls", "", 1, READ VIEWED CHECKED "pwrite 0 512\nclose\n", false,
                  "cannot write: No space left on device"},
        FaultCase{"mbrinval", "write-pieces", invalidatedMessage, 0,
                  READ VIEWED CHECKED "pwrite 0 512\npwrite 100 412\npwrite 200 312\npwrite 300 212\n"
                       "pwrite 400 112\npwrite 500 12\nfsync\nclose\n",
                  true, ""},
        FaultCase{"mbrinval", "write-interrupted", invalidatedMessage, 0,
                  READ VIEWED CHECKED "pwrite 0 512\npwrite 0 512\nfsync\nclose\n", true, ""},
        FaultCase{"mbrinval", "flush-fails", "", 1, WRITTEN, true,
                  "flush failed: Input/output error; the boot record may have changed: "
                  "mbrlist on this disk shows it"},
        FaultCase{"mbrinval", "close-fails", "", 1, WRITTEN, true,
                  "close failed: Input/output error; the boot record may have changed: "
                  "mbrlist on this disk shows it"},
        FaultCase{"mbrvalid", "open-fails", "", 1, "open readwrite\nopen read\n", false,
                  "Permission denied"},
        FaultCase{"mbrvalid", "read-fails", "", 1, READ "close\n", false,
                  "cannot read: Input/output error"},
        FaultCase{"mbrvalid", "write-fails", "", 1, READ VIEWED CHECKED "pwrite 0 512\nclose\n", false,
                  "cannot write: Input/output error"},
        FaultCase{"mbrvalid", "flush-fails", "", 1, WRITTEN, true,
                  "flush failed: Input/output error; the boot record may have changed: "
                  "mbrlist on this disk shows it"},
        FaultCase{"mbrvalid", "write-pieces", revalidatedMessage, 0,
                  READ VIEWED CHECKED "pwrite 0 512\npwrite 100 412\npwrite 200 312\npwrite 300 212\n"
                       "pwrite 400 112\npwrite 500 12\nfsync\nclose\n",
                  true, ""}),
    [](const testing::TestParamInfo<FaultCase>& param) {
        return caseName(std::string(param.param.program) + " " + param.param.fault);
    });

}  // namespace
