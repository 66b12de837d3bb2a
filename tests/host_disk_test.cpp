// BOOTIO on Linux: the disk named by MBR_DISK, read and written exactly.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "bootio.h"
#include "process.h"
#include "sector.h"

namespace {

class HostDisk : public testing::Test {
protected:
    void TearDown() override { unsetenv("MBR_DISK"); }
    void useDisk(const std::string& path) { setenv("MBR_DISK", path.c_str(), 1); }
    TempDir dir;
};

TEST_F(HostDisk, ReadsTheFirstSector)
{
    BootRecord sector = patternedSector(3);
    writeImage(dir.path("disk.img"), sector, 1 << 20);
    useDisk(dir.path("disk.img"));
    BootRecord read;
    ASSERT_EQ(BOOTIO(readSector, &read), 0);
    EXPECT_EQ(bytesOf(read), bytesOf(sector));
}

TEST_F(HostDisk, WritesTheFirstSectorAndNothingElse)
{
    std::string image(4096, '\0');
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (char)(i * 13 + 1);
    writeFile(dir.path("disk.img"), image);
    useDisk(dir.path("disk.img"));

    BootRecord sector = patternedSector(99);
    ASSERT_EQ(BOOTIO(writeSector, &sector), 0);
    std::string after = readFile(dir.path("disk.img"));
    EXPECT_EQ(after.size(), image.size());
    EXPECT_EQ(after.substr(0, 512), bytesOf(sector));
    EXPECT_EQ(after.substr(512), image.substr(512));
}

TEST_F(HostDisk, AOneSectorImageIsEnough)
{
    writeImage(dir.path("disk.img"), patternedSector(1), 512);
    useDisk(dir.path("disk.img"));
    BootRecord sector;
    ASSERT_EQ(BOOTIO(readSector, &sector), 0);
    ASSERT_EQ(BOOTIO(writeSector, &sector), 0);
    EXPECT_EQ(readFile(dir.path("disk.img")), bytesOf(patternedSector(1)));
}

TEST_F(HostDisk, EveryUnusableDiskFailsBothWays)
{
    writeFile(dir.path("empty.img"), "");
    writeFile(dir.path("short.img"), std::string(511, 'x'));
    mkdir(dir.path("folder").c_str(), 0755);
    const std::string disks[] = {dir.path("missing.img"), dir.path("empty.img"),
                                 dir.path("short.img"), dir.path("folder"), ""};
    for (const std::string& disk : disks) {
        useDisk(disk);
        BootRecord sector = patternedSector();
        EXPECT_EQ(BOOTIO(readSector, &sector), -1) << disk;
        EXPECT_EQ(BOOTIO(writeSector, &sector), -1) << disk;
    }
    EXPECT_EQ(readFile(dir.path("short.img")), std::string(511, 'x'));
    EXPECT_EQ(readFile(dir.path("empty.img")), "");
    struct stat status;
    EXPECT_NE(stat(dir.path("missing.img").c_str(), &status), 0) << "a write must not create";
}

TEST_F(HostDisk, OnlyReadAndWriteAreKnown)
{
    writeImage(dir.path("disk.img"), patternedSector(), 512);
    useDisk(dir.path("disk.img"));
    BootRecord sector;
    EXPECT_EQ(BOOTIO(4, &sector), -1);
    EXPECT_EQ(BOOTIO(0x0102, &sector), 0) << "the low byte is the function";
}

}  // namespace
