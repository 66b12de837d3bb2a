// The Linux programs' command line: options, usage errors, which disk is used,
// the backup, and the warning of mbrinval.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "case_names.h"
#include "host_programs.h"
#include "messages.h"
#include "sector.h"

namespace {

const BootRecord active = sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 99, 63, 100737}});
const BootRecord invalid = sectorWith({{0x06, 1, 1, 0, 0x80, 15, 63, 99, 63, 100737}});

struct Stamp {
    std::string bytes;
    struct timespec modified;
};

Stamp stampOf(const std::string& path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    return Stamp{readFile(path), status.st_mtim};
}

void expectUntouched(const Stamp& before, const std::string& path, const std::string& what)
{
    Stamp after = stampOf(path);
    EXPECT_EQ(after.bytes, before.bytes) << what;
    EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec) << what;
    EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec) << what;
}

struct CommandCase {
    std::string program;
    Arguments arguments;
    int status;
    std::string output;  // the start of standard output
    std::string errors;  // standard error, with PROGRAM for the program's name
};

void PrintTo(const CommandCase& c, std::ostream* out)
{
    *out << nameOf(c.program);
    for (const std::string& argument : c.arguments)
        *out << " " << argument;
}

// The program and its arguments in words: an empty argument as "empty", "="
// as "is", a control byte by its value.
std::string nameOfCase(const testing::TestParamInfo<CommandCase>& info)
{
    std::string what = nameOf(info.param.program);
    for (const std::string& argument : info.param.arguments) {
        what += argument.empty() ? " empty" : " ";
        for (unsigned char c : argument) {
            char byte[8];
            snprintf(byte, sizeof byte, " x%02X ", c);
            what += c == '=' ? std::string(" is ") : c < 0x20 || c >= 0x7F ? byte : std::string(1, c);
        }
    }
    return caseName(what);
}

std::string withName(std::string text, const std::string& name)
{
    for (size_t at; (at = text.find("PROGRAM")) != std::string::npos;)
        text.replace(at, 7, name);
    return text;
}

class CommandLine : public testing::TestWithParam<CommandCase> {};

// Options that end the program before any disk is opened: MBR_DISK names an
// image of a table that each program would change, and it stays as it was,
// to its modification time.
TEST_P(CommandLine, AnswersWithoutTouchingTheDisk)
{
    const CommandCase& c = GetParam();
    TempDir dir;
    std::string disk = dir.path("disk.img");
    writeImage(disk, sectorWith({{0x80, 1, 1, 0, 0x06}, {0x07, 0, 0, 0, 0x80}}), 4096);
    Stamp before = stampOf(disk);
    ProcessResult result = runProgram(c.program, c.arguments, {{"MBR_DISK", disk}});
    std::string name = nameOf(c.program);
    EXPECT_EQ(result.status, c.status);
    std::string output = withName(c.output, name);
    EXPECT_EQ(result.output.substr(0, output.size()), output);
    if (c.output.empty()) {
        EXPECT_EQ(result.output, "");
    }
    EXPECT_EQ(result.errors, withName(c.errors, name));
    expectUntouched(before, disk, "the disk named by MBR_DISK");
}

const std::string tryHelp = "Try 'PROGRAM --help' for more information.\n";

std::vector<CommandCase> commandCases()
{
    std::vector<CommandCase> cases;
    for (const std::string& program : {mbrlist, mbrinval, mbrvalid}) {
        cases.push_back({program, {"--help"}, 0, "Usage: PROGRAM [OPTION]... [DEVICE]\n", ""});
        cases.push_back({program, {"-h"}, 0, "Usage: PROGRAM [OPTION]... [DEVICE]\n", ""});
        cases.push_back({program, {"x.img", "--help"}, 0, "Usage: PROGRAM", ""});
        cases.push_back({program, {"--version"}, 0, "PROGRAM (mbrtools) 1.0.0\n", ""});
        cases.push_back({program, {"-V"}, 0, "PROGRAM (mbrtools) 1.0.0\n", ""});
        cases.push_back({program, {"--frobnicate"}, 2, "",
                         "PROGRAM: unrecognized option '--frobnicate'\n" + tryHelp});
        cases.push_back({program, {"-x"}, 2, "", "PROGRAM: invalid option -- 'x'\n" + tryHelp});
        cases.push_back({program, {"a.img", "b.img"}, 2, "",
                         "PROGRAM: only one DEVICE may be given; extra argument 'b.img'\n" +
                             tryHelp});
        cases.push_back({program, {""}, 2, "", "PROGRAM: DEVICE is empty\n" + tryHelp});
    }
    for (const std::string& program : {mbrlist, mbrinval, mbrvalid}) {
        // getopt's own words, and arguments quoted as the core utilities quote them.
        cases.push_back({program, {"--help=x"}, 2, "",
                         "PROGRAM: option '--help' doesn't allow an argument\n" + tryHelp});
        cases.push_back({program, {"--vers=1"}, 2, "",
                         "PROGRAM: option '--version' doesn't allow an argument\n" + tryHelp});
        cases.push_back({program, {"--json=x"}, 2, "",
                         "PROGRAM: option '--json' doesn't allow an argument\n" + tryHelp});
        cases.push_back({program, {"--new\nline"}, 2, "",
                         "PROGRAM: unrecognized option '--new'$'\\n''line'\n" + tryHelp});
        cases.push_back({program, {"a.img", "b\033[2J.img"}, 2, "",
                         "PROGRAM: only one DEVICE may be given; extra argument "
                         "'b'$'\\033''[2J.img'\n" + tryHelp});
        cases.push_back({program, {"-\x01"}, 2, "",
                         "PROGRAM: invalid option -- ''$'\\001'\n" + tryHelp});
    }
    for (const std::string& program : {mbrinval, mbrvalid}) {
        cases.push_back({program, {"--backup"}, 2, "",
                         "PROGRAM: option '--backup' requires an argument\n" + tryHelp});
        cases.push_back({program, {"-b"}, 2, "",
                         "PROGRAM: option requires an argument -- 'b'\n" + tryHelp});
        cases.push_back({program, {"--raw"}, 2, "",
                         "PROGRAM: unrecognized option '--raw'\n" + tryHelp});
        cases.push_back({program, {"-r"}, 2, "", "PROGRAM: invalid option -- 'r'\n" + tryHelp});
        cases.push_back({program, {"-b", "a.mbr", "-b", "b.mbr"}, 2, "",
                         "PROGRAM: only one --backup FILE may be given\n" + tryHelp});
        cases.push_back({program, {"-b", ""}, 2, "",
                         "PROGRAM: the --backup FILE is empty\n" + tryHelp});
        cases.push_back({program, {"--backup="}, 2, "",
                         "PROGRAM: the --backup FILE is empty\n" + tryHelp});
    }
    cases.push_back({mbrlist, {"--raw=1"}, 2, "",
                     "PROGRAM: option '--raw' doesn't allow an argument\n" + tryHelp});
    cases.push_back({mbrlist, {"-rx"}, 2, "", "PROGRAM: invalid option -- 'x'\n" + tryHelp});
    cases.push_back({mbrlist, {"-xr"}, 2, "", "PROGRAM: invalid option -- 'x'\n" + tryHelp});
    cases.push_back({mbrlist, {"-b", "x"}, 2, "", "PROGRAM: invalid option -- 'b'\n" + tryHelp});
    cases.push_back({mbrlist, {"--raw", "--json"}, 2, "",
                     "PROGRAM: --raw and --json cannot be used together\n" + tryHelp});
    cases.push_back({mbrlist, {"--backup=x"}, 2, "",
                     "PROGRAM: unrecognized option '--backup=x'\n" + tryHelp});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Options, CommandLine, testing::ValuesIn(commandCases()), nameOfCase);

// --help and --version end like every other run: output that never reached
// its reader is a failure.
TEST(CommandLineOutput, HelpAndVersionFailWhenTheOutputIsLost)
{
    TempDir dir;
    for (const std::string& program : {mbrlist, mbrinval, mbrvalid}) {
        for (const std::string& option : {"--help", "--version"}) {
            std::string command =
                program + " " + option + " > /dev/full 2> " + dir.path("errors.txt");
            int status = system(command.c_str());
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << program << option;
            EXPECT_EQ(readFile(dir.path("errors.txt")),
                      nameOf(program) + ": cannot write standard output\n")
                << program << " " << option;
        }
    }
}

TEST(WhichDisk, TheArgumentComesBeforeMbrDisk)
{
    TempDir dir;
    writeImage(dir.path("named.img"), active, 4096);
    writeImage(dir.path("variable.img"), active, 4096);
    Stamp variable = stampOf(dir.path("variable.img"));
    ProcessResult result =
        runOn(mbrinval, dir.path("named.img"), {}, {{"MBR_DISK", dir.path("variable.img")}});
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(readFile(dir.path("named.img")).substr(0, 512), bytesOf(invalid));
    expectUntouched(variable, dir.path("variable.img"), "MBR_DISK when DEVICE is given");

    result = runProgram(mbrvalid, {}, {{"MBR_DISK", dir.path("named.img")}});
    EXPECT_EQ(result.output, revalidatedMessage);
    EXPECT_EQ(readFile(dir.path("named.img")).substr(0, 512), bytesOf(active));
}

TEST(WhichDisk, DoubleDashEndsTheOptions)
{
    TempDir dir;
    std::string disk = dir.path("-disk.img");
    writeImage(disk, active, 4096);
    ProcessResult result = runProgram(mbrinval, {"--", disk});
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(result.status, 0);
}

// A writer never falls back to a disk that nobody named, and an empty MBR_DISK
// is never taken for an unset one.
TEST(WhichDisk, WritersNeedANamedDisk)
{
    for (const std::string& program : {mbrinval, mbrvalid}) {
        ProcessResult result = runProgram(program, {}, {{"MBR_DISK", ""}});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, withName("PROGRAM: name the disk to change (DEVICE or MBR_DISK)\n" +
                                              tryHelp, nameOf(program)));
    }
    for (const std::string& program : {mbrlist, mbrinval, mbrvalid}) {
        ProcessResult result =
            runProgram("/usr/bin/env", {"MBR_DISK=", program});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, withName("PROGRAM: MBR_DISK is set but empty: name the disk\n" +
                                              tryHelp, nameOf(program)));
    }
}

TEST(Backup, SavesTheSectorAsReadBeforeWriting)
{
    TempDir dir;
    std::string disk = dir.path("disk.img");
    writeImage(disk, active, 8192);
    ProcessResult result = runOn(mbrinval, disk, {"--backup", dir.path("before.mbr")});
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(dir.path("before.mbr")), bytesOf(active));
    EXPECT_EQ(readFile(disk).substr(0, 512), bytesOf(invalid));

    // The way back that the manual page gives.
    std::string restore = "dd if=" + dir.path("before.mbr") + " of=" + disk +
                          " bs=512 count=1 conv=notrunc status=none";
    ASSERT_EQ(system(restore.c_str()), 0);
    EXPECT_EQ(readFile(disk).substr(0, 512), bytesOf(active));
    EXPECT_EQ(readFile(disk).size(), 8192u);

    result = runOn(mbrinval, disk, {"-b", dir.path("second.mbr")});
    EXPECT_EQ(readFile(dir.path("second.mbr")), bytesOf(active));
    result = runOn(mbrvalid, disk, {"--backup=" + dir.path("third.mbr")});
    EXPECT_EQ(result.output, revalidatedMessage);
    EXPECT_EQ(readFile(dir.path("third.mbr")), bytesOf(invalid));
}

TEST(Backup, AnExistingFileIsNeverOverwrittenAndNothingIsWritten)
{
    TempDir dir;
    std::string disk = dir.path("disk.img");
    writeImage(disk, active, 8192);
    writeFile(dir.path("taken.mbr"), "keep me");
    Stamp before = stampOf(disk);
    ProcessResult result = runOn(mbrinval, disk, {"--backup", dir.path("taken.mbr")});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "mbrinval: " + disk + ": cannot create backup " +
                                 dir.path("taken.mbr") + ": File exists\n");
    EXPECT_EQ(readFile(dir.path("taken.mbr")), "keep me");
    expectUntouched(before, disk, "the disk when the backup cannot be made");

    result = runOn(mbrinval, disk, {"--backup", dir.path("no/such/folder.mbr")});
    EXPECT_EQ(result.output, "");
    expectUntouched(before, disk, "the disk when the backup cannot be made");
}

// A second cycle with the same backup name: the FILE the first mbrinval made
// holds exactly the sector the third run would save, and stands for its
// backup, with a note; a FILE that holds anything else is still refused.
TEST(Backup, AnExistingFileOfTheSameSectorIsKept)
{
    TempDir dir;
    const std::string disk = dir.path("disk.img");
    const std::string backup = dir.path("disk.mbr");
    writeImage(disk, active, 8192);
    ASSERT_EQ(runOn(mbrinval, disk, {"-b", backup}).status, 0);
    ASSERT_EQ(runOn(mbrvalid, disk).status, 0);
    struct stat made {};
    stat(backup.c_str(), &made);
    ProcessResult result = runOn(mbrinval, disk, {"-b", backup});
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(withoutBootCodeWarnings(result.errors),
              "mbrinval: " + disk + ": the backup " + backup + " holds this sector already: kept as it is\n");
    EXPECT_EQ(readFile(disk).substr(0, 512), bytesOf(invalid));
    EXPECT_EQ(readFile(backup), bytesOf(active));
    struct stat kept {};
    stat(backup.c_str(), &kept);
    EXPECT_EQ(kept.st_ino, made.st_ino) << "the file was made again";

    ASSERT_EQ(runOn(mbrvalid, disk).status, 0);
    result = runOn(mbrinval, disk, {"--json", "-b", backup});
    EXPECT_NE(result.output.find("\"backup\": \"" + backup + "\""), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\"kind\": \"backup_kept\""), std::string::npos) << result.output;
}

TEST(Backup, AnExistingFileOfAnotherSectorIsRefused)
{
    TempDir dir;
    const std::string disk = dir.path("disk.img");
    writeImage(disk, active, 8192);
    BootRecord oneByteOff = active;
    oneByteOff.bootCode[7] ^= 0x01;
    const struct {
        const char* what;
        std::string bytes;
    } others[] = {
        {"a sector one byte off", bytesOf(oneByteOff)},
        {"the sector and one byte more", bytesOf(active) + "x"},
        {"the sector's first 511 bytes", bytesOf(active).substr(0, 511)},
    };
    for (const auto& other : others) {
        const std::string backup = dir.path("other.mbr");
        writeFile(backup, other.bytes);
        Stamp before = stampOf(disk);
        ProcessResult result = runOn(mbrinval, disk, {"-b", backup});
        EXPECT_EQ(result.status, 1) << other.what;
        EXPECT_EQ(result.errors, "mbrinval: " + disk + ": cannot create backup " + backup + ": File exists\n")
            << other.what;
        EXPECT_EQ(readFile(backup), other.bytes) << other.what;
        expectUntouched(before, disk, other.what);
    }
    // A disk image of one sector as its own backup would be lost to the write.
    const std::string small = dir.path("small.img");
    writeImage(small, active, 512);
    ProcessResult result = runOn(mbrinval, small, {"-b", small});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "mbrinval: " + small + ": cannot create backup " + small + ": File exists\n");
    EXPECT_EQ(readFile(small), bytesOf(active));
    // Nor is a link to it kept.
    const std::string link = dir.path("link.mbr");
    ASSERT_EQ(symlink(small.c_str(), link.c_str()), 0);
    result = runOn(mbrinval, small, {"-b", link});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readFile(small), bytesOf(active));
}

// On Linux a writer run again finds its own sector on the disk: the same
// message, nothing written, no backup made, so that a script may run it
// twice; the DOS programs write the sector again.
TEST(Backup, ASecondRunWritesNothingAndMakesNoFile)
{
    struct SecondRun {
        const char* what;
        std::string program;
        BootRecord sector;  // as the first run leaves it
        std::string message;
    };
    // mbrvalid leaves an invalidated entry whose byte 4 is not 80h as it is:
    // not bootable, it has nothing to move back.
    const BootRecord neverBootable = sectorWith({{0x06, 1, 1, 0, 0x00, 15, 63, 99, 63, 100737}});
    for (const SecondRun& run : {SecondRun{"mbrinval", mbrinval, active, invalidatedMessage},
                                 SecondRun{"mbrvalid", mbrvalid, neverBootable, revalidatedMessage}}) {
        SCOPED_TRACE(run.what);
        TempDir dir;
        std::string disk = dir.path("disk.img");
        writeImage(disk, run.sector, 4096);
        if (run.program == mbrinval) {
            ProcessResult first = runOn(mbrinval, disk, {"-b", dir.path("first.mbr")});
            ASSERT_EQ(first.output, invalidatedMessage);
            ASSERT_EQ(readFile(dir.path("first.mbr")), bytesOf(active));
        }
        Stamp before = stampOf(disk);
        ProcessResult second =
            runOn(run.program, disk, {"-b", dir.path("second.mbr")},
                  {{"LD_PRELOAD", FAULT_INJECT_PATH}, {"MBR_DISK", disk},
                   {"MBR_FAULT_LOG", dir.path("calls.log")}});
        EXPECT_EQ(second.output, run.message);
        EXPECT_EQ(withoutBootCodeWarnings(second.errors), "");
        EXPECT_EQ(second.status, 0);
        EXPECT_NE(access(dir.path("second.mbr").c_str(), F_OK), 0) << "a backup of nothing";
        // Sector 0 read, and sector 1 where UEFI firmware looks for a GUID
        // partition table: no write, no flush.
        EXPECT_EQ(readFile(dir.path("calls.log")), "open readwrite\nflock ex\npread 0 512\npread 512 512\nclose\n");
        expectUntouched(before, disk, "the disk that holds the new sector already");
    }
}

// A sector that needs no writing needs no disk that takes writing either.
TEST(Backup, ASecondRunSucceedsOnAReadOnlyFile)
{
    TempDir dir;
    std::string disk = dir.path("disk.img");
    writeImage(disk, invalid, 4096);
    Stamp before = stampOf(disk);
    ProcessResult result = runOn(mbrinval, disk, {},
                                 {{"LD_PRELOAD", FAULT_INJECT_PATH}, {"MBR_DISK", disk},
                                  {"MBR_FAULT", "open-readwrite-fails"}});
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(result.status, 0) << result.errors;
    expectUntouched(before, disk, "a disk opened read-only");

    writeImage(disk, active, 4096);
    result = runOn(mbrinval, disk, {},
                   {{"LD_PRELOAD", FAULT_INJECT_PATH}, {"MBR_DISK", disk},
                    {"MBR_FAULT", "open-readwrite-fails"}});
    EXPECT_EQ(result.output, "") << "a needed write still fails";
    EXPECT_EQ(result.status, 1);
}

TEST(Backup, NothingToWriteMakesNoFile)
{
    TempDir dir;
    std::string disk = dir.path("disk.img");
    writeImage(disk, active, 4096);
    ProcessResult result = runOn(mbrvalid, disk, {"--backup", dir.path("unused.mbr")});
    EXPECT_EQ(result.output, validatedMessage);
    struct stat status;
    EXPECT_NE(stat(dir.path("unused.mbr").c_str(), &status), 0);
}

// After the swap, byte 0 holds the system id: an id of 80h or more still has
// bit 7 set there.
// Once the protective entry of a GUID partition table is swapped, nothing finds
// the GUID partition table behind it until mbrvalid runs.
TEST(InvalidatorWarning, OfAGuidPartitionTableProtectiveEntry)
{
    TempDir dir;
    std::string disk = dir.path("disk.img");
    BootRecord sector = sectorWith({{0x80, 1, 1, 0, 0x83}, {0x00, 0, 0, 0, 0x05},
                                    {0x80, 0, 0, 0, 0x07}, {0x80, 0, 0, 0, 0xEE}});
    writeImage(disk, sector, 4096);
    ProcessResult result = runOn(mbrinval, disk);
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "mbrinval: warning: " + disk +
                                 ": partition 4 is the protective entry of a GUID partition "
                                 "table; until mbrvalid runs, Linux and partitioning tools see no "
                                 "GUID partition table on this disk\n");
    BootRecord expected = sector;
    for (int k : {0, 2, 3}) {
        PartitionEntry& part = expected.bootInfo.partEntry[k];
        std::swap(part.bootIndicator, part.systemId);
    }
    EXPECT_EQ(readFile(disk).substr(0, 512), bytesOf(expected));

    result = runOn(mbrvalid, disk);
    EXPECT_EQ(withoutBootCodeWarnings(result.errors), "")
        << "the validator gives the table back and says nothing more of it";
    EXPECT_EQ(readFile(disk).substr(0, 512), bytesOf(sector));

    writeImage(disk, sectorWith({{0x00, 0, 0, 0, 0xEE}}), 4096);
    result = runOn(mbrinval, disk);
    EXPECT_EQ(result.output, noneBootableMessage);
    EXPECT_EQ(result.errors, "") << "a protective entry that is not bootable stays as it is";
}

// A boot flag on a logical partition (fdisk's sda5 *) is nothing mbrinval
// changes: it says so, whether or not it has a primary entry to change.
TEST(InvalidatorWarning, OfABootFlagOnALogicalPartition)
{
    TempDir dir;
    const std::string disk = dir.path("disk.img");
    for (const char* primary : {"type=83, bootable", "type=83"}) {
        SCOPED_TRACE(primary);
        writeFile(disk, std::string(8 << 20, '\0'));
        writeFile(dir.path("table"), std::string("start=2048, size=2048, ") + primary +
                                         "\nstart=4096, size=8192, type=5\nstart=6144, size=2048, type=83, "
                                         "bootable\n");
        ASSERT_EQ(system(("/sbin/sfdisk -q " + disk + " < " + dir.path("table")).c_str()), 0);
        ProcessResult result = runOn(mbrinval, disk);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(withoutBootCodeWarnings(result.errors),
                  "mbrinval: " + disk +
                      ": logical partition 5 has a boot flag, which mbrinval does not change: boot code that starts "
                      "logical partitions (a boot manager) may still start it\n");
        result = runOn(mbrinval, disk, {"--json"});
        EXPECT_NE(result.output.find("\"kind\": \"logical_boot_flag\""), std::string::npos) << result.output;
        result = runOn(mbrvalid, disk);
        EXPECT_EQ(withoutBootCodeWarnings(result.errors), "") << "mbrvalid has nothing to say of it";
    }
}

// A dry run warns of the GUID partition table that the write would hide, in
// the words of the write itself, and writes nothing.
TEST(InvalidatorWarning, OfAGuidPartitionTableInADryRunToo)
{
    TempDir dir;
    std::string disk = dir.path("disk.img");
    writeImage(disk, sectorWith({{0x80, 0, 0, 0, 0xEE}}), 4096);
    Stamp before = stampOf(disk);
    ProcessResult dryRun = runOn(mbrinval, disk, {"--dry-run"});
    EXPECT_EQ(dryRun.status, 0);
    expectUntouched(before, disk, "the disk in a dry run");
    ProcessResult write = runOn(mbrinval, disk);
    const std::string warning = "mbrinval: warning: " + disk +
                                ": partition 1 is the protective entry of a GUID partition table; "
                                "until mbrvalid runs, Linux and partitioning tools see no GUID "
                                "partition table on this disk\n";
    EXPECT_EQ(withoutBootCodeWarnings(write.errors), warning);
    EXPECT_EQ(dryRun.errors, warning);
}

// Each program's --help, made from its declaration, as the files beside the
// tests keep it: every option with its letter, its long name, its argument
// and its text, and what the program does with no disk named.
TEST(CommandLineOutput, TheHelpTextOfEachProgram)
{
    for (const std::string& program : {mbrlist, mbrinval, mbrvalid, mbrtrace}) {
        ProcessResult result = runProgram(program, {"--help"});
        EXPECT_EQ(result.output, readFile(std::string(MBR_TEST_SOURCE_DIR) + "/expected/help-" +
                                          nameOf(program) + ".txt"))
            << nameOf(program);
        EXPECT_EQ(result.status, 0);
    }
}

}  // namespace
