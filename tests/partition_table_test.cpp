// The partition tables as the firmware checks them: the GUID partition
// table's self-checks, each field spoilt in turn, and its entries' checks;
// the boot record's entries apart or overlapping; the rule for a partition
// that reaches the disk's last sector, in both.
// Each case's answer is what OVMF did with the same change to a disk of the
// same layout, 32 MiB with its ESP of 32768 sectors at sector 2048 (QEMU 7.2
// with Debian's OVMF 2022.11, OVMF_CODE_4M.fd and fresh variables, GRUB's
// loader writing to the exit port on the ESP, booted once each on
// 2027-01-03 as tests/boot/uefi_boot_test.sh boots, the changes written by
// efi_fixture): "starts" where its loader ran, anything else where OVMF
// waited in its shell after 120 s of the guest's time; but for "entries past
// what is read", where the view cannot tell by design.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "case_names.h"
#include "efi_disk.h"
#include "efi_fixtures.h"
#include "process.h"
#include "sector.h"
#include "uefi_view.h"

namespace {

constexpr uint64_t diskSectors = 16384, lastSector = diskSectors - 1;
constexpr uint64_t espFirst = 2048, espSectors = 8192, espLast = espFirst + espSectors - 1;

// The header's fields (from its start) and the backup's place.
enum : unsigned {
    signatureField = 0,
    headerSizeField = 12,
    headerChecksumField = 16,
    ownSectorField = 24,
    alternateField = 32,
    firstUsableField = 40,
    lastUsableField = 48,
    entryCountField = 80,
    entrySizeField = 84,
    entriesChecksumField = 88,
};

std::string espDisk(TempDir& dir, const std::string& script)
{
    const std::string image = dir.path("disk.img");
    makeEmptyDisk(image, diskSectors);
    partitionDisk(image, script);
    formatFat(image, espFirst, espSectors, 12, {"EFI", "EFI/BOOT"}, {{"EFI/BOOT/BOOTX64.EFI", uefiProgram()}});
    return image;
}

UefiView viewOf(const std::string& image)
{
    const std::string bytes = readFile(image);
    const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    UefiView view = viewUnderUefi(fd, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    close(fd);
    return view;
}

// Sets a header field in the copies named, its checksum made right or not.
struct FieldChange {
    unsigned offset, width;
    uint64_t primary, backup;  // the value in each copy
    bool inPrimary, inBackup;
    bool fixChecksum;
};

void changeField(const std::string& image, const FieldChange& change)
{
    const std::pair<uint64_t, uint64_t> copies[] = {{1, change.primary}, {lastSector, change.backup}};
    for (const auto& copy : copies) {
        if ((copy.first == 1 && !change.inPrimary) || (copy.first == lastSector && !change.inBackup))
            continue;
        std::string header = readGuidHeader(image, copy.first);
        setHeaderField(header, change.offset, copy.second, change.width);
        writeGuidHeader(image, copy.first, header, change.fixChecksum);
    }
}

struct HeaderCase {
    const char* what;
    std::vector<FieldChange> changes;
    bool fixEntriesChecksum;  // after the changes, in both copies
    GuidSight sight;
    UefiEnd end;
};

FieldChange both(unsigned offset, unsigned width, uint64_t value, bool fix = true)
{
    return {offset, width, value, value, true, true, fix};
}

const HeaderCase headerCases[] = {
    {"as sfdisk made it", {}, false, GuidSight::seen, UefiEnd::removableMediaPath},
    {"no signature", {both(signatureField, 8, 0)}, false, GuidSight::damaged, UefiEnd::noSystemPartition},
    {"only the primary's signature gone", {{signatureField, 8, 0, 0, true, false, true}}, false, GuidSight::seen,
     UefiEnd::removableMediaPath},
    {"header size 0", {both(headerSizeField, 4, 0)}, false, GuidSight::damaged, UefiEnd::noSystemPartition},
    // The checksum of no bytes is 0: the firmware refuses the size itself.
    {"header size 0 with the checksum of none",
     {both(headerSizeField, 4, 0, false), both(headerChecksumField, 4, 0, false)}, false, GuidSight::damaged,
     UefiEnd::noSystemPartition},
    {"header size 513", {both(headerSizeField, 4, 513)}, false, GuidSight::damaged, UefiEnd::noSystemPartition},
    {"header size 93 with its checksum", {both(headerSizeField, 4, 93)}, false, GuidSight::seen,
     UefiEnd::removableMediaPath},
    {"header size 512 with its checksum", {both(headerSizeField, 4, 512)}, false, GuidSight::seen,
     UefiEnd::removableMediaPath},
    {"header checksum wrong", {both(headerChecksumField, 4, 0, false)}, false, GuidSight::damaged,
     UefiEnd::noSystemPartition},
    {"own sector wrong", {{ownSectorField, 8, 2, lastSector - 1, true, true, true}}, false, GuidSight::damaged,
     UefiEnd::noSystemPartition},
    {"only the primary's own sector wrong", {{ownSectorField, 8, 2, 0, true, false, true}}, false,
     GuidSight::seen, UefiEnd::removableMediaPath},
    {"alternate header's sector wrong", {both(alternateField, 8, 12345)}, false, GuidSight::seen,
     UefiEnd::removableMediaPath},
    {"entry size 127", {both(entrySizeField, 4, 127)}, true, GuidSight::damaged, UefiEnd::noSystemPartition},
    {"entry size 128 in a header that said so", {both(entrySizeField, 4, 128)}, true, GuidSight::seen,
     UefiEnd::removableMediaPath},
    {"no entries", {both(entryCountField, 4, 0)}, true, GuidSight::seen, UefiEnd::noSystemPartition},
    {"one entry", {both(entryCountField, 4, 1)}, true, GuidSight::seen, UefiEnd::removableMediaPath},
    {"entries' checksum wrong", {both(entriesChecksumField, 4, 0)}, false, GuidSight::damaged,
     UefiEnd::noSystemPartition},
    // More entries than are read to check them: the firmware reads them,
    // the view cannot tell.
    {"entries past what is read", {both(entryCountField, 4, 1025)}, false, GuidSight::tooLarge,
     UefiEnd::boundsSpent},
    // The firmware checks each partition against the header's usable
    // sectors, not against the disk.
    {"first usable sector after the partition's start", {both(firstUsableField, 8, espFirst + 1)}, false,
     GuidSight::seen, UefiEnd::noSystemPartition},
    {"first usable sector at the partition's start", {both(firstUsableField, 8, espFirst)}, false,
     GuidSight::seen, UefiEnd::removableMediaPath},
    {"last usable sector before the partition's end", {both(lastUsableField, 8, espLast - 1)}, false,
     GuidSight::seen, UefiEnd::noSystemPartition},
    {"last usable sector at the partition's end", {both(lastUsableField, 8, espLast)}, false, GuidSight::seen,
     UefiEnd::removableMediaPath},
};

class GuidHeaderCheck : public testing::TestWithParam<HeaderCase> {};

TEST_P(GuidHeaderCheck, AnswersAsTheFirmware)
{
    const HeaderCase& c = GetParam();
    TempDir dir;
    const std::string image =
        espDisk(dir, std::string("label: gpt\nstart=2048, size=8192, type=") + efiSystemPartitionGuid + "\n");
    for (const FieldChange& change : c.changes)
        changeField(image, change);
    if (c.fixEntriesChecksum) {
        fixGuidEntriesChecksum(image, 1);
        fixGuidEntriesChecksum(image, lastSector);
    }
    const UefiView view = viewOf(image);
    EXPECT_EQ(view.disk.guid, c.sight);
    EXPECT_EQ(view.end, c.end) << uefiEndName(view.end);
}

INSTANTIATE_TEST_SUITE_P(Gpt, GuidHeaderCheck, testing::ValuesIn(headerCases), NamedByWhat());

// The firmware's checks of each entry: within the usable sectors, in order,
// apart from every other used entry, not marked for no device. An entry out
// of the usable sectors is compared only with the entries before it (EDK2
// skips it before its own comparisons): it takes down a partition before it
// that it overlaps, but not one after it (OVMF started the loader in the
// second case and not in the first).
struct EntryCase {
    const char* what;
    bool espSecond;  // the ESP is entry 2, the other partition entry 1
    uint64_t otherFirst, otherLast;
    uint64_t espAttributes;
    UefiEnd end;
};

constexpr uint64_t lastUsable = lastSector - 33;

const EntryCase entryCases[] = {
    {"another partition apart", false, espLast + 100, espLast + 200, 0, UefiEnd::removableMediaPath},
    {"another partition just after", false, espLast + 1, espLast + 200, 0, UefiEnd::removableMediaPath},
    {"another partition over the ESP's last sector", false, espLast, espLast + 200, 0, UefiEnd::noSystemPartition},
    {"another partition over the ESP's first sector", true, espFirst, espFirst, 0, UefiEnd::noSystemPartition},
    {"another partition just after, as entry 1", true, espLast + 1, espLast + 200, 0,
     UefiEnd::removableMediaPath},
    {"another partition from the ESP's last sector, as entry 1", true, espLast, espLast + 200, 0,
     UefiEnd::noSystemPartition},
    {"a partition out of range after the ESP and over it", false, espLast - 10, lastUsable + 1, 0,
     UefiEnd::noSystemPartition},
    {"a partition out of range before the ESP and over it", true, espLast - 10, lastUsable + 1, 0,
     UefiEnd::removableMediaPath},
    {"the ESP marked for no device", false, espLast + 100, espLast + 200, 2, UefiEnd::noSystemPartition},
    {"the ESP marked required", false, espLast + 100, espLast + 200, 1, UefiEnd::removableMediaPath},
};

class GuidEntryCheck : public testing::TestWithParam<EntryCase> {};

TEST_P(GuidEntryCheck, AnswersAsTheFirmware)
{
    const EntryCase& c = GetParam();
    TempDir dir;
    const std::string esp = std::string("start=2048, size=8192, type=") + efiSystemPartitionGuid + "\n";
    const std::string other = "start=12288, size=1024, type=0FC63DAF-8483-4772-8E79-3D8477DE4709\n";
    const std::string image = espDisk(dir, c.espSecond ? "label: gpt\n" + other + esp : "label: gpt\n" + esp + other);
    const unsigned espIndex = c.espSecond ? 1 : 0;
    for (uint64_t lba : {(uint64_t)1, lastSector}) {
        setGuidEntrySpan(image, lba, 1 - espIndex, c.otherFirst, c.otherLast);
        setGuidEntryField(image, lba, espIndex, 48, c.espAttributes, 8);
    }
    EXPECT_EQ(viewOf(image).end, c.end);
}

INSTANTIATE_TEST_SUITE_P(Gpt, GuidEntryCheck, testing::ValuesIn(entryCases), NamedByWhat());

TEST(GuidEntryCheck, APartitionThatEndsBeforeItStartsIsNone)
{
    TempDir dir;
    const std::string image =
        espDisk(dir, std::string("label: gpt\nstart=2048, size=8192, type=") + efiSystemPartitionGuid + "\n");
    for (uint64_t lba : {(uint64_t)1, lastSector})
        setGuidEntrySpan(image, lba, 0, espFirst + 1, espFirst);
    const UefiView view = viewOf(image);
    EXPECT_EQ(view.end, UefiEnd::noSystemPartition) << uefiEndName(view.end);
    EXPECT_TRUE(view.disk.devices.empty());
}

// A partition that ends at, before or past the disk's last sector: a boot
// record entry past it makes the firmware refuse the whole table; a GUID
// partition is held to the header's last usable sector, which may be the
// disk's last, over the backup header (OVMF started it).
struct LastSectorCase {
    const char* what;
    bool guidTable;
    uint64_t lastOfPartition;
    UefiEnd end;
};

const LastSectorCase lastSectorCases[] = {
    {"boot record entry ending before the last sector", false, lastSector - 1, UefiEnd::removableMediaPath},
    {"boot record entry ending at the last sector", false, lastSector, UefiEnd::removableMediaPath},
    {"boot record entry ending past the last sector", false, lastSector + 1, UefiEnd::noSystemPartition},
    {"GUID partition ending at the last sector", true, lastSector, UefiEnd::removableMediaPath},
    {"GUID partition ending past the last sector", true, lastSector + 1, UefiEnd::noSystemPartition},
};

class LastSector : public testing::TestWithParam<LastSectorCase> {};

TEST_P(LastSector, IsTheFirmwaresRule)
{
    const LastSectorCase& c = GetParam();
    TempDir dir;
    const uint64_t size = c.lastOfPartition - espFirst + 1;
    if (!c.guidTable) {
        // sfdisk will not write an entry past the disk: the size is set after.
        const std::string image = espDisk(dir, "start=2048, size=8192, type=ef\n");
        const std::string bytes = {(char)(size & 0xFF), (char)(size >> 8 & 0xFF), (char)(size >> 16 & 0xFF),
                                   (char)(size >> 24)};
        patchFile(image, 446 + 12, bytes);
        EXPECT_EQ(viewOf(image).end, c.end);
        return;
    }
    const std::string image =
        espDisk(dir, std::string("label: gpt\nstart=2048, size=8192, type=") + efiSystemPartitionGuid + "\n");
    for (uint64_t lba : {(uint64_t)1, lastSector}) {
        std::string header = readGuidHeader(image, lba);
        setHeaderField(header, lastUsableField, lastSector, 8);
        writeGuidHeader(image, lba, header, true);
        setGuidEntrySpan(image, lba, 0, espFirst, c.lastOfPartition);
    }
    EXPECT_EQ(viewOf(image).end, c.end);
}

INSTANTIATE_TEST_SUITE_P(Partitions, LastSector, testing::ValuesIn(lastSectorCases), NamedByWhat());

// Boot record entries: two that share a sector overlap, and the firmware
// refuses the whole table.
struct OverlapCase {
    const char* what;
    uint32_t secondFirst, secondSectors;
    UefiEnd end;
};

const OverlapCase overlapCases[] = {
    {"apart, after", espLast + 1, 2048, UefiEnd::removableMediaPath},
    {"sharing the ESP's last sector", espLast, 2048, UefiEnd::noSystemPartition},
    {"sharing the ESP's first sector", 1024, espFirst - 1024 + 1, UefiEnd::noSystemPartition},
    {"apart, before", 1024, espFirst - 1024, UefiEnd::removableMediaPath},
};

class BootRecordOverlap : public testing::TestWithParam<OverlapCase> {};

TEST_P(BootRecordOverlap, RefusesTheTable)
{
    const OverlapCase& c = GetParam();
    TempDir dir;
    const std::string image = espDisk(dir, "start=2048, size=8192, type=ef\n");
    std::string entry(16, '\0');
    entry[4] = (char)0x83;
    for (int k = 0; k < 4; ++k) {
        entry[8 + k] = (char)(c.secondFirst >> (8 * k));
        entry[12 + k] = (char)(c.secondSectors >> (8 * k));
    }
    patchFile(image, 446 + 16, entry);
    EXPECT_EQ(viewOf(image).end, c.end);
}

INSTANTIATE_TEST_SUITE_P(Partitions, BootRecordOverlap, testing::ValuesIn(overlapCases), NamedByWhat());

}  // namespace
