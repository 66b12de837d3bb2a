// The UEFI view of disks partitioned by sfdisk and formatted by mkfs.fat and
// mtools, some of them then changed by hand: which devices the firmware
// makes, which file system's loader it starts, and the words for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "boot_record_partitions.h"
#include "case_names.h"
#include "efi_disk.h"
#include "efi_fixtures.h"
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

struct ViewCase {
    const char* what;
    const char* script;  // sfdisk's input, or "" for none
    std::vector<FileSystemSpec> fileSystems;
    std::vector<Patch> patches;
    UefiEnd end;
    PartitionScheme scheme;  // of the file system the end names
    int number;              // its number, 0 for the whole disk or none
    GuidSight guid;
    void (*fixture)(const std::string& image) = nullptr;  // what no tool writes, last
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

// An ISO 9660 image's El Torito catalog laid over the disk, as on an ISO
// image copied onto a USB stick: its default entry a BIOS image (no FAT
// file system) at 2048-byte sector 28, then a section for UEFI whose boot
// image is the FAT file system at sector 128 (2048-byte sector 32), of 4096
// sectors; the catalog at 2048-byte sector 24. The boot record's table,
// which the firmware reads only when El Torito gives it nothing, holds an
// EFI system partition at sector 8192 with a loader of its own.
constexpr uint32_t catalogSector = 24;
constexpr uint8_t uefiPlatform = 0xEF;
const FileSystemSpec elToritoImage = {128, 4096, {"EFI", "EFI/BOOT"}, {{"EFI/BOOT/BOOTX64.EFI", x64Loader}}};
const FileSystemSpec espAfterIso = {8192, 8192, {"EFI", "EFI/BOOT"}, {{"EFI/BOOT/BOOTX64.EFI", x64Loader}}};
const char isoBootRecord[] = "start=8192, size=8192, type=ef\n";

IsoLayout isoLayout(uint8_t efiMedia = 0, uint16_t efiSectors = 4096)
{
    return {diskSectors / 4, catalogSector, {{0x00, 0, 4, 28}, {uefiPlatform, efiMedia, efiSectors, 32}}};
}

void isoOnDisk(const std::string& image) { writeIsoBootCatalog(image, isoLayout()); }
void isoWithoutUefiEntry(const std::string& image)
{
    isoOnDisk(image);
    blankCatalogEntry(image, catalogSector, 3);  // after the default entry and the section's header
}
void isoWithoutEntries(const std::string& image)
{
    isoWithoutUefiEntry(image);
    blankCatalogEntry(image, catalogSector, 1);
}
void isoWithWrongChecksum(const std::string& image)
{
    isoOnDisk(image);
    patchFile(image, catalogSector * 2048ull + 28, "\x01");
}
void isoUefiEntryNotBootable(const std::string& image)
{
    isoOnDisk(image);
    patchFile(image, catalogSector * 2048ull + 3 * 32, std::string("\0", 1));
}
// The set's terminator before the El Torito boot record: the firmware reads
// no further.
void isoBootRecordAfterTerminator(const std::string& image)
{
    isoOnDisk(image);
    const std::string bytes = readFile(image);
    patchFile(image, 17 * 2048, bytes.substr(18 * 2048, 2048));
    patchFile(image, 18 * 2048, bytes.substr(17 * 2048, 2048));
}
// An entry of image sector 0 is none: the firmware skips it (as a device
// it would cover the disk, and hold the catalog again).
void isoEntryOfSectorZero(const std::string& image)
{
    IsoLayout layout = isoLayout();
    layout.entries.push_back({uefiPlatform, 0, diskSectors / 4, 0});
    writeIsoBootCatalog(image, layout);
}
// Two boot records: the first, the firmware's, names a catalog of the BIOS
// image only; the second, whose system id is not El Torito's, names one
// with the UEFI image too, which the firmware does not read.
void isoSecondRecordNotElTorito(const std::string& image)
{
    IsoLayout biosOnly = isoLayout();
    biosOnly.catalogSector = catalogSector + 2;
    biosOnly.entries.pop_back();
    writeIsoBootCatalog(image, biosOnly);
    const std::string bios = readFile(image).substr(17 * 2048, 2048);
    isoOnDisk(image);
    std::string other = readFile(image).substr(17 * 2048, 2048);
    other[7 + 22] = 'X';  // "EL TORITO SPECIFICATIOX"
    const std::string terminator = readFile(image).substr(18 * 2048, 2048);
    patchFile(image, 17 * 2048, bios);
    patchFile(image, 18 * 2048, other);
    patchFile(image, 19 * 2048, terminator);
}
void isoImageOfNoCount(const std::string& image) { writeIsoBootCatalog(image, isoLayout(0, 1)); }
void isoDisketteImage(const std::string& image) { writeIsoBootCatalog(image, isoLayout(2, 1)); }

// A UDF volume recognition sequence from 2048-byte sector `first`: at 16
// alone, or after the ISO 9660 descriptors.
void udfSequenceAt(const std::string& image, uint64_t first)
{
    const char* ids[] = {"BEA01", "NSR02", "TEA01"};
    for (int k = 0; k < 3; ++k)
        patchFile(image, (first + k) * 2048, std::string("\0", 1) + ids[k] + "\x01");
}
void udfSequence(const std::string& image) { udfSequenceAt(image, 19); }
void udfAlone(const std::string& image) { udfSequenceAt(image, 16); }
void isoWithUdf(const std::string& image)
{
    isoOnDisk(image);
    udfSequence(image);
}
void isoWithUdfAndNoUefiEntry(const std::string& image)
{
    isoWithoutUefiEntry(image);
    udfSequence(image);
}

// An extended partition at sector 2048 with logical partitions made by
// sfdisk; the second's extended boot record then made to name itself as the
// next.
const char extendedScript[] = "start=2048, size=14336, type=5\nstart=4096, size=4096, type=c\n"
                              "start=10240, size=4096, type=c\n";
const FileSystemSpec logicalFat = {4096, 4096, {"EFI", "EFI/BOOT"}, {{"EFI/BOOT/BOOTX64.EFI", x64Loader}}};

uint32_t le32At(const std::string& bytes, size_t at)
{
    return (uint32_t)(uint8_t)bytes[at] | (uint32_t)(uint8_t)bytes[at + 1] << 8 |
           (uint32_t)(uint8_t)bytes[at + 2] << 16 | (uint32_t)(uint8_t)bytes[at + 3] << 24;
}

std::string le32Bytes(uint32_t value)
{
    return {(char)(value & 0xFF), (char)(value >> 8 & 0xFF), (char)(value >> 16 & 0xFF), (char)(value >> 24)};
}

const FileSystemSpec secondLogicalFat = {10240, 4096, {"EFI", "EFI/BOOT"}, {{"EFI/BOOT/BOOTX64.EFI", x64Loader}}};

// The first extended boot record's entry 2, which names the second record,
// as an offset into the image.
constexpr uint64_t firstRecordNext = 2048 * 512 + 446 + 16;

void chainLinkedBy0Fh(const std::string& image) { patchFile(image, firstRecordNext + 4, "\x0F"); }
void firstRecordUnsigned(const std::string& image) { patchFile(image, 2048 * 512 + 510, std::string("\0\0", 2)); }
// The next record named at the extended partition's size, past its end (of
// no size, as the first record is a table the firmware checks).
void nextRecordAtTheEnd(const std::string& image)
{
    patchFile(image, firstRecordNext + 8, le32Bytes(14336) + le32Bytes(0));
}
// Logical partition 6 made to end at the extended partition's last sector,
// or one past it: records after the first are not checked as tables, but
// the walk holds each partition to the extended partition.
void secondLogicalEndingAt(const std::string& image, uint32_t last)
{
    const uint32_t record = le32At(readFile(image), firstRecordNext + 8);
    const uint32_t start = le32At(readFile(image), (2048ull + record) * 512 + 446 + 8);
    patchFile(image, (2048ull + record) * 512 + 446 + 12, le32Bytes(last + 1 - record - start));
}
void logicalToTheEnd(const std::string& image) { secondLogicalEndingAt(image, 14336 - 1); }
void logicalPastTheEnd(const std::string& image) { secondLogicalEndingAt(image, 14336); }

// The El Torito image's boot sector holds a table whose one entry is the
// image itself: a partition that starts where its device does, but of
// another kind (a hard disk's, in a CD image's), which the firmware then
// walks as a partition, and finds nothing more in.
void isoImageWithTableOfItself(const std::string& image)
{
    isoOnDisk(image);
    patchFile(image, 128 * 512 + 446 + 4, "\x0C");
    patchFile(image, 128 * 512 + 446 + 8, le32Bytes(0) + le32Bytes(4 * 4096));
}

// Partitions in partitions: the disk's partition 1 (83h) and each partition
// found in it starts with a table whose one entry starts a sector later and
// ends where it ends; `levels` such tables.
void nestedTables(const std::string& image, int levels)
{
    for (int k = 0; k < levels; ++k) {
        const uint64_t at = (2048ull + k) * 512;
        patchFile(image, at + 446, std::string(4, '\0') + "\x83" + std::string(3, '\0') + le32Bytes(1) +
                                       le32Bytes(8192 - 1 - (uint32_t)k));
        patchFile(image, at + 510, "\x55\xAA");
    }
}
void nestedFourDeep(const std::string& image) { nestedTables(image, 3); }
void nestedFiveDeep(const std::string& image) { nestedTables(image, 4); }

// A FAT file system over the whole disk, with room before its FAT for a
// GUID partition table of no entries, whose protective entry lies in the
// boot sector's code: the firmware takes the table, and so does not mount
// the disk's file system.
void emptyGuidTableOverFat(const std::string& image)
{
    formatFat(image, 0, diskSectors, 12, {"EFI", "EFI/BOOT"}, {{"EFI/BOOT/BOOTX64.EFI", x64Loader}}, 64);
    const std::string fatBootSector = readFile(image).substr(0, 512);
    TempDir dir;
    const std::string table = dir.path("table.img");
    makeEmptyDisk(table, diskSectors);
    partitionDisk(table, "label: gpt\n");
    const std::string bytes = readFile(table);
    patchFile(image, 0, fatBootSector.substr(0, 446) + bytes.substr(446, 66));
    patchFile(image, 512, bytes.substr(512, 33 * 512));
    patchFile(image, (diskSectors - 33) * 512, bytes.substr((diskSectors - 33) * 512));
}

// Partition 1 holds an ISO 9660 image whose El Torito entry names image
// sector 2^30, which the firmware places in 32 bits at the partition's own
// first sector: the image holds the same catalog, and so itself, without end.
void partitionThroughItsImage(const std::string& image)
{
    TempDir dir;
    const std::string iso = dir.path("iso.img");
    makeEmptyDisk(iso, 8192);
    writeIsoBootCatalog(iso, {2048, 20, {{uefiPlatform, 0, 2048, 1u << 30}}});
    patchFile(image, 2048 * 512 + 16 * 2048, readFile(iso).substr(16 * 2048, 5 * 2048));
}

// A FAT file system over the whole disk whose boot sector's table holds one
// entry of system id EEh, not at sector 1: the firmware takes the table,
// makes no device of the entry, and so mounts the disk's file system.
void wholeDiskFatWithEeEntry(const std::string& image)
{
    formatFat(image, 0, diskSectors, 12, {"EFI", "EFI/BOOT"}, {{"EFI/BOOT/BOOTX64.EFI", x64Loader}});
    patchFile(image, 446, std::string(4, '\0') + "\xEE" + std::string(3, '\0') + le32Bytes(2) + le32Bytes(100));
}

void chainInACircle(const std::string& image)
{
    const uint32_t second = le32At(readFile(image), 2048 * 512 + 446 + 16 + 8);  // from the extended partition
    patchFile(image, (2048ull + second) * 512 + 446 + 16 + 4, "\x05");
    patchFile(image, (2048ull + second) * 512 + 446 + 16 + 8, le32Bytes(second) + le32Bytes(4096));
}

// More extended boot records than the walk reads.
void longChain(const std::string& image) { writeExtendedChain(image, 2048, maxExtendedBootRecords + 2); }

// GUID partition 1 moved to sector 0, the first usable sector made 0 too:
// it covers the table that names it.
void guidPartitionAtSectorZero(const std::string& image)
{
    for (uint64_t lba : {(uint64_t)1, diskSectors - 1}) {
        std::string header = readGuidHeader(image, lba);
        setHeaderField(header, 40, 0, 8);
        writeGuidHeader(image, lba, header, true);
        setGuidEntrySpan(image, lba, 0, 0, 8191);
    }
}

// The ESP's boot sector with an entry in its table area: the firmware takes
// it for a partition table and finds a logical partition in the ESP.
const Patch tableInBootSector = {2048 * 512 + 446, std::string("\0\0\0\0\x83\0\0\0\x01\0\0\0\x0A\0\0\0", 16)};

std::vector<ViewCase> viewCases()
{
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
        {"El Torito's boot image for UEFI", isoBootRecord, {elToritoImage, espAfterIso}, {},
         UefiEnd::removableMediaPath, PartitionScheme::elTorito, 1, GuidSight::none, isoOnDisk},
        {"El Torito without its UEFI entry", isoBootRecord, {elToritoImage, espAfterIso}, {},
         UefiEnd::noSystemPartition, PartitionScheme::mbr, 0, GuidSight::none, isoWithoutUefiEntry},
        {"El Torito without entries", isoBootRecord, {elToritoImage, espAfterIso}, {}, UefiEnd::removableMediaPath,
         PartitionScheme::mbr, 1, GuidSight::none, isoWithoutEntries},
        {"El Torito with a wrong checksum", isoBootRecord, {elToritoImage, espAfterIso}, {},
         UefiEnd::removableMediaPath, PartitionScheme::mbr, 1, GuidSight::none, isoWithWrongChecksum},
        {"El Torito image of the rest of the volume", isoBootRecord, {elToritoImage, espAfterIso}, {},
         UefiEnd::removableMediaPath, PartitionScheme::elTorito, 1, GuidSight::none, isoImageOfNoCount},
        {"El Torito diskette image", isoBootRecord, {elToritoImage, espAfterIso}, {}, UefiEnd::removableMediaPath,
         PartitionScheme::elTorito, 1, GuidSight::none, isoDisketteImage},
        {"a UDF volume after the loader", isoBootRecord, {elToritoImage, espAfterIso}, {},
         UefiEnd::removableMediaPath, PartitionScheme::elTorito, 1, GuidSight::none, isoWithUdf},
        {"a UDF volume before any loader", isoBootRecord, {elToritoImage, espAfterIso}, {}, UefiEnd::udfFileSystem,
         PartitionScheme::udf, 0, GuidSight::none, isoWithUdfAndNoUefiEntry},
        {"a logical partition", extendedScript, {logicalFat}, {}, UefiEnd::removableMediaPath,
         PartitionScheme::logical, 5, GuidSight::none},
        {"extended boot records in a circle", extendedScript, {logicalFat}, {}, UefiEnd::partitionsWithoutEnd,
         PartitionScheme::mbr, 0, GuidSight::none, chainInACircle},
        {"more extended boot records than are read", "start=2048, size=14336, type=5\n", {}, {},
         UefiEnd::boundsSpent, PartitionScheme::mbr, 0, GuidSight::none, longChain},
        {"GUID partition at sector 0", gpt.c_str(), {}, {}, UefiEnd::partitionsWithoutEnd, PartitionScheme::mbr, 0,
         GuidSight::seen, guidPartitionAtSectorZero},
        {"an ESP whose boot sector reads as a table", mbrEsp, {espWithLoader}, {tableInBootSector},
         UefiEnd::noFileSystem, PartitionScheme::mbr, 1, GuidSight::none},
        {"El Torito's UEFI entry not bootable", isoBootRecord, {elToritoImage, espAfterIso}, {},
         UefiEnd::noSystemPartition, PartitionScheme::mbr, 0, GuidSight::none, isoUefiEntryNotBootable},
        {"El Torito boot record after the terminator", isoBootRecord, {elToritoImage, espAfterIso}, {},
         UefiEnd::removableMediaPath, PartitionScheme::mbr, 1, GuidSight::none, isoBootRecordAfterTerminator},
        {"El Torito entry of image sector 0", isoBootRecord, {elToritoImage, espAfterIso}, {},
         UefiEnd::removableMediaPath, PartitionScheme::elTorito, 1, GuidSight::none, isoEntryOfSectorZero},
        {"a boot record that is not El Torito's", isoBootRecord, {elToritoImage, espAfterIso}, {},
         UefiEnd::noSystemPartition, PartitionScheme::mbr, 0, GuidSight::none, isoSecondRecordNotElTorito},
        {"the second logical partition", extendedScript, {secondLogicalFat}, {}, UefiEnd::removableMediaPath,
         PartitionScheme::logical, 6, GuidSight::none},
        {"logical partitions linked by 0Fh", extendedScript, {secondLogicalFat}, {}, UefiEnd::removableMediaPath,
         PartitionScheme::logical, 6, GuidSight::none, chainLinkedBy0Fh},
        {"an extended boot record without its signature", extendedScript, {logicalFat}, {},
         UefiEnd::noSystemPartition, PartitionScheme::mbr, 0, GuidSight::none, firstRecordUnsigned},
        {"the next record at the extended partition's end", extendedScript, {logicalFat}, {},
         UefiEnd::removableMediaPath, PartitionScheme::logical, 5, GuidSight::none, nextRecordAtTheEnd},
        {"a logical partition to the extended partition's end", extendedScript, {secondLogicalFat}, {},
         UefiEnd::removableMediaPath, PartitionScheme::logical, 6, GuidSight::none, logicalToTheEnd},
        {"a logical partition past the extended partition's end", extendedScript, {secondLogicalFat}, {},
         UefiEnd::noSystemPartition, PartitionScheme::mbr, 0, GuidSight::none, logicalPastTheEnd},
        {"a boot record entry of system id EEh", "start=2048, size=8192, type=ee\n", {espWithLoader}, {},
         UefiEnd::noSystemPartition, PartitionScheme::mbr, 0, GuidSight::none},
        {"an El Torito image with a table of itself", isoBootRecord, {elToritoImage, espAfterIso}, {},
         UefiEnd::removableMediaPath, PartitionScheme::mbr, 1, GuidSight::none, isoImageWithTableOfItself},
        {"partitions four deep", "start=2048, size=8192, type=83\n", {}, {}, UefiEnd::noSystemPartition,
         PartitionScheme::mbr, 0, GuidSight::none, nestedFourDeep},
        {"partitions five deep", "start=2048, size=8192, type=83\n", {}, {}, UefiEnd::boundsSpent,
         PartitionScheme::mbr, 0, GuidSight::none, nestedFiveDeep},
        {"a GUID partition table of none over a FAT file system", "", {}, {}, UefiEnd::noSystemPartition,
         PartitionScheme::mbr, 0, GuidSight::seen, emptyGuidTableOverFat},
        {"a partition that holds itself through its image", "start=2048, size=8192, type=83\n", {}, {},
         UefiEnd::partitionsWithoutEnd, PartitionScheme::mbr, 0, GuidSight::none, partitionThroughItsImage},
        {"a FAT file system on the whole disk with an EEh entry", "", {}, {}, UefiEnd::removableMediaPath,
         PartitionScheme::wholeDisk, 0, GuidSight::none, wholeDiskFatWithEeEntry},
    };
}

void makeDisk(const std::string& image, const ViewCase& c)
{
    makeEmptyDisk(image, diskSectors);
    if (c.script[0] != '\0')
        partitionDisk(image, c.script);
    for (const FileSystemSpec& fs : c.fileSystems)
        formatFat(image, fs.first, fs.count, 12, fs.folders, fs.files);
    for (const Patch& patch : c.patches)
        patchFile(image, patch.offset, patch.bytes);
    if (c.fixture)
        c.fixture(image);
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
    const std::string before = readFile(image);
    const UefiView view = viewOf(image);
    EXPECT_EQ(view.end, c.end) << uefiEndName(view.end);
    EXPECT_EQ(view.disk.guid, c.guid);
    if (c.number != 0 || c.scheme == PartitionScheme::wholeDisk || c.scheme == PartitionScheme::udf) {
        ASSERT_GE(view.started, 0);
        EXPECT_EQ(view.fileSystems[(size_t)view.started].device.scheme, c.scheme);
        EXPECT_EQ(view.fileSystems[(size_t)view.started].device.number, c.number);
    } else {
        EXPECT_EQ(view.started, -1);
    }
    EXPECT_LE(view.sectorsRead, 200u) << "a small disk needs few sectors";
    EXPECT_LE(view.jumps, 40u) << "from few places";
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
    {"El Torito", 23,
     "starts El Torito boot entry 1's \\EFI\\BOOT\\BOOTX64.EFI whatever the boot indicators (a boot image of the El "
     "Torito boot catalog of the disk's ISO 9660 image, which OVMF reads before the boot record's table; a PC whose "
     "firmware reads only partition tables looks in their partitions instead)"},
    {"El Torito before the boot record", 24,
     "the firmware reads the disk as an ISO 9660 image, whose El Torito boot catalog it takes before the boot "
     "record's table, and finds no FAT file system in its boot images, so it never looks at the boot record's "
     "partitions: a PC that boots by UEFI does not start this disk"},
    {"UDF", 30,
     "cannot tell: before any loader, the firmware reaches the UDF volume, whose files OVMF reads and this view does "
     "not"},
    {"logical partition", 31,
     "starts logical partition 5's \\EFI\\BOOT\\BOOTX64.EFI whatever the boot indicators (a FAT file system that is no "
     "EFI system partition: OVMF tries every FAT file system, some PCs only EFI system partitions)"},
    {"chain in a circle", 32,
     "the chain of extended boot records in partition 1 comes back to a record it has read, and the firmware's "
     "partition driver follows it without end, so OVMF hangs before it starts anything: a PC that boots by UEFI "
     "does not start this disk"},
    {"chain too long", 33,
     "cannot tell: its partitions need more than is read of them (128 extended boot records, 64 volume "
     "descriptors, 256 devices and 4 deep, 512 sectors from at most 128 places on the disk)"},
    {"GUID partition at sector 0", 34,
     "GUID partition 1 starts at the first sector of the disk, over the table that names it, so the firmware's "
     "partition driver finds it in itself again without end, and OVMF hangs before it starts anything: a PC that "
     "boots by UEFI does not start this disk"},
    {"ESP partitioned", 35,
     "partition 1 is an EFI system partition, but the firmware finds partitions in it (its first sector reads as a "
     "partition table), so its FAT driver does not mount it: a PC that boots by UEFI does not start this disk"},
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

// The device of the file system that starts, placed and sized as the
// firmware's partition driver makes it: an El Torito image's sector count
// is taken for 2048-byte sectors, four times what its catalog means; a
// count below 2 is the rest of the volume; a diskette's is its media's.
struct SpanCase {
    const char* what;
    size_t viewCase;  // in viewCases()
    uint64_t first, sectors;
};

const SpanCase spanCases[] = {
    {"GUID partition", 0, 2048, 8192},
    {"boot record entry", 8, 2048, 8192},
    {"logical partition", 31, 4096, 4096},
    {"El Torito image", 23, 128, 4 * 4096},
    {"El Torito image of the rest of the volume", 27, 128, 4 * (diskSectors / 4 - 32)},
    {"El Torito 1.44 MB diskette", 28, 128, 4 * 2880},
};

class DeviceSpan : public testing::TestWithParam<SpanCase> {};

TEST_P(DeviceSpan, IsTheFirmwares)
{
    const SpanCase& c = GetParam();
    TempDir dir;
    const std::string image = dir.path("disk.img");
    makeDisk(image, viewCases()[c.viewCase]);
    const UefiView view = viewOf(image);
    ASSERT_GE(view.started, 0) << uefiEndName(view.end);
    EXPECT_EQ(view.fileSystems[(size_t)view.started].device.firstLba, c.first);
    EXPECT_EQ(view.fileSystems[(size_t)view.started].device.sectorCount, c.sectors);
}

INSTANTIATE_TEST_SUITE_P(Uefi, DeviceSpan, testing::ValuesIn(spanCases), NamedByWhat());

// A UDF volume recognition sequence with no El Torito boot record: the
// firmware's second routine succeeds with the UDF volume, and it never reads
// the boot record's table.
TEST(UefiDevices, AUdfVolumeComesBeforeTheBootRecord)
{
    TempDir dir;
    const std::string image = dir.path("disk.img");
    makeDisk(image, {"UDF", isoBootRecord, {espAfterIso}, {}, UefiEnd::udfFileSystem, PartitionScheme::udf, 0,
                     GuidSight::none, udfAlone});
    const UefiView view = viewOf(image);
    EXPECT_EQ(view.end, UefiEnd::udfFileSystem);
    EXPECT_EQ(view.disk.diskScheme, PartitionScheme::elTorito);
    ASSERT_EQ(view.disk.devices.size(), 1u);
    EXPECT_EQ(view.disk.devices[0].scheme, PartitionScheme::udf);
}

// An ISO image whose volume descriptors run on to the disk's end, where the
// firmware's read of the next 2 KiB fails: it keeps the boot images' devices
// but takes its El Torito routine for failed, and the disk, with no boot
// record table, is one file system too (mounted first).
TEST(UefiDevices, DescriptorsPastTheEndKeepTheImages)
{
    TempDir dir;
    const std::string image = dir.path("disk.img");
    const uint64_t sectors = 82;  // the fifth descriptor's 2 KiB would end past it
    makeEmptyDisk(image, sectors);
    writeIsoBootCatalog(image, {20, 1, {{uefiPlatform, 0, 4, 2}}});
    patchFile(image, 18 * 2048, std::string("\x02", 1));  // the terminator a supplementary descriptor
    patchFile(image, 19 * 2048, readFile(image).substr(18 * 2048, 2048));
    const UefiView view = viewOf(image);
    EXPECT_EQ(view.disk.diskScheme, PartitionScheme::wholeDisk);
    ASSERT_EQ(view.disk.devices.size(), 2u);
    EXPECT_EQ(view.disk.devices[0].scheme, PartitionScheme::wholeDisk);
    EXPECT_EQ(view.disk.devices[1].scheme, PartitionScheme::elTorito);
}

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

// A disk of two FAT file systems, one with a loader and one with 40 folders
// under \EFI, read within bounds that the folders spend. With the folders
// first, the view cannot tell: the firmware tries the file systems in
// order, and the one left unread could hold a loader. With the loader
// first, it stays found: the firmware starts it without reading the second.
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

std::string diskOfFoldersAndLoader(TempDir& dir, bool loaderFirst)
{
    const std::string image = dir.path("disk.img");
    makeEmptyDisk(image, diskSectors);
    partitionDisk(image, "start=2048, size=6144, type=c\nstart=8192, size=6144, type=c\n");
    std::vector<std::string> folders = {"EFI"};
    for (int k = 0; k < 40; ++k)
        folders.push_back("EFI/folder" + std::to_string(k));
    formatFat(image, loaderFirst ? 8192 : 2048, 6144, 12, folders, {});
    formatFat(image, loaderFirst ? 2048 : 8192, 6144, 12, {"EFI", "EFI/BOOT"}, {{"EFI/BOOT/BOOTX64.EFI", x64Loader}});
    return image;
}

TEST_P(SpentBound, LeavesTheViewUndecidedBeforeALoader)
{
    TempDir dir;
    const std::string image = diskOfFoldersAndLoader(dir, false);
    EXPECT_EQ(viewOf(image).end, UefiEnd::removableMediaPath) << "within the usual bounds";
    const UefiView bounded = viewOf(image, GetParam().bounds);
    EXPECT_EQ(bounded.end, UefiEnd::boundsSpent);
    EXPECT_LE(bounded.sectorsRead, GetParam().bounds.sectors);
}

TEST_P(SpentBound, KeepsALoaderFoundBeforeIt)
{
    TempDir dir;
    const std::string image = diskOfFoldersAndLoader(dir, true);
    const UefiView bounded = viewOf(image, GetParam().bounds);
    EXPECT_EQ(bounded.end, UefiEnd::removableMediaPath) << uefiEndName(bounded.end);
    ASSERT_EQ(bounded.started, 0);
    EXPECT_EQ(bounded.fileSystems[0].device.number, 1);
    ASSERT_EQ(bounded.fileSystems.size(), 2u);
    EXPECT_TRUE(bounded.fileSystems[1].cut || bounded.fileSystems[1].loaders.othersUndecided)
        << "the bound was spent on the second file system";
}

INSTANTIATE_TEST_SUITE_P(Uefi, SpentBound, testing::ValuesIn(boundCases), NamedByWhat());

// The firmware makes as many devices as a table names; the view follows
// mostDevices of them, and cannot tell past that.
struct DeviceCountCase {
    const char* what;
    int partitions;
    UefiEnd end;
};

const DeviceCountCase deviceCountCases[] = {
    {"as many partitions as are followed", mostDevices, UefiEnd::noSystemPartition},
    {"one more", mostDevices + 1, UefiEnd::boundsSpent},
};

class DeviceCount : public testing::TestWithParam<DeviceCountCase> {};

TEST_P(DeviceCount, IsBounded)
{
    const DeviceCountCase& c = GetParam();
    TempDir dir;
    const std::string image = dir.path("disk.img");
    makeEmptyDisk(image, diskSectors);
    std::string script = "label: gpt\ntable-length: 300\n";
    for (int k = 0; k < c.partitions; ++k)
        script += "start=" + std::to_string(2048 + 8 * k) + ", size=8\n";
    partitionDisk(image, script);
    const UefiView view = viewOf(image);
    EXPECT_EQ(view.end, c.end) << uefiEndName(view.end);
    EXPECT_EQ(view.disk.devices.size(), (size_t)std::min(c.partitions, (int)mostDevices));
}

INSTANTIATE_TEST_SUITE_P(Uefi, DeviceCount, testing::ValuesIn(deviceCountCases), NamedByWhat());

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
