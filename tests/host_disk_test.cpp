// BOOTIO on Linux: one open disk, read and written exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "bootio_host.h"
#include "process.h"
#include "sector.h"

namespace {

// Exercises the disk calls on image files in a temporary directory: openBootDisk, then BOOTIO for
// a read and perhaps a write, then a close. The tests share no state, as each makes its own
// directory and image. Failures show in the disk itself, as an fd of -1 and a reason text, and
// later BOOTIO calls then return -1. Changes are judged by reading the image file back.
TEST(HostDisk, ReadsTheFirstSector)
{
    TempDir dir;
    BootRecord sector = patternedSector(3);
    writeImage(dir.path("disk.img"), sector, 1 << 20);
    BootDisk disk;
    openBootDisk(disk, dir.path("disk.img").c_str(), DiskAccess::list);
    BootRecord read;
    ASSERT_EQ(BOOTIO(disk, readSector, &read), 0) << disk.reason;
    EXPECT_EQ(bytesOf(read), bytesOf(sector));
    closeBootDisk(disk);
}

TEST(HostDisk, WritesTheFirstSectorAndNothingElse)
{
    TempDir dir;
    // The image is longer than a sector and filled with changing bytes, so a write that ran past
    // byte 512 or cut the file short would show.
    std::string image(4096, '\0');
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (char)(i * 13 + 1);
    writeFile(dir.path("disk.img"), image);
    BootDisk disk;
    openBootDisk(disk, dir.path("disk.img").c_str(), DiskAccess::change);
    BootRecord sector;
    // The read has to come first, since a write on a disk not yet read is refused.
    ASSERT_EQ(BOOTIO(disk, readSector, &sector), 0);
    sector = patternedSector(99);
    ASSERT_EQ(BOOTIO(disk, writeSector, &sector), 0) << disk.reason;
    std::string after = readFile(dir.path("disk.img"));
    EXPECT_EQ(after.size(), image.size());
    EXPECT_EQ(after.substr(0, 512), bytesOf(sector));
    EXPECT_EQ(after.substr(512), image.substr(512));
    EXPECT_TRUE(closeWrittenDisk(disk)) << disk.reason;
    EXPECT_EQ(disk.fd, -1) << "closing is the last step on the disk";
    EXPECT_EQ(BOOTIO(disk, readSector, &sector), -1);
}

// 512 bytes is the smallest size accepted; the test of unusable disks shows 511 refused.
TEST(HostDisk, AOneSectorImageIsEnough)
{
    TempDir dir;
    writeImage(dir.path("disk.img"), patternedSector(1), 512);
    BootDisk disk;
    openBootDisk(disk, dir.path("disk.img").c_str(), DiskAccess::change);
    BootRecord sector;
    ASSERT_EQ(BOOTIO(disk, readSector, &sector), 0);
    ASSERT_EQ(BOOTIO(disk, writeSector, &sector), 0);
    EXPECT_EQ(readFile(dir.path("disk.img")), bytesOf(patternedSector(1)));
}

TEST(HostDisk, NoWriteBeforeARead)
{
    TempDir dir;
    writeImage(dir.path("disk.img"), patternedSector(1), 512);
    BootDisk disk;
    // The disk is opened for changing, so the refusal below comes from the missing read and not
    // from the access asked for.
    openBootDisk(disk, dir.path("disk.img").c_str(), DiskAccess::change);
    // The pattern differs from the one on disk, so a write that went through would be seen in the
    // file.
    BootRecord sector = patternedSector(2);
    EXPECT_EQ(BOOTIO(disk, writeSector, &sector), -1);
    EXPECT_EQ(readFile(dir.path("disk.img")), bytesOf(patternedSector(1)));
    closeBootDisk(disk);
}

TEST(HostDisk, AnUnusableDiskStaysClosedWithItsReason)
{
    TempDir dir;
    writeFile(dir.path("short.img"), std::string(511, 'x'));
    mkdir(dir.path("folder").c_str(), 0755);
    // Each path fails for a reason of its own. The proc file counts as a regular file, so it needs
    // a check beyond the one that turns the folder away.
    const std::pair<std::string, const char*> disks[] = {
        {dir.path("missing.img"), "No such file or directory"},
        {dir.path("short.img"), "shorter than 512 bytes"},
        {dir.path("folder"), "not a regular file or block device"},
        {"/proc/self/status", "on a pseudo file system"},
    };
    for (const auto& [path, reason] : disks) {
        // The reason must be the same for both kinds of access, and a failed open must leave both
        // functions refusing.
        for (DiskAccess access : {DiskAccess::list, DiskAccess::change}) {
            BootDisk disk;
            openBootDisk(disk, path.c_str(), access);
            EXPECT_EQ(disk.fd, -1) << path;
            EXPECT_STREQ(disk.reason, reason) << path;
            BootRecord sector = patternedSector();
            EXPECT_EQ(BOOTIO(disk, readSector, &sector), -1) << path;
            EXPECT_EQ(BOOTIO(disk, writeSector, &sector), -1) << path;
        }
    }
    // The file opened for changing must not have been padded to a full sector or otherwise
    // altered.
    EXPECT_EQ(readFile(dir.path("short.img")), std::string(511, 'x'));
    struct stat status;
    EXPECT_NE(stat(dir.path("missing.img").c_str(), &status), 0) << "an open must not create";
}

TEST(HostDisk, OnlyReadAndWriteAreKnown)
{
    TempDir dir;
    writeImage(dir.path("disk.img"), patternedSector(), 512);
    BootDisk disk;
    openBootDisk(disk, dir.path("disk.img").c_str(), DiskAccess::list);
    BootRecord sector;
    // Function 4 is refused, while 0x0102 has the low byte 02h and succeeds even though the disk
    // is open for listing.
    EXPECT_EQ(BOOTIO(disk, 4, &sector), -1);
    EXPECT_EQ(BOOTIO(disk, 0x0102, &sector), 0) << "the low byte is the function";
    closeBootDisk(disk);
}

}  // namespace
