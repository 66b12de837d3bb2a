// The FAT reader on file systems made by mkfs.fat and mtools, and on the same
// ones spoiled by hand: every lookup ends, within its bounds, with what the
// firmware's FAT driver would find.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include "case_names.h"
#include "disk_reader.h"
#include "efi_disk.h"
#include "efi_fixtures.h"
#include "fat_file.h"
#include "fat_path.h"
#include "le.h"
#include "process.h"
#include "sector.h"

namespace {

// A file system on the image at first, opened as the firmware opens one.
class FatOnDisk {
public:
    // The defaults are wide enough for the images made here; tests of a bound pass smaller
    // numbers. The body runs after all members are initialised, so the result of mounting is not
    // overwritten by the defaults of volume_ and mounted_.
    FatOnDisk(const std::string& image, uint64_t first, uint64_t count,
              FatBounds bounds = {65536, 262144}, uint32_t sectorBound = 8192)
        : fd_(open(image.c_str(), O_RDONLY | O_CLOEXEC)),
          disk_(fd_, sector0(fd_), (uint64_t)lseek(fd_, 0, SEEK_END), sectorBound),
          reader_(disk_, first, count),
          bounds_(bounds)
    {
        mounted_ = mountFatFileSystem(reader_, &volume_);
    }
    ~FatOnDisk() { close(fd_); }
    bool mounted() const { return mounted_; }
    const FatVolume& volume() const { return volume_; }
    DiskReader& disk() { return disk_; }
    FatFileSystem fs() { return {reader_, volume_, bounds_}; }
    // Takes one name per folder level, starting at the root, and fills found for the caller when
    // the result is FatError::none.
    FatError find(const std::vector<const char*>& names, FatEntry* found)
    {
        std::vector<FatString> path;
        for (const char* name : names)
            path.push_back(fatString(name));
        FatFileSystem made = fs();
        return findPath(made, path, found);
    }

private:
    static const uint8_t* sector0(int fd)
    {
        // Static, so the pointer is still good after the return. Each construction fills it again,
        // and a short read clears it so that no bytes of an earlier image remain.
        static uint8_t bytes[512];
        if (pread(fd, bytes, sizeof bytes, 0) != (ssize_t)sizeof bytes)
            memset(bytes, 0, sizeof bytes);
        return bytes;
    }
    // The order of these members matters: disk_ is built from fd_ and reader_ from disk_, and C++
    // initialises members in the order they are declared.
    int fd_;
    DiskReader disk_;
    PartitionReader reader_;
    FatBounds bounds_;
    FatVolume volume_ = {};
    bool mounted_ = false;
};

// The contents of each test loader. It must fit the 4096-byte buffer of the test that reads it
// back whole.
const std::string loader = uefiProgram();

struct MadeCase {
    const char* what;
    // The FAT width asked of the formatter, while type below is what mounting must work out from
    // the finished volume.
    int bits;
    uint64_t sectors;
    std::vector<std::string> folders;
    std::string file;                 // as mtools names it
    std::vector<const char*> lookup;  // as the firmware asks for it
    FatType type;
};

// The sizes go with the FAT width, since the number of clusters decides the type: FAT32 needs at
// least 65525 clusters, so its disks have 69632 sectors. Folders are listed with each parent
// before its child.
const MadeCase madeCases[] = {
    {"FAT12 in capitals", 12, 4096, {"EFI", "EFI/BOOT"}, "EFI/BOOT/BOOTX64.EFI", {"EFI", "BOOT", "BOOTX64.EFI"},
     FatType::fat12},
    {"FAT16 in capitals", 16, 40960, {"EFI", "EFI/BOOT"}, "EFI/BOOT/BOOTX64.EFI", {"EFI", "BOOT", "BOOTX64.EFI"},
     FatType::fat16},
    {"FAT32 in capitals", 32, 69632, {"EFI", "EFI/BOOT"}, "EFI/BOOT/BOOTX64.EFI", {"EFI", "BOOT", "BOOTX64.EFI"},
     FatType::fat32},
    {"lower case long names found in capitals", 16, 40960, {"efi", "efi/boot"}, "efi/boot/bootx64.efi",
     {"EFI", "BOOT", "BOOTX64.EFI"}, FatType::fat16},
    {"long names past 8.3 in any case", 32, 69632, {"EFI", "EFI/Microsoft", "EFI/Microsoft/Boot"},
     "EFI/Microsoft/Boot/bootmgfw.efi", {"efi", "MICROSOFT", "boot", "BootMgFw.EFI"}, FatType::fat32},
    {"a long name by its 8.3 alias", 12, 4096, {"EFI", "EFI/debian"}, "EFI/debian/loader-of-debian.efi",
     {"EFI", "DEBIAN", "LOADER~1.EFI"}, FatType::fat12},
};

class MadeByMkfs : public testing::TestWithParam<MadeCase> {};

TEST_P(MadeByMkfs, TheFileIsFoundAndReadWhole)
{
    const MadeCase& c = GetParam();
    TempDir dir;
    const std::string image = dir.path("fat.img");
    // The file system starts at sector 0 and fills the disk, so offsets in the volume are also
    // offsets in the image file.
    makeEmptyDisk(image, c.sectors);
    formatFat(image, 0, c.sectors, c.bits, c.folders, {{c.file, loader}});
    FatOnDisk fat(image, 0, c.sectors);
    ASSERT_TRUE(fat.mounted());
    EXPECT_EQ(fat.volume().type, c.type);
    FatEntry found;
    ASSERT_EQ(fat.find(c.lookup, &found), FatError::none);
    EXPECT_FALSE(found.isDirectory());
    EXPECT_EQ(found.size, loader.size());
    uint8_t start[4096];
    size_t got = 0;
    FatFileSystem fs = fat.fs();
    // The buffer is larger than the file, so got must stop at the file's own length; comparing
    // exactly got bytes catches both a short read and one that runs on.
    ASSERT_EQ(readFileStart(fs, found, start, sizeof start, &got), FatError::none);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(start), got), loader);

    std::vector<const char*> missing = c.lookup;
    // The folders still exist and only the last name is wrong, so the answer must be notFound and
    // not an error from the walk.
    missing.back() = "BOOTAA64.EFI";
    EXPECT_EQ(fat.find(missing, &found), FatError::notFound);
    // A file is no folder to look in.
    missing = c.lookup;
    missing.push_back("X");
    EXPECT_EQ(fat.find(missing, &found), FatError::notFound);
}

INSTANTIATE_TEST_SUITE_P(Fat, MadeByMkfs, testing::ValuesIn(madeCases), NamedByWhat());

// The parameter block's fields, and a value of each that the firmware's FAT
// driver refuses to mount.
struct RefusedCase {
    const char* what;
    unsigned offset;
    std::string bytes;
};

// Fields are little-endian: the bytes 00h 20h make 2000h, or 8192. Values that contain a zero byte
// are given with an explicit length, because a plain literal would end at the first NUL.
const RefusedCase refusedCases[] = {
    {"no bytes per sector", 11, std::string("\0\0", 2)},
    {"8192 bytes per sector", 11, std::string("\0\x20", 2)},
    {"256 bytes per sector", 11, std::string("\0\x01", 2)},
    {"3 sectors per cluster", 13, "\x03"},
    {"no sectors per cluster", 13, std::string("\0", 1)},
    {"no reserved sector", 14, std::string("\0\0", 2)},
    {"no FAT", 16, std::string("\0", 1)},
    {"no root entry", 17, std::string("\0\0", 2)},
    {"media byte 80h", 21, "\x80"},
    {"no sectors at all", 19, std::string("\0\0", 2)},
    {"more clusters than FAT16 counts", 32, "\xFF\xFF\xFF\x7F"},
};

class RefusedBootSector : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBootSector, IsNotMounted)
{
    const RefusedCase& c = GetParam();
    TempDir dir;
    const std::string image = dir.path("fat.img");
    makeEmptyDisk(image, 40960);
    formatFat(image, 0, 40960, 16, {}, {});
    // Shows that the volume mounts before the patch, so the refusal below is due to the patched
    // field alone.
    ASSERT_TRUE(FatOnDisk(image, 0, 40960).mounted()) << "as mkfs.fat made it";
    // Past 65535 sectors the 32-bit count counts, and the 16-bit one is 0.
    if (c.offset == 32)
        patchFile(image, 19, std::string("\0\0", 2));
    // The 32-bit count must be cleared too, or a reader could still take the volume's size from
    // there.
    if (c.offset == 19)
        patchFile(image, 32, std::string("\0\0\0\0", 4));
    patchFile(image, c.offset, c.bytes);
    // A new FatOnDisk is needed after each patch, because sector 0 is read once, at construction,
    // and handed to the reader.
    EXPECT_FALSE(FatOnDisk(image, 0, 40960).mounted());
}

INSTANTIATE_TEST_SUITE_P(Fat, RefusedBootSector, testing::ValuesIn(refusedCases), NamedByWhat());

// Kept apart from the FAT16 cases because bytes 40 and 42 have these meanings only in a FAT32 boot
// sector; on FAT16 they belong to other fields.
TEST(FatMount, Fat32VersionAndUnmirroredFatsAreRefused)
{
    TempDir dir;
    const std::string image = dir.path("fat.img");
    makeEmptyDisk(image, 69632);
    formatFat(image, 0, 69632, 32, {}, {});
    ASSERT_TRUE(FatOnDisk(image, 0, 69632).mounted());
    patchFile(image, 42, "\x01");  // version 0.1
    EXPECT_FALSE(FatOnDisk(image, 0, 69632).mounted());
    // Puts the version back to 0.0, so that the second refusal can come only from the flag at
    // offset 40.
    patchFile(image, 42, std::string("\0", 1));
    patchFile(image, 40, "\x80");  // only the active FAT is kept up to date
    EXPECT_FALSE(FatOnDisk(image, 0, 69632).mounted());
}

// A FAT16 image with \EFI\BOOT\BOOTX64.EFI, and where the spoiling tests find
// its pieces: the volume's layout is read from its boot sector.
struct SpoiltDisk {
    // Must be declared before image, whose initialiser calls dir.path.
    TempDir dir;
    std::string image = dir.path("fat.img");
    uint64_t sectors = 40960;
    SpoiltDisk(const std::string& name = "EFI/BOOT/BOOTX64.EFI", const std::string& bytes = loader)
    {
        makeEmptyDisk(image, sectors);
        formatFat(image, 0, sectors, 16, {"EFI", "EFI/BOOT"}, {{name, bytes}});
    }
    // The offset of the FAT16 entry of cluster.
    uint64_t fatEntryOffset(uint64_t cluster)
    {
        FatOnDisk fat(image, 0, sectors);
        return fat.volume().fatOffset + 2 * cluster;
    }
    // The offset of the directory entry (its 8.3 part) that the path names.
    uint64_t entryOffset(const std::vector<const char*>& path)
    {
        FatOnDisk fat(image, 0, sectors);
        const std::string bytes = readFile(image);
        FatEntry parent, found;
        // All but the last name, so path may not be empty. For a file in the root this is empty,
        // and the scan stays in the fixed root area.
        std::vector<const char*> up(path.begin(), path.end() - 1);
        EXPECT_EQ(fat.find(path, &found), FatError::none);
        uint64_t start = fat.volume().rootOffset, length = fat.volume().rootEntries * 32ull;
        if (!up.empty()) {
            EXPECT_EQ(fat.find(up, &parent), FatError::none);
            // Data clusters are numbered from 2: cluster 2 lies at firstClusterOffset itself, and
            // cluster 3 one clusterBytes further on.
            start = fat.volume().firstClusterOffset + (parent.cluster - 2) * fat.volume().clusterBytes;
            // Only the folder's first cluster is scanned, which is enough for the few entries
            // these images hold.
            length = fat.volume().clusterBytes;
        }
        // Steps over whole 32-byte entries and compares the 11 name bytes as stored, padded with
        // spaces and without a dot.
        for (uint64_t at = start; at < start + length; at += 32)
            if (memcmp(&bytes[at], found.shortName, 11) == 0)
                return at;
        // ADD_FAILURE marks the test as failed and lets it go on; the fatal ASSERT macros cannot
        // be used in a function that returns a value.
        ADD_FAILURE() << "no entry";
        return 0;
    }
};

TEST(SpoiltFat, ADirectoryWhoseChainLoopsIsNotFollowedForEver)
{
    SpoiltDisk disk;
    const uint64_t efi = disk.entryOffset({"EFI"});
    // Offset 26 of a directory entry holds the low 16 bits of its first cluster, which on FAT16 is
    // the whole number.
    const uint16_t cluster = le16(reinterpret_cast<const uint8_t*>(readFile(disk.image).data() + efi + 26));
    // Makes the cluster its own successor, low byte first: for cluster 5 the link becomes 05h 00h.
    patchFile(disk.image, disk.fatEntryOffset(cluster), std::string{(char)(cluster & 0xFF), (char)(cluster >> 8)});
    FatOnDisk fat(disk.image, 0, disk.sectors);
    FatEntry found;
    // BOOT's entry lies in the first cluster of EFI, yet the lookup must report the loop: a name
    // within reach does not excuse a broken chain.
    EXPECT_EQ(fat.find({"EFI", "BOOT", "BOOTX64.EFI"}, &found), FatError::loops);
}

TEST(SpoiltFat, AFileWhoseChainLoopsStopsAtTheBound)
{
    SpoiltDisk disk;
    const uint64_t entry = disk.entryOffset({"EFI", "BOOT", "BOOTX64.EFI"});
    const uint16_t cluster = le16(reinterpret_cast<const uint8_t*>(readFile(disk.image).data() + entry + 26));
    patchFile(disk.image, disk.fatEntryOffset(cluster), std::string{(char)(cluster & 0xFF), (char)(cluster >> 8)});
    // The huge size matters: with the real one, the file could end before the loop is noticed. At
    // any FAT16 cluster size this length needs far more than the 1000 clusters allowed below.
    patchFile(disk.image, entry + 28, "\xFF\xFF\xFF\xFF");  // 4 GiB less a byte
    FatOnDisk fat(disk.image, 0, disk.sectors, {65536, 1000});
    FatEntry found;
    // Looking up the file still succeeds, because the damage lies in the file's own chain and not
    // in the folders on the way.
    ASSERT_EQ(fat.find({"EFI", "BOOT", "BOOTX64.EFI"}, &found), FatError::none);
    uint8_t start[64];
    size_t got = 0;
    FatFileSystem fs = fat.fs();
    EXPECT_EQ(readFileStart(fs, found, start, sizeof start, &got), FatError::bounds);
}

TEST(SpoiltFat, AFileLongerThanItsChainCannotBeRead)
{
    SpoiltDisk disk;
    const uint64_t entry = disk.entryOffset({"EFI", "BOOT", "BOOTX64.EFI"});
    // The bytes 00h 00h 10h 00h read as 00100000h, or 1048576.
    patchFile(disk.image, entry + 28, std::string("\0\0\x10\0", 4));  // 1 MiB, on a chain of one cluster
    FatOnDisk fat(disk.image, 0, disk.sectors);
    FatEntry found;
    ASSERT_EQ(fat.find({"EFI", "BOOT", "BOOTX64.EFI"}, &found), FatError::none);
    uint8_t start[64];
    size_t got = 0;
    FatFileSystem fs = fat.fs();
    // Only 64 bytes are asked for, and the first cluster could supply them, but the expected error
    // shows that the chain is held against the full size first.
    EXPECT_EQ(readFileStart(fs, found, start, sizeof start, &got), FatError::damaged);
}

TEST(SpoiltFat, AClusterPastTheVolumeIsDamage)
{
    SpoiltDisk disk;
    // The bytes make cluster FFF0h, or 65520, more than a volume of 40960 sectors can have. It is
    // still below the values FAT16 keeps for bad clusters and ends of chains, so it can only be
    // read as a cluster number.
    patchFile(disk.image, disk.entryOffset({"EFI"}) + 26, "\xF0\xFF");
    FatOnDisk fat(disk.image, 0, disk.sectors);
    FatEntry found;
    EXPECT_EQ(fat.find({"EFI", "BOOT"}, &found), FatError::damaged);
}

// A directory whose chain has a free link is empty to the firmware.
TEST(SpoiltFat, AFreeLinkEmptiesTheDirectory)
{
    SpoiltDisk disk;
    const uint64_t efi = disk.entryOffset({"EFI"});
    const uint16_t cluster = le16(reinterpret_cast<const uint8_t*>(readFile(disk.image).data() + efi + 26));
    // Only the link in the FAT changes; BOOT's entry is still there in the folder's cluster, but
    // the lookup must answer notFound and not damaged.
    patchFile(disk.image, disk.fatEntryOffset(cluster), std::string("\0\0", 2));
    FatOnDisk fat(disk.image, 0, disk.sectors);
    FatEntry found;
    EXPECT_EQ(fat.find({"EFI", "BOOT"}, &found), FatError::notFound);
}

TEST(SpoiltFat, EntriesPastTheEndMarkAreNotRead)
{
    SpoiltDisk disk;
    // A first name byte of 0 ends a directory. Written over BOOT's entry, it hides that entry and
    // whatever follows it in EFI, though the other 31 bytes are untouched.
    patchFile(disk.image, disk.entryOffset({"EFI", "BOOT"}), std::string("\0", 1));
    FatOnDisk fat(disk.image, 0, disk.sectors);
    FatEntry found;
    EXPECT_EQ(fat.find({"EFI", "BOOT", "BOOTX64.EFI"}, &found), FatError::notFound);
}

// Long names: whole pieces name the entry; a piece that does not fit leaves
// the entry its 8.3 name.
struct LongNameCase {
    const char* what;
    unsigned piece;         // counted back from the 8.3 entry, from 1
    unsigned offset;        // within it
    std::string bytes;
    bool longNameKept;
};

// The first case writes the ordinal the piece already has, so it is the control. The last piece
// carries its ordinal with 40h added: 42h is right for piece 2, 43h claims to be piece 3, and 02h
// lacks the mark. Attribute 1Fh contains all bits of 0Fh, so a test by mask alone would let it
// pass.
const LongNameCase longNameCases[] = {
    {"whole", 1, 0, "\x01", true},
    {"a wrong checksum", 1, 13, "\x00", false},
    {"a gap in the ordinals", 2, 0, "\x43", false},
    {"no mark on the last piece", 2, 0, "\x02", false},
    {"not exactly attribute 0Fh", 1, 11, "\x1F", false},
    {"a cluster where zero must be", 1, 26, "\x01", false},
};

class LongNames : public testing::TestWithParam<LongNameCase> {};

TEST_P(LongNames, NameTheEntryOnlyWhenWhole)
{
    const LongNameCase& c = GetParam();
    // 18 characters: two pieces, the second (the last) first on disk.
    SpoiltDisk disk("EFI/BOOT/a long loader name.efi");
    // The alias leads to the 8.3 entry. Long-name pieces stand before it in reverse order, so
    // piece 1 is at entry - 32 and piece 2 at entry - 64.
    const uint64_t entry = disk.entryOffset({"EFI", "BOOT", "ALONGL~1.EFI"});
    if (c.offset == 13) {
        const std::string bytes = readFile(disk.image);
        // The right checksum depends on the alias, so the case's own bytes are not used here.
        // Adding 1 to the stored byte gives a different one whatever it was, even when FFh wraps
        // to 0.
        patchFile(disk.image, entry - 32 * c.piece + 13, std::string(1, (char)(bytes[entry - 32 * c.piece + 13] + 1)));
    } else {
        patchFile(disk.image, entry - 32 * c.piece + c.offset, c.bytes);
    }
    FatOnDisk fat(disk.image, 0, disk.sectors);
    FatEntry found;
    EXPECT_EQ(fat.find({"EFI", "BOOT", "A LONG LOADER NAME.EFI"}, &found),
              c.longNameKept ? FatError::none : FatError::notFound);
    ASSERT_EQ(fat.find({"EFI", "BOOT", "alongl~1.efi"}, &found), FatError::none) << "the 8.3 alias always matches";
    EXPECT_EQ(displayName(found.name), c.longNameKept ? "a long loader name.efi" : "ALONGL~1.EFI");
}

INSTANTIATE_TEST_SUITE_P(Fat, LongNames, testing::ValuesIn(longNameCases), NamedByWhat());

// The firmware takes a long name of up to 20 pieces (255 characters need
// 20), and no more: a name "BOOTX64.EFI" written in 20 pieces names the
// file, in 21 it does not, and the entry keeps its 8.3 name. OVMF started
// the 20-piece loader and not the 21-piece one (the UEFI boot test's
// long-name disks).
struct PiecesCase {
    const char* what;
    unsigned pieces;
    bool named;
};

const PiecesCase piecesCases[] = {
    {"1 piece", 1, true},
    {"19 pieces", 19, true},
    {"20 pieces", 20, true},
    {"21 pieces", 21, false},
};

class LongNamePieces : public testing::TestWithParam<PiecesCase> {};

TEST_P(LongNamePieces, NameTheFileUpToTwenty)
{
    const PiecesCase& c = GetParam();
    TempDir dir;
    const std::string image = dir.path("fat.img");
    makeEmptyDisk(image, 40960);
    // An entry before the long name's 20 pieces, where a 21st goes.
    const std::string longName = std::string(250, 'a') + ".efi";
    formatFat(image, 0, 40960, 16, {"EFI", "EFI/BOOT"},
              {{"EFI/BOOT/PAD", "pad"}, {"EFI/BOOT/" + longName, loader}});
    writeLongName(image, findShortEntry(image, 0, 40960 * 512ull, "AAAAAA~1EFI"), c.pieces, u"BOOTX64.EFI");
    FatOnDisk fat(image, 0, 40960);
    FatEntry found;
    EXPECT_EQ(fat.find({"EFI", "BOOT", "bootx64.efi"}, &found), c.named ? FatError::none : FatError::notFound);
    ASSERT_EQ(fat.find({"EFI", "BOOT", "AAAAAA~1.EFI"}, &found), FatError::none) << "the 8.3 alias always matches";
    EXPECT_EQ(displayName(found.name), c.named ? "BOOTX64.EFI" : "AAAAAA~1.EFI");
}

INSTANTIATE_TEST_SUITE_P(Fat, LongNamePieces, testing::ValuesIn(piecesCases), NamedByWhat());

TEST(FatNames, FirmwareCaseIgnoresLatin1LettersOnly)
{
    EXPECT_TRUE(sameNameIgnoringCase(u"bootx64.efi", u"BOOTX64.EFI"));
    EXPECT_TRUE(sameNameIgnoringCase(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
    // These two signs are 20h apart, F7h and D7h, just as the small and capital letters around
    // them are, so folding the whole range by 20h would wrongly match them.
    EXPECT_FALSE(sameNameIgnoringCase(u"\u00f7", u"\u00d7")) << "division and multiplication signs are no letters";
    EXPECT_FALSE(sameNameIgnoringCase(u"\u0101", u"\u0100")) << "past Latin-1, case counts";
    EXPECT_FALSE(sameNameIgnoringCase(u"BOOTX64.EFI", u"BOOTX64.EF"));
}

TEST(FatNames, ForADisplayControlsAndLoneSurrogatesBecomeQuestionMarks)
{
    EXPECT_EQ(displayName(u"a\nb\u202Ec\u00e9"), "a?b?c\xC3\xA9");
    // Built from single units, because a string literal cannot hold a surrogate without its
    // partner.
    EXPECT_EQ(displayName(std::u16string{u'x', (char16_t)0xD800, u'y'}), "x?y");
    // Here the two surrogates form a pair, so they must be joined into one character and come out
    // as four bytes of UTF-8.
    EXPECT_EQ(displayName(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

// A root directory of deleted entries with no end mark is read to its end,
// and no further than the entry bound.
TEST(SpoiltFat, DirectoryWalksStopAtTheEntryBound)
{
    SpoiltDisk disk;
    FatOnDisk probe(disk.image, 0, disk.sectors);
    const uint64_t root = probe.volume().rootOffset, entries = probe.volume().rootEntries;
    // E5h marks an entry as deleted. The other bytes stay 0, but no entry begins with 0, so
    // nothing in the root ends the walk early.
    std::string deleted(entries * 32, '\0');
    for (uint64_t k = 0; k < entries; ++k)
        deleted[k * 32] = (char)0xE5;
    patchFile(disk.image, root, deleted);
    FatOnDisk fat(disk.image, 0, disk.sectors);
    FatEntry found;
    EXPECT_EQ(fat.find({"EFI"}, &found), FatError::notFound);
    // The same image with a bound of 100 entries, fewer than the root holds, so the walk must give
    // up with bounds and not claim that the name is absent.
    FatOnDisk bounded(disk.image, 0, disk.sectors, {100, 262144});
    EXPECT_EQ(bounded.find({"EFI"}, &found), FatError::bounds);
}

TEST(DiskReaderBound, SpentAfterItsSectorsAndSectorZeroIsFree)
{
    TempDir dir;
    const std::string image = dir.path("disk.img");
    makeEmptyDisk(image, 16);
    const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    uint8_t zero[512] = {0x42}, sector[512];
    DiskReader disk(fd, zero, 16 * 512, 3);
    EXPECT_TRUE(disk.read(0, sector));
    EXPECT_EQ(sector[0], 0x42) << "sector 0 as given, not as on disk";
    // Four reads but three different sectors: the second read of sector 2 must not count, or
    // sector 3 would already be over the bound of 3.
    for (uint64_t lba : {1, 2, 2, 3})
        EXPECT_TRUE(disk.read(lba, sector)) << lba;
    EXPECT_FALSE(disk.read(4, sector));
    EXPECT_TRUE(disk.spent());
    // The disk has sectors 0 to 15, so 16 is the first one past its end.
    EXPECT_FALSE(disk.read(16, sector)) << "past the end";
    // Neither sector 0, nor the repeated read, nor the two refused ones may add to the count.
    EXPECT_EQ(disk.sectorsRead(), 3u);
    close(fd);
}

}  // namespace
