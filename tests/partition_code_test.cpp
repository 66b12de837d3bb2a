// Which code counts as read from inside a partition: the index of the
// sectors the boot code read there, and the look-up of 64 bytes of code in
// it. The code is found wherever a loader put it in a sector, patched in up to
// a quarter of its bytes, when it lies inside a partition that is not a boot
// loader's own area.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "process.h"
#include "sector.h"
#include "verdict/partition_code.h"

namespace {

enum : uint64_t { diskSectors = 4096 };

// 64 bytes of code as a loader reads them: no run of one byte in them.
std::vector<uint8_t> codeBytes()
{
    std::vector<uint8_t> code(PartitionCodeIndex::lookedUpBytes);
    uint32_t state = 0x12345678;
    for (uint8_t& byte : code) {
        state = state * 1103515245u + 12345u;
        byte = (uint8_t)(state >> 16);
    }
    return code;
}

struct CodeCase {
    const char* name;
    std::vector<PartitionStart> partitions;
    uint64_t lba;        // where the code was read
    size_t offset;       // and at which byte of that sector
    size_t patched;      // bytes of it changed in memory, from byte 40 on (at most 24)
    size_t size;         // bytes looked up
    bool found;
    int partition;       // which, when found
};

const PartitionStart first = {1, false, 0x83, 100, 1000, false};    // sectors 100 to 1,099
const PartitionStart second = {2, false, 0x07, 1100, 1000, false};  // 1,100 to 2,099

const CodeCase codeCases[] = {
    {"atASectorsStart", {first, second}, 500, 0, 0, 64, true, 1},
    // The look-up tries each of the code's first 16 bytes against pieces at
    // every 16th byte of a sector: 37h is 9 before a piece, 31h 15 before.
    {"atAnOddByte", {first, second}, 500, 0x37, 0, 64, true, 1},
    {"fifteenBeforeAPiece", {first, second}, 500, 0x31, 0, 64, true, 1},
    // Past byte 448 the code runs on into the next sector, as read.
    {"acrossTwoSectors", {first, second}, 500, 480, 0, 64, true, 1},
    {"inTheFirstSector", {first, second}, 100, 0, 0, 64, true, 1},
    {"inTheLastSector", {first, second}, 1099, 0, 0, 64, true, 1},
    {"inTheNextPartitionsFirst", {first, second}, 1100, 0, 0, 64, true, 2},
    {"inTheSecondPartition", {first, second}, 2099, 16, 0, 64, true, 2},
    {"beforeThePartitions", {first, second}, 99, 0, 0, 64, false, 0},
    {"pastThePartitions", {first, second}, 2100, 0, 0, 64, false, 0},
    // What a relocation patches: a quarter of the bytes may differ.
    {"aQuarterPatched", {first, second}, 500, 0, 16, 64, true, 1},
    {"moreThanAQuarterPatched", {first, second}, 500, 0, 17, 64, false, 0},
    // Code shorter than 24 bytes is too common to tell where it came from.
    {"twentyFourBytes", {first, second}, 500, 0, 0, 24, true, 1},
    {"twentyThreeBytes", {first, second}, 500, 0, 0, 23, false, 0},
    // A boot loader's own area (GRUB's BIOS boot partition) is not a system.
    {"inABootLoadersArea", {{1, true, 0, 100, 1000, true}}, 500, 0, 0, 64, false, 0},
    // The protective entry of a GUID partition table covers the whole disk.
    {"inAProtectiveEntry", {{1, false, 0xEE, 1, diskSectors - 1, false}}, 500, 0, 0, 64, false, 0},
    {"inAGuidPartition", {{3, true, 0, 100, 1000, false}}, 500, 0, 0, 64, true, 3},
};

class PartitionCode : public testing::TestWithParam<CodeCase> {};

TEST_P(PartitionCode, IsFoundWhereItWasRead)
{
    const CodeCase& c = GetParam();
    const std::vector<uint8_t> code = codeBytes();
    TempDir dir;
    const std::string path = dir.path("disk.img");
    std::string image(diskSectors * 512, '\0');
    image.replace(c.lba * 512 + c.offset, code.size(), std::string(code.begin(), code.end()));
    writeFile(path, image);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const TraceDisk disk(fd, reinterpret_cast<const uint8_t*>(image.data()));
    PartitionCodeIndex index;
    index.setPartitions(c.partitions);
    for (uint64_t lba = c.lba; lba <= c.lba + 1 && lba < diskSectors; ++lba)
        index.noteRead(lba, reinterpret_cast<const uint8_t*>(image.data()) + lba * 512);
    std::vector<uint8_t> inMemory = code;
    for (size_t k = 0; k < c.patched; ++k)
        inMemory[40 + k] ^= 0xFF;
    const PartitionStart* partition = nullptr;
    uint64_t lba = 0;
    EXPECT_EQ(index.find(inMemory.data(), c.size, disk, &partition, &lba), c.found);
    if (c.found) {
        ASSERT_NE(partition, nullptr);
        EXPECT_EQ(partition->number, c.partition);
        EXPECT_EQ(lba, c.lba);
    }
    close(fd);
}

INSTANTIATE_TEST_SUITE_P(Trace, PartitionCode, testing::ValuesIn(codeCases),
                         [](const testing::TestParamInfo<CodeCase>& param) { return param.param.name; });

// A run of one byte (zeros, padding) tells nothing of where it came from.
TEST(PartitionCode, ARunOfOneByteIsNotLookedUp)
{
    TempDir dir;
    const std::string path = dir.path("disk.img");
    std::string image(diskSectors * 512, '\0');
    image.replace(500 * 512, 512, 512, '\x90');
    writeFile(path, image);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const TraceDisk disk(fd, reinterpret_cast<const uint8_t*>(image.data()));
    PartitionCodeIndex index;
    index.setPartitions({first});
    index.noteRead(500, reinterpret_cast<const uint8_t*>(image.data()) + 500 * 512);
    const std::vector<uint8_t> nops(64, 0x90);
    const PartitionStart* partition = nullptr;
    uint64_t lba = 0;
    EXPECT_FALSE(index.find(nops.data(), nops.size(), disk, &partition, &lba));
    close(fd);
}

}  // namespace
