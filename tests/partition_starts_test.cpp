// Which sectors count as partition starts for the trace: the boot record's
// entries, and a GUID partition table's partitions when a protective entry in
// either layout points to it; then syslinux's gptmbr.bin run on such a disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "boot_trace.h"
#include "guid_disk.h"
#include "process.h"
#include "sector.h"
#include "verdict/partition_starts.h"

namespace {

const std::string gptmbr = "/usr/lib/syslinux/mbr/gptmbr.bin";

using GuidStarts = std::vector<std::pair<int, uint64_t>>;  // number, sector

struct GuidCase {
    const char* name;
    uint8_t byte0, byte4;  // of the boot record's first entry, sfdisk's protective one
    bool breakHeader;      // the header loses its signature
    bool clearFirstType;   // GUID partition 1's entry becomes unused
    GuidStarts expected;
};

const GuidCase guidCases[] = {
    {"ProtectiveIdInByte4", 0x00, 0xEE, false, false, {{1, guidFirstStart}, {2, guidSecondStart}}},
    // A bootable protective entry after mbrinval swapped its bytes 0 and 4.
    {"ProtectiveIdInByte0", 0xEE, 0x80, false, false, {{1, guidFirstStart}, {2, guidSecondStart}}},
    {"NoProtectiveEntry", 0x00, 0x83, false, false, {}},
    {"NoHeaderSignature", 0x00, 0xEE, true, false, {}},
    {"UnusedEntryKeepsTheOthersNumbers", 0x00, 0xEE, false, true, {{2, guidSecondStart}}},
};

void PrintTo(const GuidCase& c, std::ostream* out) { *out << c.name; }

// The GUID disk with its boot record's first entry and its tables changed as
// the case says; returns the changed sector 0.
std::string changedGuidDisk(const std::string& path, const GuidCase& c, const std::string& bootCode = "")
{
    makeGuidDisk(path, bootCode);
    std::string image = readFile(path);
    image[446] = (char)c.byte0;
    image[446 + 4] = (char)c.byte4;
    if (c.breakHeader)
        image[512] = 'X';
    if (c.clearFirstType)
        image.replace(2 * 512, 16, 16, '\0');  // sfdisk puts the entries at sector 2
    writeFile(path, image);
    return image.substr(0, 512);
}

class TracePartitionStarts : public testing::TestWithParam<GuidCase> {};

TEST_P(TracePartitionStarts, GuidPartitionsCountBehindAProtectiveEntry)
{
    const GuidCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.path("gpt.img");
    const std::string sector0 = changedGuidDisk(path, c);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(sector0.data());
    TraceDisk disk(fd, bytes);
    GuidStarts found;
    for (const PartitionStart& start : findPartitionStarts(disk, bytes)) {
        if (start.guid) {
            found.emplace_back(start.number, start.sector);
            EXPECT_EQ(start.systemId, 0u) << "a GUID partition has no system id";
        }
    }
    close(fd);
    EXPECT_EQ(found, c.expected);
    EXPECT_EQ(disk.readCount(), 0u) << "looking up the starts is not the boot code reading";
}

INSTANTIATE_TEST_SUITE_P(Trace, TracePartitionStarts, testing::ValuesIn(guidCases),
                         [](const testing::TestParamInfo<GuidCase>& param) { return param.param.name; });

// gptmbr.bin reads the GUID partition table, never the entries, loads the
// partition marked bootable for legacy BIOS to 0000:7C00 and jumps there with
// DS:SI on a handover entry: in either layout of the protective entry, the
// trace sees GUID partition 1 started.
class TraceGptmbr : public testing::TestWithParam<GuidCase> {};

TEST_P(TraceGptmbr, StartsTheLegacyBootableGuidPartition)
{
    TempDir dir;
    const std::string path = dir.path("gpt.img");
    const std::string sector0 = changedGuidDisk(path, GetParam(), gptmbr);
    const std::string before = readFile(path);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const BootTrace trace = traceBootCode(fd, reinterpret_cast<const uint8_t*>(sector0.data()));
    close(fd);
    EXPECT_EQ(trace.outcome, BootOutcome::boots) << trace.how;
    EXPECT_TRUE(trace.guidPartition);
    EXPECT_EQ(trace.partition, 1);
    EXPECT_EQ(trace.sector, guidFirstStart);
    EXPECT_FALSE(trace.hasNextStage);
    char text[300];
    describeBootTrace(trace, text, sizeof text);
    EXPECT_STREQ(text, "boots GUID partition 1 (sector 2048)");
    EXPECT_EQ(readFile(path), before) << "the trace never writes the disk";
}

INSTANTIATE_TEST_SUITE_P(Trace, TraceGptmbr, testing::Values(guidCases[0], guidCases[1]),
                         [](const testing::TestParamInfo<GuidCase>& param) { return param.param.name; });

}  // namespace
