// The UEFI view of disks partitioned by sfdisk and formatted by mkfs.fat and
// mtools, some of them then changed by hand: which devices the firmware
// makes, which file system's loader it starts, and the words for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "case_names.h"
#include "efi_disk.h"
#include "process.h"
#include "sector.h"
#include "uefi_view.h"
#include "uefi_words.h"

namespace {

// Builds small disk images from tables of cases, has viewUnderUefi look at each, and checks how
// the view ends, which file system it settled on and the sentence describeUefiView makes of it.
// makeDisk turns a case into an image, and viewOf reads that image back as bytes and through a
// read-only descriptor. The word cases borrow their disks from viewCases() by index, so the two
// tables must be kept in step. The last tests lower the limits of the search, or crowd a disk with
// folders, to see when it gives up and that it otherwise reads everything.
constexpr uint64_t diskSectors = 16384;  // 8 MiB
// Must stay above the specs that copy it: objects at namespace scope in one file are initialized
// in the order they are defined.
const std::string x64Loader = uefiProgram();

// first and count are in sectors and must match a partition in the script: 2048 and 8192 go with
// "start=2048, size=8192". Folders are listed parent first, "EFI" before "EFI/BOOT".
struct FileSystemSpec {
    uint64_t first, count;
    std::vector<std::string> folders;
    std::vector<FatFile> files;
};

const FileSystemSpec espWithLoader = {2048, 8192, {"EFI", "EFI/BOOT"}, {{"EFI/BOOT/BOOTX64.EFI", x64Loader}}};

// Bytes laid over the finished image, offset counted in bytes from its start. Bytes that contain a
// zero need std::string with a length, since a bare literal would end at the first zero.
struct Patch {
    uint64_t offset;
    std::string bytes;
};

// The protective entry bootable, swapped as mbrinval swaps it, starting
// elsewhere; a hybrid entry 2 for the ESP beside a protective entry that
// ends where it starts.
const Patch protectiveBootable = {446, "\x80"};
// The first partition entry starts at byte 446 and its system id is at 446 + 4 = 450, so this puts
// EEh where the boot indicator belongs and 80h where the system id belongs.
const Patch protectiveSwapped[] = {{446, "\xEE"}, {450, "\x80"}};
// Byte 458 is entry 1's sector count, low byte first: FF 07 00 00 is 2047, so from sector 1 it
// covers up to sector 2047. Entry 2, at 462, is bootable with type EFh, starts at 00 08 00 00 =
// 2048 and has 00 20 00 00 = 8192 sectors, the same range as the GUID partition.
const Patch hybridEntries[] = {{458, std::string("\xFF\x07\0\0", 4)},
                               {462, std::string("\x80\0\0\0\xEF\0\0\0\0\x08\0\0\0\x20\0\0", 16)}};
// Byte 24 of the header is the low byte of its own sector number, so sector 1 claims to be sector
// 7 and the header's CRC no longer matches.
const Patch damagedPrimary = {512 + 24, "\x07"};  // its own sector, under its checksum
// The backup header lies in the disk's last sector, 16383 (3FFFh), so this offset has to follow
// diskSectors.
const Patch damagedBackup = {(diskSectors - 1) * 512 + 24, "\x07"};

// script is only a pointer, and copies of a case share it, so it must point at text that lives as
// long as the tests, such as gpt or a literal.
struct ViewCase {
    const char* what;
    const char* script;  // sfdisk's input, or "" for none
    std::vector<FileSystemSpec> fileSystems;
    std::vector<Patch> patches;
    UefiEnd end;
    PartitionScheme scheme;  // of the file system the end names
    int number;              // its number, 0 for the whole disk or none
    GuidSight guid;
};

// Each line after the label makes the next partition, so gptTwo, which appends one line, keeps
// partition 1 and adds partition 2 at 2048 + 8192 = 10240.
const std::string gpt = std::string("label: gpt\nstart=2048, size=8192, type=") + efiSystemPartitionGuid + "\n";
const std::string gptTwo = gpt + "start=10240, size=4096, type=0FC63DAF-8483-4772-8E79-3D8477DE4709\n";
const char mbrEsp[] = "start=2048, size=8192, type=ef, bootable\n";
const char mbrFat[] = "start=2048, size=8192, type=c, bootable\n";
// Partition 1 covers sectors 2048 to 6143 and partition 2 starts right behind it. The bootable
// flag and the ESP type are both on partition 2, so a view that picks partition 1 shows that order
// decides, not the flag or the type.
const char mbrTwoFat[] = "start=2048, size=4096, type=c\nstart=6144, size=8192, type=ef, bootable\n";

const FileSystemSpec secondFat = {6144, 8192, {"EFI", "EFI/BOOT"}, {{"EFI/BOOT/BOOTX64.EFI", x64Loader}}};
// Fills partition 1 of mbrTwoFat. Only the contents of BOOTX64.EFI vary, so the view has to judge
// the file itself and not just find its path.
const FileSystemSpec firstFatWith(const std::string& loader)
{
    return {2048, 4096, {"EFI", "EFI/BOOT"}, {{"EFI/BOOT/BOOTX64.EFI", loader}}};
}

// wordsCases refers to these by position: add new cases at the end, or correct the indexes there.
std::vector<ViewCase> viewCases()
{
    // In the overlapping case entry 2 starts at 00 10 00 00 = 4096 with 8192 sectors, inside entry
    // 1's 2048 to 10239. In the case past the disk, entry 1's count becomes 00 00 10 00 = 1048576
    // on a disk of 16384 sectors. With both headers damaged, the hybrid disk is still started, but
    // from entry 2 of the MBR, hence number 2.
    return {
        {"GPT with the removable-media path", gpt.c_str(), {espWithLoader}, {}, UefiEnd::removableMediaPath,
         PartitionScheme::gpt, 1, GuidSight::seen},
        {"GPT whose protective entry is bootable", gpt.c_str(), {espWithLoader}, {protectiveBootable},
         UefiEnd::removableMediaPath, PartitionScheme::gpt, 1, GuidSight::seen},
        {"GPT whose protective entry is swapped", gpt.c_str(), {espWithLoader},
         {protectiveSwapped[0], protectiveSwapped[1]}, UefiEnd::noSystemPartition, PartitionScheme::mbr, 0,
         GuidSight::refused},
        {"GPT whose protective entry starts at sector 2", gpt.c_str(), {espWithLoader},
         {{454, std::string("\x02", 1)}}, UefiEnd::noSystemPartition, PartitionScheme::mbr, 0, GuidSight::refused},
        {"GPT with its primary header damaged", gpt.c_str(), {espWithLoader}, {damagedPrimary},
         UefiEnd::removableMediaPath, PartitionScheme::gpt, 1, GuidSight::seen},
        {"GPT with both headers damaged", gpt.c_str(), {espWithLoader}, {damagedPrimary, damagedBackup},
         UefiEnd::noSystemPartition, PartitionScheme::mbr, 0, GuidSight::damaged},
        {"hybrid MBR", gpt.c_str(), {espWithLoader}, {hybridEntries[0], hybridEntries[1]},
         UefiEnd::removableMediaPath, PartitionScheme::gpt, 1, GuidSight::seen},
        {"hybrid MBR with both headers damaged", gpt.c_str(), {espWithLoader},
         {hybridEntries[0], hybridEntries[1], damagedPrimary, damagedBackup}, UefiEnd::removableMediaPath,
         PartitionScheme::mbr, 2, GuidSight::damaged},
        {"MBR with a bootable ESP", mbrEsp, {espWithLoader}, {}, UefiEnd::removableMediaPath, PartitionScheme::mbr,
         1, GuidSight::none},
        {"MBR with the ESP swapped", mbrEsp, {espWithLoader}, {{446, "\xEF"}, {450, "\x80"}},
         UefiEnd::removableMediaPath, PartitionScheme::mbr, 1, GuidSight::none},
        {"MBR with a FAT32 LBA partition", mbrFat, {espWithLoader}, {}, UefiEnd::removableMediaPath,
         PartitionScheme::mbr, 1, GuidSight::none},
        {"MBR with overlapping entries", mbrEsp, {espWithLoader},
         {{462, std::string("\0\0\0\0\x0C\0\0\0\0\x10\0\0\0\x20\0\0", 16)}}, UefiEnd::noSystemPartition,
         PartitionScheme::mbr, 0, GuidSight::none},
        {"MBR with an entry past the disk", mbrEsp, {espWithLoader}, {{458, std::string("\0\0\x10\0", 4)}},
         UefiEnd::noSystemPartition, PartitionScheme::mbr, 0, GuidSight::none},
        {"ESP with no loader", gpt.c_str(), {{2048, 8192, {"EFI"}, {}}}, {}, UefiEnd::noLoader,
         PartitionScheme::gpt, 1, GuidSight::seen},
        {"ESP with no file system", gpt.c_str(), {}, {}, UefiEnd::noFileSystem, PartitionScheme::gpt, 1,
         GuidSight::seen},
        {"a loader only where a boot entry names it", gptTwo.c_str(),
         {{2048, 8192, {"EFI", "EFI/debian"}, {{"EFI/debian/grubx64.efi", x64Loader}}}}, {},
         UefiEnd::bootEntryLoader, PartitionScheme::gpt, 1, GuidSight::seen},
        {"only BOOTIA32.EFI", gpt.c_str(),
         {{2048, 8192, {"EFI", "EFI/BOOT"}, {{"EFI/BOOT/BOOTIA32.EFI", uefiProgram(0x014C)}}}}, {},
         UefiEnd::ia32Loader, PartitionScheme::gpt, 1, GuidSight::seen},
        {"BOOTX64.EFI for another processor", gpt.c_str(),
         {{2048, 8192, {"EFI", "EFI/BOOT"}, {{"EFI/BOOT/BOOTX64.EFI", uefiProgram(0xAA64)}}}}, {},
         UefiEnd::otherProcessor, PartitionScheme::gpt, 1, GuidSight::seen},
        {"a driver passed over for the next file system", mbrTwoFat, {firstFatWith(uefiProgram(0x8664, 11)), secondFat},
         {}, UefiEnd::removableMediaPath, PartitionScheme::mbr, 2, GuidSight::none},
        {"not a program passed over for the next file system", mbrTwoFat, {firstFatWith("#!/bin/sh\n"), secondFat},
         {}, UefiEnd::removableMediaPath, PartitionScheme::mbr, 2, GuidSight::none},
        {"the first of two file systems", mbrTwoFat, {firstFatWith(x64Loader), secondFat}, {},
         UefiEnd::removableMediaPath, PartitionScheme::mbr, 1, GuidSight::none},
        {"a FAT file system on the whole disk", "", {{0, diskSectors, {"EFI", "EFI/BOOT"}, {{"EFI/BOOT/BOOTX64.EFI", x64Loader}}}},
         {}, UefiEnd::removableMediaPath, PartitionScheme::wholeDisk, 0, GuidSight::none},
        {"a disk of zeros", "", {}, {}, UefiEnd::noSystemPartition, PartitionScheme::mbr, 0, GuidSight::none},
    };
}

void makeDisk(const std::string& image, const ViewCase& c)
{
    makeEmptyDisk(image, diskSectors);
    // Without a script sector 0 is left alone: a file system on the whole disk keeps its own boot
    // sector there, and the disk of zeros must stay empty.
    if (c.script[0] != '\0')
        partitionDisk(image, c.script);
    for (const FileSystemSpec& fs : c.fileSystems)
        formatFat(image, fs.first, fs.count, 12, fs.folders, fs.files);
    // Patches come last, since they alter what sfdisk wrote and may leave a table that no tool
    // would write.
    for (const Patch& patch : c.patches)
        patchFile(image, patch.offset, patch.bytes);
}

// The buffer and the descriptor are both gone when the caller gets the view, so callers use only
// what the view itself holds.
UefiView viewOf(const std::string& image, UefiBounds bounds = {})
{
    const std::string bytes = readFile(image);
    const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a view.
    EXPECT_GE(fd, 0);
    UefiView view = viewUnderUefi(fd, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), bounds);
    close(fd);
    return view;
}

class UefiViewOf : public testing::TestWithParam<ViewCase> {};

TEST_P(UefiViewOf, EndsAsTheFirmwareDoes)
{
    const ViewCase& c = GetParam();
    TempDir dir;
    const std::string image = dir.path("disk.img");
    makeDisk(image, c);
    // Taken after the patches, so the comparison at the end covers only what the view did.
    const std::string before = readFile(image);
    const UefiView view = viewOf(image);
    EXPECT_EQ(view.end, c.end) << uefiEndName(view.end);
    EXPECT_EQ(view.disk.guid, c.guid);
    // Number 0 alone means that no file system is expected; with wholeDisk it is the real answer.
    // started is also set where nothing starts: the ESP with no loader still expects partition 1.
    if (c.number != 0 || c.scheme == PartitionScheme::wholeDisk) {
        // Has to stop the test here, as -1 turned into size_t would index far outside fileSystems.
        ASSERT_GE(view.started, 0);
        EXPECT_EQ(view.fileSystems[(size_t)view.started].device.scheme, c.scheme);
        EXPECT_EQ(view.fileSystems[(size_t)view.started].device.number, c.number);
    } else {
        EXPECT_EQ(view.started, -1);
    }
    EXPECT_LE(view.sectorsRead, 200u) << "a small disk needs few sectors";
    EXPECT_EQ(readFile(image), before) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(Uefi, UefiViewOf, testing::ValuesIn(viewCases()), NamedByWhat());

// The one line, for the ends a user meets most.
struct WordsCase {
    const char* what;
    // Counted from 0: 9 is "MBR with the ESP swapped" and 22, the last, is "a disk of zeros".
    size_t viewCase;  // in viewCases()
    const char* words;
};

const WordsCase wordsCases[] = {
    {"removable-media path", 0, "starts GUID partition 1's \\EFI\\BOOT\\BOOTX64.EFI whatever the boot indicators"},
    {"protective entry swapped", 2,
     "the firmware sees no GUID partition table: partition 1, its protective entry, holds EEh in byte 0 (the "
     "invalidated layout), not in byte 4; so no EFI system partition: a PC that boots by UEFI does not start this "
     "disk"},
    {"ESP swapped", 9,
     "starts partition 1's \\EFI\\BOOT\\BOOTX64.EFI whatever the boot indicators (an EFI system partition in the "
     "invalidated layout: the firmware reads system id 80h and mounts its FAT file system all the same; some PCs "
     "start loaders only from EFI system partitions)"},
    {"boot entry", 15,
     "no removable-media path (\\EFI\\BOOT\\BOOTX64.EFI): starts only on a PC that has a boot entry for GUID "
     "partition 1's \\EFI\\debian\\grubx64.efi, whatever the boot indicators"},
    {"no loader", 13,
     "GUID partition 1, an EFI system partition, holds no loader: a PC that boots by UEFI does not start this disk"},
    {"whole disk", 21,
     "starts \\EFI\\BOOT\\BOOTX64.EFI on the FAT file system that fills the disk whatever the boot indicators (a "
     "FAT file system that is no EFI system partition: OVMF tries every FAT file system, some PCs only EFI system "
     "partitions)"},
    {"zeros", 22, "no EFI system partition: a PC that boots by UEFI does not start this disk"},
};

class UefiWords : public testing::TestWithParam<WordsCase> {};

TEST_P(UefiWords, SayWhatStartsAndWhy)
{
    const WordsCase& c = GetParam();
    TempDir dir;
    const std::string image = dir.path("disk.img");
    makeDisk(image, viewCases()[c.viewCase]);
    char text[8192];
    describeUefiView(viewOf(image), text, sizeof text);
    // The whole sentence is compared, so a change of wording in describeUefiView has to be made in
    // the table too.
    EXPECT_EQ(std::string(text), c.words);
}

INSTANTIATE_TEST_SUITE_P(Uefi, UefiWords, testing::ValuesIn(wordsCases), NamedByWhat());

TEST(UefiEnds, EachHasOneWordAndOneOutcome)
{
    // Listed by hand: a new UefiEnd is checked only once it is added here.
    const UefiEnd ends[] = {UefiEnd::removableMediaPath, UefiEnd::bootEntryLoader, UefiEnd::ia32Loader,
                            UefiEnd::otherProcessor,     UefiEnd::noLoader,        UefiEnd::noFileSystem,
                            UefiEnd::noSystemPartition,  UefiEnd::boundsSpent,     UefiEnd::directoryLoops,
                            UefiEnd::unreadable};
    std::set<std::string> words;
    // insert reports false when the set already holds the word, so two ends that share a name fail
    // here.
    for (UefiEnd end : ends)
        EXPECT_TRUE(words.insert(uefiEndName(end)).second) << uefiEndName(end);
    EXPECT_EQ(uefiOutcomeOf(UefiEnd::removableMediaPath), UefiOutcome::starts);
    EXPECT_EQ(uefiOutcomeOf(UefiEnd::bootEntryLoader), UefiOutcome::needsBootEntry);
    EXPECT_EQ(uefiOutcomeOf(UefiEnd::ia32Loader), UefiOutcome::startsNothing) << "on the x64 reference PC";
    EXPECT_EQ(uefiOutcomeOf(UefiEnd::directoryLoops), UefiOutcome::undecided);
}

// A disk whose file systems need more than a bound: undecided, though a
// later file system holds a loader, as the firmware tries them in order.
struct BoundCase {
    const char* what;
    UefiBounds bounds;
};

// Each case lowers one bound and leaves the other two as usual, so the bound it names is the one
// that runs out.
const BoundCase boundCases[] = {
    {"sectors", {30, uefiEntryBound, uefiChainStepBound}},
    {"directory entries", {uefiSectorBound, 40, uefiChainStepBound}},
    {"cluster links", {uefiSectorBound, uefiEntryBound, 20}},
};

class SpentBound : public testing::TestWithParam<BoundCase> {};

TEST_P(SpentBound, LeavesTheViewUndecided)
{
    TempDir dir;
    const std::string image = dir.path("disk.img");
    makeEmptyDisk(image, diskSectors);
    partitionDisk(image, mbrTwoFat);
    std::vector<std::string> folders = {"EFI"};
    // Forty folders without a loader, all in the first file system, have to be searched before the
    // second is reached. With its "." and ".." EFI alone holds more than the 40 entries that one
    // case allows.
    for (int k = 0; k < 40; ++k)
        folders.push_back("EFI/folder" + std::to_string(k));
    formatFat(image, 2048, 4096, 12, folders, {});
    formatFat(image, secondFat.first, secondFat.count, 12, secondFat.folders, secondFat.files);
    // The same image is viewed first with the usual bounds, which shows that the lowered bound,
    // and not the disk, changes the end.
    EXPECT_EQ(viewOf(image).end, UefiEnd::removableMediaPath) << "within the usual bounds";
    const UefiView bounded = viewOf(image, GetParam().bounds);
    EXPECT_EQ(bounded.end, UefiEnd::boundsSpent);
    EXPECT_LE(bounded.sectorsRead, GetParam().bounds.sectors);
}

INSTANTIATE_TEST_SUITE_P(Uefi, SpentBound, testing::ValuesIn(boundCases), NamedByWhat());

TEST(UefiBounds, EveryFolderUnderEfiIsRead)
{
    TempDir dir;
    const std::string image = dir.path("disk.img");
    makeEmptyDisk(image, diskSectors);
    partitionDisk(image, gpt);
    std::vector<std::string> folders = {"EFI"};
    for (int k = 0; k < 40; ++k)
        folders.push_back("EFI/folder" + std::to_string(k));
    formatFat(image, 2048, 8192, 12, folders, {});
    const UefiView roomy = viewOf(image);
    EXPECT_EQ(roomy.end, UefiEnd::noLoader);
    // Each folder has a cluster of its own, so reading all 40 takes at least 40 sectors, and
    // finding them takes more.
    EXPECT_GT(roomy.sectorsRead, 40u) << "each folder read";
}

}  // namespace
