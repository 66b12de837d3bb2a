// The FAT reader's decoding of cluster links: a table of single entries of
// each width, placed where they share bytes with their neighbours (FAT12's
// entries straddle bytes, and sectors every 1024 entries) or carry FAT32's
// four reserved bits; then files whose chains cross those places on volumes
// made by mkfs.fat and mtools, read back byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "case_names.h"
#include "efi_disk.h"
#include "fat_file.h"
#include "fat_path.h"
#include "fat_table.h"
#include "process.h"
#include "sector.h"

namespace {

// A FAT of 1000 data clusters at byte 512 of a small image, every other
// byte all ones, so that an entry read with a neighbour's bits shows.
constexpr uint64_t fatStart = 512, clusters = 1000;

FatVolume volumeOf(FatType type)
{
    FatVolume volume = {};
    volume.type = type;
    volume.bytesPerSector = 512;
    volume.clusterBytes = 512;
    volume.fatOffset = fatStart;
    volume.rootCluster = 2;
    volume.firstClusterOffset = 16384;
    volume.clusterCount = clusters;
    return volume;
}

// The entry's bytes as a FAT holds them, over FAT bytes of all ones: FAT12
// packs two 12-bit entries into three bytes, the even one in the low bits.
void putEntry(std::string& fat, FatType type, uint64_t cluster, uint32_t value)
{
    switch (type) {
    case FatType::fat12: {
        const size_t at = cluster * 3 / 2;
        if (cluster % 2 == 0) {
            fat[at] = (char)(value & 0xFF);
            fat[at + 1] = (char)(((uint8_t)fat[at + 1] & 0xF0) | (value >> 8 & 0x0F));
        } else {
            fat[at] = (char)(((uint8_t)fat[at] & 0x0F) | (value << 4 & 0xF0));
            fat[at + 1] = (char)(value >> 4 & 0xFF);
        }
        break;
    }
    case FatType::fat16:
        fat[cluster * 2] = (char)(value & 0xFF);
        fat[cluster * 2 + 1] = (char)(value >> 8);
        break;
    case FatType::fat32:
        for (int k = 0; k < 4; ++k)
            fat[cluster * 4 + k] = (char)(value >> (8 * k));
        break;
    }
}

struct LinkCase {
    const char* what;
    FatType type;
    uint64_t cluster;
    uint32_t value;  // as stored, FAT32's reserved bits and all
    FatLink::Kind kind;
    uint64_t next;  // for FatLink::next
};

const LinkCase linkCases[] = {
    {"FAT12 even entry", FatType::fat12, 2, 0x3E7, FatLink::next, 999},
    {"FAT12 odd entry", FatType::fat12, 3, 0x2A5, FatLink::next, 677},
    {"FAT12 odd entry across a sector", FatType::fat12, 341, 0x15A, FatLink::next, 346},
    {"FAT12 even entry across a sector", FatType::fat12, 682, 0x0C3, FatLink::next, 195},
    {"FAT12 free", FatType::fat12, 5, 0x000, FatLink::unused, 0},
    {"FAT12 free even", FatType::fat12, 6, 0x000, FatLink::unused, 0},
    {"FAT12 bad", FatType::fat12, 7, 0xFF7, FatLink::bad, 0},
    {"FAT12 last before bad", FatType::fat12, 8, 0xFF6, FatLink::next, 0xFF6},
    {"FAT12 end mark FF8h", FatType::fat12, 9, 0xFF8, FatLink::end, 0},
    {"FAT12 end mark FFFh", FatType::fat12, 10, 0xFFF, FatLink::end, 0},
    {"FAT16 entry", FatType::fat16, 255, 0x03E7, FatLink::next, 999},
    {"FAT16 entry in the next sector", FatType::fat16, 256, 0x0123, FatLink::next, 0x123},
    {"FAT16 free", FatType::fat16, 5, 0x0000, FatLink::unused, 0},
    {"FAT16 bad", FatType::fat16, 7, 0xFFF7, FatLink::bad, 0},
    {"FAT16 last before bad", FatType::fat16, 8, 0xFFF6, FatLink::next, 0xFFF6},
    {"FAT16 end mark", FatType::fat16, 9, 0xFFF8, FatLink::end, 0},
    {"FAT32 entry", FatType::fat32, 127, 0x000003E7, FatLink::next, 999},
    {"FAT32 entry in the next sector", FatType::fat32, 128, 0x00012345, FatLink::next, 0x12345},
    {"FAT32 reserved bits on a link", FatType::fat32, 129, 0xF00003E7, FatLink::next, 999},
    {"FAT32 reserved bits on a free entry", FatType::fat32, 5, 0x50000000, FatLink::unused, 0},
    {"FAT32 bad", FatType::fat32, 7, 0x0FFFFFF7, FatLink::bad, 0},
    {"FAT32 bad with reserved bits", FatType::fat32, 8, 0xFFFFFFF7, FatLink::bad, 0},
    {"FAT32 last before bad", FatType::fat32, 9, 0x0FFFFFF6, FatLink::next, 0x0FFFFFF6},
    {"FAT32 end mark with reserved bits", FatType::fat32, 10, 0xAFFFFFF8, FatLink::end, 0},
    {"the volume's last cluster is read", FatType::fat16, clusters + 1, 0x0002, FatLink::next, 2},
    {"past the volume's last cluster nothing is", FatType::fat16, clusters + 2, 0x0002, FatLink::end, 0},
};

class ClusterLink : public testing::TestWithParam<LinkCase> {};

TEST_P(ClusterLink, DecodesAsTheFirmwareDoes)
{
    const LinkCase& c = GetParam();
    TempDir dir;
    const std::string image = dir.path("fat.img");
    makeEmptyDisk(image, 64);
    std::string fat(8192, '\xFF');
    putEntry(fat, c.type, c.cluster, c.value);
    patchFile(image, fatStart, fat);
    const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const uint8_t zeros[512] = {};
    DiskReader disk(fd, zeros, 64 * 512, 64);
    PartitionReader reader(disk, 0, 64);
    FatBounds bounds = {100, 100};
    FatFileSystem fs = {reader, volumeOf(c.type), bounds};
    const FatLink link = fatLink(fs, c.cluster);
    close(fd);
    EXPECT_EQ(link.kind, c.kind);
    if (c.kind == FatLink::next) {
        EXPECT_EQ(link.cluster, c.next);
    }
}

INSTANTIATE_TEST_SUITE_P(Fat, ClusterLink, testing::ValuesIn(linkCases), NamedByWhat());

// Bytes that tell every 4-byte word of a file from the others: a cluster read
// out of order or from the wrong place shows.
std::string numbered(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t k = 0; k < size; ++k)
        bytes[k] = (char)((k >> (8 * (k % 4))) ^ 0x5A);
    return bytes;
}

// The file's bytes as the reader reads them, from its first cluster through
// its chain.
std::string readBack(const std::string& image, uint64_t sectors, const std::vector<const char*>& path)
{
    const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    uint8_t sector0[512];
    EXPECT_EQ(pread(fd, sector0, sizeof sector0, 0), 512);
    DiskReader disk(fd, sector0, sectors * 512, 4096);
    PartitionReader reader(disk, 0, sectors);
    FatVolume volume;
    EXPECT_TRUE(mountFatFileSystem(reader, &volume));
    FatBounds bounds = {65536, 262144};
    FatFileSystem fs = {reader, volume, bounds};
    std::vector<FatString> names;
    for (const char* name : path)
        names.push_back(fatString(name));
    FatEntry file;
    std::string bytes;
    if (findPath(fs, names, &file) == FatError::none) {
        std::vector<uint8_t> read(file.size);
        size_t got = 0;
        if (readFileStart(fs, file, read.data(), read.size(), &got) == FatError::none)
            bytes.assign(reinterpret_cast<const char*>(read.data()), got);
    }
    close(fd);
    return bytes;
}

// mtools allocates the next free clusters: files written between others that
// were then deleted leave gaps, which the big file's chain jumps over.
void fragment(const std::string& image, const std::string& bigFile, size_t size)
{
    const std::string at = image + "@@0";
    const std::string small = image + ".small";
    writeFile(small, std::string(512, 's'));
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(runProgram("/usr/bin/mcopy", {"-i", at, small, "::F" + std::to_string(k)},
                             {{"MTOOLS_SKIP_CHECK", "1"}})
                      .status,
                  0);
    for (int k = 0; k < 8; k += 2)
        EXPECT_EQ(runProgram("/usr/bin/mdel", {"-i", at, "::F" + std::to_string(k)}, {{"MTOOLS_SKIP_CHECK", "1"}})
                      .status,
                  0);
    writeFile(small, numbered(size));
    EXPECT_EQ(runProgram("/usr/bin/mcopy", {"-i", at, small, "::" + bigFile}, {{"MTOOLS_SKIP_CHECK", "1"}}).status,
              0);
}

struct ChainCase {
    const char* what;
    int bits;
    uint64_t sectors;
    size_t fileBytes;
};

// mkfs.fat makes clusters of 2 KiB on both: the FAT12 file's chain runs
// past entries 341 and 682, whose bytes straddle the ends of the FAT's
// first two sectors, and the FAT16 one's past entry 256, its second
// sector's first.
const ChainCase chainCases[] = {
    {"FAT12", 12, 4000, 1400 * 1024},
    {"FAT16", 16, 40960, 700 * 1024},
};

class FileChain : public testing::TestWithParam<ChainCase> {};

TEST_P(FileChain, ReadsBackByteForByte)
{
    const ChainCase& c = GetParam();
    TempDir dir;
    const std::string image = dir.path("fat.img");
    makeEmptyDisk(image, c.sectors);
    formatFat(image, 0, c.sectors, c.bits, {}, {});
    fragment(image, "BIG.BIN", c.fileBytes);
    EXPECT_EQ(readBack(image, c.sectors, {"BIG.BIN"}), numbered(c.fileBytes));
}

INSTANTIATE_TEST_SUITE_P(Fat, FileChain, testing::ValuesIn(chainCases), NamedByWhat());

uint32_t le32At(const std::string& bytes, size_t at)
{
    return (uint32_t)(uint8_t)bytes[at] | (uint32_t)(uint8_t)bytes[at + 1] << 8 |
           (uint32_t)(uint8_t)bytes[at + 2] << 16 | (uint32_t)(uint8_t)bytes[at + 3] << 24;
}

// FAT32 keeps four bits of each entry for itself; a volume whose every link
// and end mark carries them reads as one that does not.
TEST(Fat32Chains, ReservedBitsAreNoPartOfALink)
{
    TempDir dir;
    const std::string image = dir.path("fat.img");
    const uint64_t sectors = 69632;
    makeEmptyDisk(image, sectors);
    std::vector<std::string> folders = {"EFI", "EFI/BOOT"};
    std::vector<FatFile> files;
    // 40 entries make \EFI\BOOT a chain of three clusters.
    for (int k = 0; k < 40; ++k)
        files.push_back({"EFI/BOOT/FILE" + std::to_string(k), "x"});
    files.push_back({"EFI/BOOT/LOADER.BIN", numbered(100 * 1024)});
    formatFat(image, 0, sectors, 32, folders, files);
    ASSERT_EQ(readBack(image, sectors, {"EFI", "BOOT", "LOADER.BIN"}), numbered(100 * 1024));

    std::string bytes = readFile(image);
    const uint64_t reserved = (uint8_t)bytes[14] | (uint8_t)bytes[15] << 8, fats = (uint8_t)bytes[16];
    const uint64_t fatSectors = le32At(bytes, 36);
    for (uint64_t copy = 0; copy < fats; ++copy) {
        const uint64_t start = (reserved + copy * fatSectors) * 512;
        for (uint64_t at = start + 8; at < start + fatSectors * 512; at += 4)
            if (le32At(bytes, at) != 0)
                bytes[at + 3] = (char)((uint8_t)bytes[at + 3] | 0xF0);
    }
    writeFile(image, bytes);
    EXPECT_EQ(readBack(image, sectors, {"EFI", "BOOT", "LOADER.BIN"}), numbered(100 * 1024));
    EXPECT_EQ(readBack(image, sectors, {"EFI", "BOOT", "FILE39"}), "x") << "the folder's chain is whole";
}

}  // namespace
