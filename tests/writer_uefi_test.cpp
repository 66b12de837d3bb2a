// mbrtrace's UEFI line and object, and what the writers say and do under
// UEFI: mbrinval's warnings, --uefi, and the dry run's line, on disks with an
// EFI system partition made by sfdisk, mkfs.fat and mtools.
#include <gtest/gtest.h>

#include "case_names.h"
#include "efi_disk.h"
#include "efi_fixtures.h"
#include "host_programs.h"
#include "messages.h"
#include "sector.h"

namespace {

// An 8 MiB disk whose ESP (GUID partition 1, or boot record partition 1,
// marked bootable) holds \EFI\BOOT\BOOTX64.EFI; gptProtectiveBootable marks
// the GUID partition table's protective entry bootable. The others, each
// with a bootable partition 1 for mbrinval to change, for each way UEFI
// firmware may still start the disk: mbrEntryOnly's ESP holds only a loader
// that a boot entry names; mbrLongChain's partition 2 is an extended one
// whose chain of records is longer than is read (the view cannot tell);
// elTorito's ESP lies behind an ISO image's El Torito boot catalog, whose
// image for UEFI holds the loader the firmware starts; gptNoLoader is
// gptProtectiveBootable with no loader at all.
enum class Layout { mbr, gpt, gptProtectiveBootable, mbrEntryOnly, mbrLongChain, elTorito, gptNoLoader };

std::string espDisk(TempDir& dir, Layout layout)
{
    const std::string disk = dir.path("esp.img");
    makeEmptyDisk(disk, 16384);
    const FatFile removable = {"EFI/BOOT/BOOTX64.EFI", uefiProgram()};
    switch (layout) {
    case Layout::mbr:
        partitionDisk(disk, "start=2048, size=8192, type=ef, bootable\n");
        break;
    case Layout::gpt:
    case Layout::gptProtectiveBootable:
        partitionDisk(disk, std::string("label: gpt\nstart=2048, size=8192, type=") + efiSystemPartitionGuid + "\n");
        break;
    case Layout::gptNoLoader:
        partitionDisk(disk, std::string("label: gpt\nstart=2048, size=8192, type=") + efiSystemPartitionGuid + "\n");
        formatFat(disk, 2048, 8192, 12, {"EFI"}, {});
        patchFile(disk, 446, "\x80");
        return disk;
    case Layout::mbrEntryOnly:
        partitionDisk(disk, "start=2048, size=8192, type=ef, bootable\n");
        formatFat(disk, 2048, 8192, 12, {"EFI", "EFI/debian"}, {{"EFI/debian/grubx64.efi", uefiProgram()}});
        return disk;
    case Layout::mbrLongChain:
        partitionDisk(disk, "start=2048, size=8192, type=ef, bootable\nstart=10240, size=6144, type=5\n");
        writeExtendedChain(disk, 10240, 200);
        break;
    case Layout::elTorito:
        partitionDisk(disk, "start=8192, size=8192, type=ef, bootable\n");
        formatFat(disk, 8192, 8192, 12, {"EFI", "EFI/BOOT"}, {removable});
        writeIsoBootCatalog(disk, {4096, 24, {{0x00, 0, 4, 28}, {0xEF, 0, 4096, 32}}});
        formatFat(disk, 128, 4096, 12, {"EFI", "EFI/BOOT"}, {removable});
        return disk;
    }
    formatFat(disk, 2048, 8192, 12, {"EFI", "EFI/BOOT"}, {removable});
    if (layout == Layout::gptProtectiveBootable)
        patchFile(disk, 446, "\x80");
    return disk;
}

// Runs the filter over the text by way of a temporary file. With -c each result is one compact
// line and its newline is kept, so expected strings end in \n. EXPECT is used because ASSERT
// cannot stand in a function that returns a value.
std::string jq(const std::string& json, const std::string& filter)
{
    TempDir dir;
    writeFile(dir.path("trace.json"), json);
    ProcessResult result = runProgram("/usr/bin/jq", {"-c", filter, dir.path("trace.json")});
    EXPECT_EQ(result.status, 0) << result.errors << json;
    return result.output;
}

const char startsGuidPartition1[] = "starts GUID partition 1's \\EFI\\BOOT\\BOOTX64.EFI whatever the boot indicators";
const char swappedProtective[] =
    "the firmware sees no GUID partition table: partition 1, its protective entry, holds EEh in byte 0 (the "
    "invalidated layout), not in byte 4; so no EFI system partition: a PC that boots by UEFI does not start this "
    "disk";

TEST(UefiTrace, TheLineAndTheObject)
{
    TempDir dir;
    const std::string disk = espDisk(dir, Layout::gpt);
    ProcessResult result = runOn(mbrtrace, disk);
    ASSERT_EQ(result.status, 0) << result.errors;
    // Drops the first output line and demands that the UEFI line is all that remains. Without any
    // newline, npos + 1 wraps to 0 and the whole output is compared, which then fails visibly.
    EXPECT_EQ(result.output.substr(result.output.find('\n') + 1), disk + ": under UEFI: " + startsGuidPartition1 + "\n");
    result = runOn(mbrtrace, disk, {"--json"});
    ASSERT_EQ(result.status, 0) << result.errors;
    // Backslashes are escaped twice, once for C++ and once for JSON: four in the source are two in
    // jq's output and one in the path.
    EXPECT_EQ(jq(result.output, ".uefi | [.outcome, .end, .partition, .partition_table, .loader, "
                                ".guid_partition_table, .started_this_machine]"),
              "[\"starts\",\"removable_media_path\",1,\"gpt\",\"\\\\EFI\\\\BOOT\\\\BOOTX64.EFI\",\"seen\",false]\n");
    EXPECT_EQ(jq(result.output, ".uefi.file_systems | map([.partition, .sector, .system_partition, .fat, "
                                ".removable_media.x64, .removable_media.ia32])"),
              "[[1,2048,true,\"FAT12\",\"x64\",\"absent\"]]\n");
    EXPECT_EQ(jq(result.output, ".uefi.how"),
              "\"starts GUID partition 1's \\\\EFI\\\\BOOT\\\\BOOTX64.EFI whatever the boot indicators\"\n");
}

TEST(UefiTrace, NoEfiSystemPartitionInTheObject)
{
    TempDir dir;
    const std::string disk = dir.path("sample.img");
    writeFile(disk, readFile(sampleImage));
    ProcessResult result = runOn(mbrtrace, disk, {"-J"});
    ASSERT_EQ(result.status, 0) << result.errors;
    // An absent partition or loader is null, while the list of file systems is an empty array and
    // not null, so a reader can loop over it without a check.
    EXPECT_EQ(jq(result.output, ".uefi | [.outcome, .end, .partition, .loader, .file_systems]"),
              "[\"starts_nothing\",\"no_system_partition\",null,null,[]]\n");
}

struct WriterCase {
    const char* what;
    Layout layout;
    Arguments options;
    int status;
    // Whether mbrinval changes the disk. It also decides whether its message is expected and
    // whether mbrvalid is run afterwards.
    bool written;
    const char* errors;  // standard error past the boot code's warnings; DISK for the disk
};

const WriterCase writerCases[] = {
    {"mbrinval warns that the ESP still starts", Layout::mbr, {}, 0, true,
     "mbrinval: warning: DISK: a PC that boots by UEFI still starts partition 1's \\EFI\\BOOT\\BOOTX64.EFI after "
     "the change, from its EFI system partition, which the firmware mounts though its system id then reads 80h: "
     "UEFI firmware does not read the boot indicators\n"},
    {"--uefi refuses while the ESP starts", Layout::mbr, {"--uefi"}, 1, false,
     "mbrinval: DISK: a PC that boots by UEFI would still start partition 1's \\EFI\\BOOT\\BOOTX64.EFI after the "
     "change, from its EFI system partition, which the firmware mounts though its system id then reads 80h: "
     "nothing written\n"},
    {"--strict alone looks at the BIOS only", Layout::mbr, {"--strict"}, 0, true,
     "mbrinval: warning: DISK: a PC that boots by UEFI still starts partition 1's \\EFI\\BOOT\\BOOTX64.EFI after "
     "the change, from its EFI system partition, which the firmware mounts though its system id then reads 80h: "
     "UEFI firmware does not read the boot indicators\n"},
    {"a swapped protective entry hides the GPT from the firmware", Layout::gptProtectiveBootable, {}, 0, true,
     "mbrinval: warning: DISK: partition 1 is the protective entry of a GUID partition table; until mbrvalid "
     "runs, Linux and partitioning tools see no GUID partition table on this disk\n"
     "mbrinval: warning: DISK: UEFI firmware sees no GUID partition table after the change either: a PC that "
     "boots by UEFI no longer starts GUID partition 1's \\EFI\\BOOT\\BOOTX64.EFI, until mbrvalid runs\n"},
    {"--uefi writes when UEFI then starts nothing", Layout::gptProtectiveBootable, {"--uefi"}, 0, true,
     "mbrinval: warning: DISK: partition 1 is the protective entry of a GUID partition table; until mbrvalid "
     "runs, Linux and partitioning tools see no GUID partition table on this disk\n"
     "mbrinval: warning: DISK: UEFI firmware sees no GUID partition table after the change either: a PC that "
     "boots by UEFI no longer starts GUID partition 1's \\EFI\\BOOT\\BOOTX64.EFI, until mbrvalid runs\n"},
    {"a hidden GPT of no loader costs UEFI nothing", Layout::gptNoLoader, {"--uefi"}, 0, true,
     "mbrinval: warning: DISK: partition 1 is the protective entry of a GUID partition table; until mbrvalid "
     "runs, Linux and partitioning tools see no GUID partition table on this disk\n"},
    {"mbrinval warns of a loader that a boot entry names", Layout::mbrEntryOnly, {}, 0, true,
     "mbrinval: warning: DISK: a PC with a boot entry for partition 1's \\EFI\\debian\\grubx64.efi still starts "
     "it after the change, from its EFI system partition, which the firmware mounts though its system id then "
     "reads 80h: UEFI firmware does not read the boot indicators\n"},
    {"--uefi refuses while a boot entry's loader starts", Layout::mbrEntryOnly, {"--uefi"}, 1, false,
     "mbrinval: DISK: a PC with a boot entry for partition 1's \\EFI\\debian\\grubx64.efi would still start it "
     "after the change, from its EFI system partition, which the firmware mounts though its system id then "
     "reads 80h: nothing written\n"},
    {"mbrinval says when it cannot tell", Layout::mbrLongChain, {}, 0, true,
     "mbrinval: DISK: cannot tell whether a PC that boots by UEFI still starts it (cannot tell: its partitions "
     "need more than is read of them (128 extended boot records, 64 volume descriptors, 256 devices and 4 deep, "
     "512 sectors from at most 128 places on the disk))\n"},
    {"--uefi refuses when it cannot tell", Layout::mbrLongChain, {"--uefi"}, 1, false,
     "mbrinval: DISK: cannot tell whether a PC that boots by UEFI would still start it (cannot tell: its "
     "partitions need more than is read of them (128 extended boot records, 64 volume descriptors, 256 devices "
     "and 4 deep, 512 sectors from at most 128 places on the disk)): nothing written\n"},
    {"mbrinval warns of El Torito's image", Layout::elTorito, {}, 0, true,
     "mbrinval: warning: DISK: a PC that boots by UEFI still starts El Torito boot entry 1's "
     "\\EFI\\BOOT\\BOOTX64.EFI after the change, from a boot image of its El Torito boot catalog, which UEFI "
     "firmware reads before the boot record's table: UEFI firmware does not read the boot indicators\n"},
    {"--uefi refuses while El Torito's image starts", Layout::elTorito, {"--uefi"}, 1, false,
     "mbrinval: DISK: a PC that boots by UEFI would still start El Torito boot entry 1's "
     "\\EFI\\BOOT\\BOOTX64.EFI after the change, from a boot image of its El Torito boot catalog, which UEFI "
     "firmware reads before the boot record's table: nothing written\n"},
};

class UefiWriter : public testing::TestWithParam<WriterCase> {};

// Checks mbrinval first and, where it wrote, undoes the change with mbrvalid. The copy taken
// before the first run serves both comparisons: changed or not after mbrinval, equal again after
// mbrvalid.
TEST_P(UefiWriter, SaysAndDoesUnderUefi)
{
    const WriterCase& c = GetParam();
    TempDir dir;
    const std::string disk = espDisk(dir, c.layout);
    const std::string before = readFile(disk);
    ProcessResult result = runOn(mbrinval, disk, c.options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.written ? invalidatedMessage : "");
    std::string errors = c.errors;
    // Puts the real path in for every DISK, as some cases hold two warnings. The search starts
    // over from the beginning each time, so the loop relies on the path itself not containing
    // DISK.
    for (size_t at; (at = errors.find("DISK")) != std::string::npos;)
        errors.replace(at, 4, disk);
    EXPECT_EQ(withoutBootCodeWarnings(result.errors), errors);
    EXPECT_EQ(readFile(disk) != before, c.written);
    if (!c.written)
        return;
    // Reached only after a write; on a refused disk there would be no swap to undo.
    result = runOn(mbrvalid, disk);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(disk), before) << "mbrvalid gives the disk back as it was";
    EXPECT_EQ(withoutBootCodeWarnings(result.errors), "") << "mbrvalid has nothing to say of UEFI";
}

// The case texts contain spaces and punctuation, which GoogleTest does not allow in test names,
// hence a name generator.
INSTANTIATE_TEST_SUITE_P(Writers, UefiWriter, testing::ValuesIn(writerCases), NamedByWhat());

struct UefiDryRunCase {
    const char* what;
    Layout layout;
    Arguments options;
    int status;
    const char* uefiLine;
};

// The first two cases expect the same line and differ in the status: --uefi turns "still starts"
// into 1, even in a dry run. In the third the firmware no longer sees the GUID partition table, so
// --uefi is content and the status is 0.
const UefiDryRunCase dryRunCases[] = {
    {"the ESP still starts", Layout::mbr, {"--dry-run"}, 0,
     "starts partition 1's \\EFI\\BOOT\\BOOTX64.EFI whatever the boot indicators (an EFI system partition in the "
     "invalidated layout: the firmware reads system id 80h and mounts its FAT file system all the same; some PCs "
     "start loaders only from EFI system partitions)"},
    {"and --uefi would refuse", Layout::mbr, {"-n", "-u"}, 1,
     "starts partition 1's \\EFI\\BOOT\\BOOTX64.EFI whatever the boot indicators (an EFI system partition in the "
     "invalidated layout: the firmware reads system id 80h and mounts its FAT file system all the same; some PCs "
     "start loaders only from EFI system partitions)"},
    {"the GPT hidden", Layout::gptProtectiveBootable, {"--dry-run", "--uefi"}, 0, swappedProtective},
};

class UefiDryRun : public testing::TestWithParam<UefiDryRunCase> {};

TEST_P(UefiDryRun, SaysWhatUefiWouldStart)
{
    const UefiDryRunCase& c = GetParam();
    TempDir dir;
    const std::string disk = espDisk(dir, c.layout);
    const std::string before = readFile(disk);
    ProcessResult result = runOn(mbrinval, disk, c.options);
    EXPECT_EQ(result.status, c.status) << result.errors;
    const std::string line = std::string("Under UEFI after the change: ") + c.uefiLine + "\nDry run - nothing written\n";
    // Guards the subtraction below: with a shorter output the unsigned difference would wrap round
    // and substr would throw, instead of the test failing with both sizes shown.
    ASSERT_GE(result.output.size(), line.size());
    // Only the end of the output is compared, which also fixes the order: the UEFI line comes
    // right before the closing dry run line. What is said of the boot code stands earlier and is
    // left open.
    EXPECT_EQ(result.output.substr(result.output.size() - line.size()), line);
    EXPECT_EQ(readFile(disk), before);
}

INSTANTIATE_TEST_SUITE_P(Writers, UefiDryRun, testing::ValuesIn(dryRunCases), NamedByWhat());

TEST(UefiWriter, UefiOnADiskWithoutAnEspIsStrict)
{
    TempDir dir;
    const std::string disk = dir.path("sample.img");
    writeFile(disk, readFile(sampleImage));
    // With no EFI system partition the firmware has nothing to start, so --uefi finds no ground to
    // refuse and the change is written. The run uses a copy, which keeps the shared sample image
    // as it is.
    ProcessResult result = runOn(mbrinval, disk, {"--uefi"});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, invalidatedMessage);
}

}  // namespace

namespace {

// What a PC that boots by UEFI still does is among the JSON object's warnings,
// as data, by its kind.
TEST(UefiWriter, TheWarningsInTheJsonObject)
{
    TempDir dir;
    std::string disk = espDisk(dir, Layout::mbr);
    ProcessResult result = runOn(mbrinval, disk, {"--json"});
    EXPECT_EQ(result.status, 0) << result.errors;
    // Keeps the kinds that begin with uefi_, so warnings about the boot code do not matter here.
    // The check further down lists all kinds, and so fixes their number and order too.
    EXPECT_EQ(jq(result.output, "[.warnings[].kind] | map(select(startswith(\"uefi_\")))"), "[\"uefi_still_starts\"]\n");
    disk = espDisk(dir, Layout::gptProtectiveBootable);
    result = runOn(mbrinval, disk, {"--json"});
    EXPECT_EQ(jq(result.output, "[.warnings[].kind]"), "[\"guid_table_hidden\",\"uefi_guid_table_hidden\"]\n");
}

// A GPT disk whose ESP a PC that boots by UEFI starts, where mbrinval has
// nothing to change: without --uefi it says that the disk still starts, on
// standard error and among the JSON object's warnings, with status 0.
TEST(UefiWriter, NothingToChangeOnADiskThatUefiStartsIsWarnedOf)
{
    TempDir dir;
    const std::string disk = espDisk(dir, Layout::gpt);
    const std::string before = readFile(disk);
    const std::string warning =
        "mbrinval: warning: " + disk +
        ": a PC that boots by UEFI still starts GUID partition 1's \\EFI\\BOOT\\BOOTX64.EFI, from its EFI system "
        "partition: UEFI firmware does not read the boot indicators\n";
    ProcessResult result = runOn(mbrinval, disk);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, noneBootableMessage);
    EXPECT_EQ(withoutBootCodeWarnings(result.errors), warning);
    result = runOn(mbrinval, disk, {"--json"});
    EXPECT_EQ(jq(result.output, "[.result, [.warnings[].kind | select(startswith(\"uefi_\"))], .status]"),
              "[\"nothing_to_do\",[\"uefi_still_starts\"],0]\n");
    EXPECT_EQ(readFile(disk), before);
    result = runOn(mbrvalid, disk);
    EXPECT_EQ(withoutBootCodeWarnings(result.errors), "") << "mbrvalid has nothing to say of UEFI";
}

// A dry run warns of what UEFI would still start, in the conditional; with
// --uefi the refusal says it instead.
TEST(UefiWriter, ADryRunWarnsOfWhatUefiWouldStillStart)
{
    TempDir dir;
    const std::string disk = espDisk(dir, Layout::mbr);
    ProcessResult result = runOn(mbrinval, disk, {"--dry-run"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(withoutBootCodeWarnings(result.errors),
              "mbrinval: warning: " + disk +
                  ": a PC that boots by UEFI would still start partition 1's \\EFI\\BOOT\\BOOTX64.EFI after the "
                  "change, from its EFI system partition, which the firmware mounts though its system id then reads "
                  "80h: UEFI firmware does not read the boot indicators\n");
    result = runOn(mbrinval, disk, {"--dry-run", "--uefi"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(withoutBootCodeWarnings(result.errors),
              "mbrinval: " + disk +
                  ": a PC that boots by UEFI would still start partition 1's \\EFI\\BOOT\\BOOTX64.EFI after the "
                  "change, from its EFI system partition, which the firmware mounts though its system id then reads "
                  "80h: nothing written\n");
}

// --uefi holds a disk that has nothing to change to the firmware's view too:
// status 0 means that neither a BIOS nor UEFI starts it.
TEST(UefiWriter, UefiWithNothingToChangeStillLooksAtTheFirmware)
{
    TempDir dir;
    // Byte 0 of the protective entry is not 80h, so mbrinval has nothing to swap. The GUID
    // partition table thus stays visible to the firmware, which still starts the loader: status 1
    // although no change was asked of the disk.
    const std::string disk = espDisk(dir, Layout::gpt);  // the protective entry not bootable
    const std::string before = readFile(disk);
    ProcessResult result = runOn(mbrinval, disk, {"--uefi"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "No bootable partitions are defined\n");
    EXPECT_EQ(result.errors, "mbrinval: " + disk +
                                 ": a PC that boots by UEFI still starts GUID partition 1's \\EFI\\BOOT\\BOOTX64.EFI, "
                                 "from its EFI system partition, and there is nothing to change\n");
    EXPECT_EQ(readFile(disk), before);
}

}  // namespace
