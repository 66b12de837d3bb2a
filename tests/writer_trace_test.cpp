// The writers run the disk's own boot code on the sector they are about to
// write: their warnings, --strict and --dry-run, on syslinux's boot record.
#include <gtest/gtest.h>
#include <string.h>

#include "boot_code_disk.h"
#include "guid_disk.h"
#include "host_programs.h"
#include "messages.h"
#include "sector.h"

namespace {


// Runs mbrinval and mbrvalid on disk images with known boot code and checks their output, errors,
// exit status and the disk's bytes. A test builds its image in a TempDir, may patch bytes or run a
// writer once to reach the starting state, then makes the run it checks. Much turns on byte 446,
// byte 0 of the first partition entry: it holds 80h in the normal bootable layout and the system
// id in the invalidated one, so the id decides what the boot code does next. Where nothing may be
// written, the whole file is compared with a copy read earlier; sectorOf serves to look at one
// byte after a write.
std::string sectorOf(const std::string& path) { return readFile(path).substr(0, 512); }

// 83h keeps bit 7 in byte 0 after the swap: syslinux still boots it, and
// the warning says which rule of the boot code lets it.
TEST(WriterTrace, MbrinvalWarnsWhenTheBootCodeStillStartsAPartition)
{
    TempDir dir;
    std::string disk = bootCodeDisk(dir, 0x83);
    ProcessResult result = runOn(mbrinval, disk);
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "mbrinval: warning: " + disk +
                                 ": its boot code still starts partition 1 after the change: it "
                                 "tests only bit 7 of the boot indicator, and system id 83h has "
                                 "it set\n");

    // The same boot code with id 07h: bit 7 is clear, so after the swap byte 0 no longer passes
    // syslinux's test. The empty error text shows that the warning depends on the id and not on
    // the boot code alone.
    disk = bootCodeDisk(dir, 0x07);
    result = runOn(mbrinval, disk);
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(result.errors, "") << "syslinux finds no partition: nothing more to say";
}

TEST(WriterTrace, MbrvalidWarnsWhenTheBootCodeStillStartsNothing)
{
    TempDir dir;
    std::string disk = bootCodeDisk(dir, 0x07, "");
    // mbrvalid needs an invalidated entry to put back, so mbrinval has to succeed first. ASSERT
    // ends the test here, since the later checks would otherwise judge a disk in the wrong state.
    ASSERT_EQ(runOn(mbrinval, disk).status, 0);
    ProcessResult result = runOn(mbrvalid, disk);
    EXPECT_EQ(result.output, revalidatedMessage);
    EXPECT_EQ(result.status, 0);
    // rfind with position 0 matches only at the start, so this is a test for a prefix: the reason
    // that follows the last colon is left open, and the stream prints the full text if the prefix
    // differs.
    EXPECT_EQ(result.errors.rfind("mbrvalid: warning: " + disk +
                                      ": its boot code still starts no partition after the change: ",
                                  0),
              0u)
        << result.errors;

    disk = bootCodeDisk(dir, 0x07);
    // A round trip: byte 0 goes from 80h to 07h and back to 80h, which syslinux accepts again.
    ASSERT_EQ(runOn(mbrinval, disk).status, 0);
    result = runOn(mbrvalid, disk);
    EXPECT_EQ(result.output, revalidatedMessage);
    EXPECT_EQ(result.errors, "") << "syslinux boots the partition again";
}

// Boot code that asks the BIOS for a service the trace does not serve: the
// trace cannot tell what it would start, and both writers say so.
TEST(WriterTrace, BothWritersSayWhenTheTraceCannotTell)
{
    TempDir dir;
    std::string code = dir.path("unserved.bin");
    // The length 6 is needed because the third byte is zero: built from the bare literal, the
    // string would end after two bytes and the code would lose its int 13h.
    writeFile(code, std::string("\xB8\x00\x50\xCD\x13\xF4", 6));  // mov ax,5000h; int 13h; hlt
    std::string disk = bootCodeDisk(dir, 0x07, code);
    // The AX value in the text is the one the code loads. Both writers end their message with the
    // same reason, so it is kept once.
    const std::string because = " (an unserved BIOS call: int 13h AX=5000h)\n";
    // Not being able to tell does not stop a write: the table is changed, the status is 0, and the
    // message lacks the word "warning".
    ProcessResult result = runOn(mbrinval, disk);
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "mbrinval: " + disk +
                                 ": cannot tell whether its boot code still starts a partition" +
                                 because);
    // Works on the disk as mbrinval left it, so the order of the two runs matters: here the entry
    // is swapped back.
    result = runOn(mbrvalid, disk);
    EXPECT_EQ(result.output, revalidatedMessage);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "mbrvalid: " + disk +
                                 ": cannot tell whether its boot code starts a partition again" +
                                 because);
}

// Boot code that reads a kernel from outside every partition and starts it,
// as memtest86+'s own boot record does: after mbrinval it still starts it,
// whatever the table says, and the writer says so.
TEST(WriterTrace, MbrinvalSaysAKernelStartedOutsideThePartitionsStillStarts)
{
    TempDir dir;
    const std::string codeDir = TRACE_CODE_DIR;
    BootRecord sector = sectorWith({{0x80, 1, 1, 0, 0x07, 15, 63, 15, 63, 1000}});
    const std::string code = readFile(codeDir + "/kernel_real_mode.bin");
    memcpy(&sector, code.data(), code.size() < 440 ? code.size() : 440);
    std::string image(4096 * 512, '\0');
    memcpy(&image[0], &sector, 512);
    const std::string kernel = readFile(codeDir + "/kernel_setup.bin");
    image.replace(3000 * 512, kernel.size(), kernel);
    const std::string disk = dir.path("disk.img");
    writeFile(disk, image);
    ProcessResult result = runOn(mbrinval, disk, {"--strict"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "mbrinval: " + disk +
                                 ": its boot code would still start a kernel read from sector 3001 after the "
                                 "change: nothing written\n");
    result = runOn(mbrinval, disk);
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(result.errors, "mbrinval: warning: " + disk +
                                 ": its boot code still starts a kernel read from sector 3001 after the change: it "
                                 "ignores the boot indicator\n");
}

// The two ids give the two outcomes of --strict: 83h would still boot after the swap and is
// refused with status 1, 07h would not and is written with status 0.
TEST(WriterTrace, StrictWritesOnlyWhenNothingBoots)
{
    TempDir dir;
    std::string disk = bootCodeDisk(dir, 0x83);
    std::string before = readFile(disk);
    ProcessResult result = runOn(mbrinval, disk, {"--strict"});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "mbrinval: " + disk +
                                 ": its boot code would still start partition 1 after the "
                                 "change: nothing written\n");
    EXPECT_EQ(readFile(disk), before);
    // The refused run left the disk as it was, so the short option meets the same state as the
    // long one. The backup path must still be free afterwards, which shows that the decision comes
    // before any lasting backup.
    result = runOn(mbrinval, disk, {"-s", "--backup", dir.path("b.mbr")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readFile(disk), before);
    EXPECT_NE(access(dir.path("b.mbr").c_str(), F_OK), 0) << "no backup of a write not made";

    disk = bootCodeDisk(dir, 0x07);
    result = runOn(mbrinval, disk, {"-s"});
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
    // Offset 446 is where the partition table starts in a boot record. The system id in this byte
    // proves that the swap reached the disk, which the message alone would not.
    EXPECT_EQ((uint8_t)sectorOf(disk)[446], 0x07);
}

// --strict promises that status 0 leaves a disk whose boot code starts no
// partition, also when there is nothing to write: a boot code that ignores
// the boot indicator (altmbr.bin, as GRUB does) still starts one.
struct StrictCase {
    const char* name;
    std::string code;
    uint8_t systemId;
    uint8_t byte0;          // the entry's boot indicator as the disk holds it
    bool invalidatedFirst;  // mbrinval ran once before, without --strict
    Arguments options;
    int status;
    std::string output;
    std::string reason;   // after "mbrinval: DISK: ", or "" for none
    std::string warning;  // after "mbrinval: warning: DISK: ", or "" for none
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter;
// without it a failure would show the struct as raw bytes.
void PrintTo(const StrictCase& c, std::ostream* out) { *out << c.name; }

class StrictWithNothingToWrite : public testing::TestWithParam<StrictCase> {};

TEST_P(StrictWithNothingToWrite, EndsAsTheDiskBoots)
{
    const StrictCase& c = GetParam();
    TempDir dir;
    std::string disk = bootCodeDisk(dir, c.systemId, c.code);
    std::string image = readFile(disk);
    image[446] = (char)c.byte0;
    if (c.code.find("altmbr") != std::string::npos)
        image[439] = 1;  // the partition it boots
    writeFile(disk, image);
    if (c.invalidatedFirst) {
        ASSERT_EQ(runOn(mbrinval, disk).status, 0);
    }
    const std::string before = readFile(disk);
    ProcessResult result = runOn(mbrinval, disk, c.options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, (c.reason.empty() ? "" : "mbrinval: " + disk + ": " + c.reason + "\n") +
                                 (c.warning.empty() ? "" : "mbrinval: warning: " + disk + ": " + c.warning + "\n"));
    EXPECT_EQ(readFile(disk), before);
}

const std::string altmbr = "/usr/lib/syslinux/mbr/altmbr.bin";
const std::string stillStartsOne = "its boot code still starts partition 1, and there is nothing "
                                   "to change";
const std::string dryRunLine = "Dry run - nothing written\n";
// Without --strict, what the refusal would have said is a warning, and why.
const std::string noBootFlagStillStarts =
    stillStartsOne + ": no entry has a boot flag, so it does not go by the boot indicators";

INSTANTIATE_TEST_SUITE_P(
    Writers, StrictWithNothingToWrite,
    testing::Values(
        StrictCase{"NoBootFlagStillBoots", altmbr, 0x83, 0x00, false, {"--strict"}, 1,
                   noneBootableMessage, stillStartsOne, ""},
        StrictCase{"NoBootFlagStillBootsInADryRun", altmbr, 0x83, 0x00, false,
                   {"--strict", "--dry-run"}, 1, noneBootableMessage + dryRunLine, stillStartsOne, ""},
        StrictCase{"NoBootFlagWithoutStrict", altmbr, 0x83, 0x00, false, {}, 0,
                   noneBootableMessage, "", noBootFlagStillStarts},
        StrictCase{"NoBootFlagWithoutStrictInADryRun", altmbr, 0x83, 0x00, false, {"-n"}, 0,
                   noneBootableMessage + dryRunLine, "", noBootFlagStillStarts},
        StrictCase{"NoBootFlagStops", syslinuxMbr, 0x83, 0x00, false, {"--strict"}, 0,
                   noneBootableMessage, "", ""},
        StrictCase{"NoBootFlagStopsWithoutStrict", syslinuxMbr, 0x83, 0x00, false, {}, 0,
                   noneBootableMessage, "", ""},
        StrictCase{"InvalidatedStillBoots", syslinuxMbr, 0x83, 0x80, true, {"--strict"}, 1, "",
                   stillStartsOne, ""},
        StrictCase{"InvalidatedStops", syslinuxMbr, 0x07, 0x80, true, {"--strict"}, 0,
                   invalidatedMessage, "", ""}),
    [](const testing::TestParamInfo<StrictCase>& param) { return std::string(param.param.name); });

// syslinux's gptmbr.bin reads the GUID partition table behind the protective
// entry, which mbrinval swaps when it is marked bootable: the partition still
// starts, and both the refusal and the warning name it as a GUID partition.
TEST(WriterTrace, MbrinvalNamesAGuidPartitionThatStillStarts)
{
    TempDir dir;
    const std::string disk = dir.path("gpt.img");
    makeGuidDisk(disk, "/usr/lib/syslinux/mbr/gptmbr.bin");
    std::string image = readFile(disk);
    image[446] = '\x80';  // the protective entry marked bootable, as some firmware wants
    writeFile(disk, image);

    // The strict run comes first because it writes nothing, so the plain run below starts from the
    // same image.
    ProcessResult result = runOn(mbrinval, disk, {"--strict"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "mbrinval: " + disk +
                                 ": its boot code would still start GUID partition 1 after the "
                                 "change: nothing written\n");
    EXPECT_EQ(readFile(disk), image);

    result = runOn(mbrinval, disk);
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(result.status, 0);
    // Searches for the warning instead of comparing the whole text, since other warnings about the
    // GUID partition table may stand beside it.
    EXPECT_NE(result.errors.find("mbrinval: warning: " + disk +
                                 ": its boot code still starts GUID partition 1 after the change: "
                                 "it ignores the boot indicator\n"),
              std::string::npos)
        << result.errors;
    // The cast matters for ids from 80h up: where char is signed, EEh would be compared as -18 and
    // not as 238.
    EXPECT_EQ((uint8_t)sectorOf(disk)[446], 0xEE) << "the protective entry swapped";
}

struct WhyCase {
    const char* name;
    std::string code;    // the boot code's file, "" for install-mbr's
    uint8_t systemId;
    const char* reason;  // after "...after the change: "
};

void PrintTo(const WhyCase& c, std::ostream* out) { *out << c.name; }

class WhyStillStarts : public testing::TestWithParam<WhyCase> {};

// Each boot code's own rule is named: measured on the sector mbrinval writes.
TEST_P(WhyStillStarts, TheWarningNamesTheRule)
{
    const WhyCase& c = GetParam();
    TempDir dir;
    std::string disk = bootCodeDisk(dir, c.systemId, c.code);
    // install-mbr puts its own boot code on the disk, so it has to run before mbrinval, whose
    // warning names the rule of the code it finds there.
    if (c.code.empty()) {
        ASSERT_EQ(runProgram("/sbin/install-mbr", {disk}).status, 0);
    } else if (c.code.find("altmbr") != std::string::npos) {
        std::string image = readFile(disk);
        image[439] = 1;  // the partition it boots
        writeFile(disk, image);
    }
    // Run again on the invalidated table, it has nothing left to write and says the same.
    for (int run = 0; run < 2; ++run) {
        ProcessResult result = runOn(mbrinval, disk);
        EXPECT_EQ(result.output, invalidatedMessage);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.errors, "mbrinval: warning: " + disk +
                                     ": its boot code still starts partition 1 after the change: " +
                                     c.reason + "\n")
            << "run " << run + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, WhyStillStarts,
    testing::Values(
        WhyCase{"SyslinuxA5", syslinuxMbr, 0xA5,
                "it tests only bit 7 of the boot indicator, and system id A5h has it set"},
        WhyCase{"AltmbrId07", "/usr/lib/syslinux/mbr/altmbr.bin", 0x07, "it ignores the boot indicator"},
        WhyCase{"InstallMbrId07", "", 0x07,
                "it takes any non-zero boot indicator as bootable, and system id 07h is not zero"}),
    [](const testing::TestParamInfo<WhyCase>& param) { return std::string(param.param.name); });

struct DryRunCase {
    const char* name;
    std::string program;
    uint8_t systemId;
    bool invalidatedFirst;
    Arguments options;
    int status;
    std::string output;
};

// The rule belongs to the boot code and not to the outcome, so the same line is expected whether
// the code boots or stops.
const std::string syslinuxRule = "Boot code syslinux mbr.bin: it tests only bit 7 of the boot indicator\n";

void PrintTo(const DryRunCase& c, std::ostream* out) { *out << c.name; }

class DryRun : public testing::TestWithParam<DryRunCase> {};

TEST_P(DryRun, SaysWhatWouldHappenAndWritesNothing)
{
    const DryRunCase& c = GetParam();
    TempDir dir;
    std::string disk = bootCodeDisk(dir, c.systemId);
    if (c.invalidatedFirst) {
        ASSERT_EQ(runOn(mbrinval, disk).status, 0);
    }
    std::string before = readFile(disk);
    // A copy, because the case is const and the backup path is known only once this test's TempDir
    // exists.
    Arguments arguments = c.options;
    arguments.push_back("--backup=" + dir.path("b.mbr"));
    ProcessResult result = runOn(c.program, disk, arguments);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.status, c.status) << result.errors;
    EXPECT_EQ(readFile(disk), before);
    EXPECT_NE(access(dir.path("b.mbr").c_str(), F_OK), 0) << "a dry run makes no backup";
}

INSTANTIATE_TEST_SUITE_P(
    Writers, DryRun,
    testing::Values(
        DryRunCase{"InvalidateId07", mbrinval, 0x07, false, {"--dry-run"}, 0,
                   "Partition 1 (system id 07h): normal layout -> invalidated layout\n"
                   "Boot code after the change: stops: \"Missing operating system.\" - the "
                   "firmware then tries its next boot device\n" + syslinuxRule +
                       noSystemPartitionAfterChange + "Dry run - nothing written\n"},
        DryRunCase{"InvalidateId83", mbrinval, 0x83, false, {"-n"}, 0,
                   "Partition 1 (system id 83h): normal layout -> invalidated layout\n"
                   "Boot code after the change: boots partition 1 (system id 83h, sector 63)\n" +
                       syslinuxRule + noSystemPartitionAfterChange + "Dry run - nothing written\n"},
        DryRunCase{"StrictId83", mbrinval, 0x83, false, {"-n", "--strict"}, 1,
                   "Partition 1 (system id 83h): normal layout -> invalidated layout\n"
                   "Boot code after the change: boots partition 1 (system id 83h, sector 63)\n" +
                       syslinuxRule + noSystemPartitionAfterChange + "Dry run - nothing written\n"},
        DryRunCase{"ValidateId07", mbrvalid, 0x07, true, {"--dry-run"}, 0,
                   "Partition 1 (system id 07h): invalidated layout -> normal layout\n"
                   "Boot code after the change: boots partition 1 (system id 07h, sector 63)\n" +
                       syslinuxRule + noSystemPartitionAfterChange + "Dry run - nothing written\n"},
        DryRunCase{"NothingToDo", mbrvalid, 0x07, false, {"--dry-run"}, 0,
                   validatedMessage + std::string("Dry run - nothing written\n")}),
    [](const testing::TestParamInfo<DryRunCase>& param) { return std::string(param.param.name); });

}  // namespace

namespace {

const std::string grubDir = "/usr/lib/grub/i386-pc/";

// GRUB as grub-bios-setup leaves a disk, its core image in the sectors after
// the boot record with a configuration built in that chain-loads partition
// 1 (as boot/boot_test.sh makes it): GRUB never reads the boot indicators.
// byte0 is the entry's boot indicator; the partition's boot sector holds the
// machine (JMP $).
std::string grubDisk(const TempDir& dir, uint8_t byte0)
{
    writeFile(dir.path("grub.cfg"), "set root=(hd0,msdos1)\nchainloader +1\nboot\n");
    EXPECT_EQ(runProgram("/usr/bin/grub-mkimage",
                         {"-O", "i386-pc", "-o", dir.path("core.img"), "-c", dir.path("grub.cfg"), "-p",
                          "(hd0,msdos1)/boot/grub", "biosdisk", "part_msdos", "chain", "boot"})
                  .status,
              0);
    BootRecord sector = sectorWith({{byte0, 0, 0, 0, 0x83, 0, 0, 0, 2048, 4096}});
    const std::string boot = readFile(grubDir + "boot.img");
    memcpy(&sector, boot.data(), 440);
    std::string image(8192 * 512, '\0');
    memcpy(&image[0], &sector, 512);
    image.replace(0x5C, 8, std::string("\x01\0\0\0\0\0\0\0", 8));  // the core's first sector
    image.replace(0x66, 2, "\x90\x90");                                // the drive from DL, whatever its bit 7
    const std::string core = readFile(dir.path("core.img"));
    image.replace(512, core.size(), core);
    image.replace(512 + 0x1F4, 8, std::string("\x02\0\0\0\0\0\0\0", 8));  // where the rest of the core is
    image.replace(2048 * 512, 2, "\xEB\xFE");
    image.replace(2048 * 512 + 510, 2, "\x55\xAA");
    const std::string path = dir.path("grub.img");
    writeFile(path, image);
    return path;
}

// GRUB boots a disk whose entries have no boot flag at all, on which mbrinval
// has nothing to change: it says so, with the partition and why, on standard
// error and in --json, in a dry run too; the status stays 0 without --strict.
TEST(WriterTrace, MbrinvalWarnsOfADiskThatBootsWithNothingToChange)
{
    TempDir dir;
    const std::string disk = grubDisk(dir, 0x00);
    const std::string before = readFile(disk);
    const std::string warning = "mbrinval: warning: " + disk +
                                ": its boot code still starts partition 1, and there is nothing to change: no "
                                "entry has a boot flag, so it does not go by the boot indicators\n";
    ProcessResult result = runOn(mbrinval, disk);
    EXPECT_EQ(result.output, noneBootableMessage);
    EXPECT_EQ(result.errors, warning);
    EXPECT_EQ(result.status, 0);

    result = runOn(mbrinval, disk, {"--dry-run"});
    EXPECT_EQ(result.output, noneBootableMessage + std::string("Dry run - nothing written\n"));
    EXPECT_EQ(result.errors, warning);
    EXPECT_EQ(result.status, 0);

    result = runOn(mbrinval, disk, {"--json"});
    EXPECT_EQ(result.status, 0);
    TempDir jsonDir;
    writeFile(jsonDir.path("run.json"), result.output);
    ProcessResult read = runProgram("/usr/bin/jq",
                      {"-c", "[.result, .trace_after.outcome, .trace_after.partition, [.warnings[].kind], .status]",
                       jsonDir.path("run.json")});
    EXPECT_EQ(read.output, "[\"nothing_to_do\",\"boots\",1,[\"still_starts\"],0]\n") << result.output;

    result = runOn(mbrinval, disk, {"--strict"});
    EXPECT_EQ(result.status, 1) << "--strict keeps failing";
    EXPECT_EQ(result.errors, "mbrinval: " + disk + ": its boot code still starts partition 1, and there is "
                                                   "nothing to change\n");
    EXPECT_EQ(readFile(disk), before);
}

// mbrinval's dry run warns as its real run would, in the conditional.
TEST(WriterTrace, MbrinvalWarnsInADryRunOfWhatWouldStillStart)
{
    TempDir dir;
    const std::string disk = bootCodeDisk(dir, 0x83);
    ProcessResult result = runOn(mbrinval, disk, {"--dry-run"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "mbrinval: warning: " + disk +
                                 ": its boot code would still start partition 1 after the change: it tests only "
                                 "bit 7 of the boot indicator, and system id 83h has it set\n");
    result = runOn(mbrvalid, disk, {"--dry-run"});
    EXPECT_EQ(result.errors, "") << "mbrvalid has nothing to warn of on a disk that boots";
}

}  // namespace
