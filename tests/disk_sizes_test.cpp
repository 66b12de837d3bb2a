// The built programs on disks of every size: one sector, 2 TiB (sparse), and
// block devices, both writable and read-only.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <functional>

#include "devices.h"
#include "host_programs.h"
#include "sector.h"

namespace {


// Runs mbrlist, mbrinval and mbrvalid on image files and loop devices, and compares their
// messages, exit statuses and the bytes left on the disk. Each disk begins with the sector active.
// expectCycle turns it into invalid and back again, reading it through a function from the caller,
// because a huge image cannot be read whole. The loop device tests are skipped where no such
// device can be set up.
const BootRecord active = sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 99, 63, 100737}});
// The same entry with bytes 0 and 4 exchanged: 80h and 06h change places and the rest stays.
const BootRecord invalid = sectorWith({{0x06, 1, 1, 0, 0x80, 15, 63, 99, 63, 100737}});

ProcessResult run(const std::string& program, const std::string& disk)
{
    return runProgram(program, {disk});
}

// Lists, invalidates and validates on a disk, reading its first sector back
// through firstSector after each change.
void expectCycle(const std::string& disk, const std::function<std::string()>& firstSector)
{
    EXPECT_EQ(run(mbrlist, disk).status, 0);
    // The order matters: mbrinval needs the active entry, and mbrvalid then needs the swapped one
    // to have something to move back.
    EXPECT_EQ(run(mbrinval, disk).output, "All bootable partitions have been invalidated\n");
    EXPECT_EQ(firstSector(), bytesOf(invalid));
    EXPECT_EQ(run(mbrvalid, disk).output, "All bootable partitions have been re-validated\n");
    EXPECT_EQ(firstSector(), bytesOf(active));
}

TEST(DiskSizes, OneSectorImage)
{
    TempDir dir;
    std::string disk = dir.path("one.img");
    writeImage(disk, active, 512);
    expectCycle(disk, [&] { return readFile(disk); });
    EXPECT_EQ(readFile(disk).size(), 512u);
}

TEST(DiskSizes, TwoTebibyteSparseImage)
{
    TempDir dir;
    std::string disk = dir.path("huge.img");
    // 2^41 bytes are 2^32 sectors of 512 bytes, one more than a 32-bit number can hold. The shift
    // is done in 64 bits because an int would overflow.
    const uint64_t size = uint64_t(2) << 40;
    writeImage(disk, active, size);
    struct stat before;
    ASSERT_EQ(stat(disk.c_str(), &before), 0);
    expectCycle(disk, [&] {
        std::string bytes(512, '\0');
        FILE* file = fopen(disk.c_str(), "rb");
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and this lambda
        // must return the bytes. After a failed open they stay zero and the comparison fails too.
        EXPECT_TRUE(file && fread(bytes.data(), 1, 512, file) == 512);
        if (file)
            fclose(file);
        return bytes;
    });
    struct stat after;
    ASSERT_EQ(stat(disk.c_str(), &after), 0);
    EXPECT_EQ((uint64_t)after.st_size, size);
    EXPECT_EQ(after.st_blocks, before.st_blocks) << "nothing allocated past the first sector";
}

TEST(DiskSizes, WritableBlockDevice)
{
    TempDir dir;
    std::string image = dir.path("loop.img");
    writeImage(image, active, 4 << 20);
    {
        // The inner block ends the loop device's life before the image file behind it is read.
        LoopDevice loop(image, false);
        if (loop.device().empty())
            GTEST_SKIP() << "no loop device can be set up here";
        std::string device = loop.device();
        expectCycle(device, [&] { return readFile(device).substr(0, 512); });
        // The cycle ends with the sector it began with, so one more invalidation leaves a change
        // in the image; without it the check below could not tell a write that arrived from none
        // at all.
        EXPECT_EQ(run(mbrinval, device).status, 0);
    }
    std::string after = readFile(image);
    EXPECT_EQ(after.substr(0, 512), bytesOf(invalid)) << "the write reached the image";
    EXPECT_EQ(after.substr(512), std::string((4 << 20) - 512, '\0'));
}

TEST(DiskSizes, ReadOnlyBlockDevice)
{
    TempDir dir;
    std::string image = dir.path("loop.img");
    writeImage(image, active, 4 << 20);
    LoopDevice loop(image, true);
    if (loop.device().empty())
        GTEST_SKIP() << "no loop device can be set up here";
    ProcessResult listed = runProgram(mbrlist, {"--raw", loop.device()});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.output.size(), 960u);
    // Opened read-only after the read-write open is refused: nothing to do
    // still succeeds, and a needed write fails as a write.
    ProcessResult result = run(mbrvalid, loop.device());
    EXPECT_EQ(result.output, "All bootable partitions have been validated\n");
    EXPECT_EQ(result.status, 0);
    result = run(mbrinval, loop.device());
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "mbrinval: " + loop.device() +
                                 ": cannot open for writing: Read-only file system\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readFile(image).substr(0, 512), bytesOf(active));
    // A dry run ends with the status the real run would have had, and says why.
    result = runProgram(mbrinval, {"--dry-run", loop.device()});
    EXPECT_EQ(result.output.substr(0, 65),
              "Partition 1 (system id 06h): normal layout -> invalidated layout\n");
    EXPECT_NE(result.output.find("\nDry run - nothing written\n"), std::string::npos);
    EXPECT_EQ(result.errors, "mbrinval: " + loop.device() +
                                 ": cannot open for writing: Read-only file system\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readFile(image).substr(0, 512), bytesOf(active));
}

}  // namespace
