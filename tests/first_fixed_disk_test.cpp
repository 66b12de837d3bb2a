// Which block device stands for drive 80h, on made-up /sys/block trees.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "first_fixed_disk.h"
#include "process.h"

namespace {

struct Disk {
    const char* name;
    const char* removable;  // nullptr: no attribute at all
};

std::string firstFixedDiskIn(const std::vector<Disk>& disks)
{
    TempDir tree;
    for (const Disk& disk : disks) {
        std::string folder = tree.path(disk.name);
        mkdir(folder.c_str(), 0755);
        if (disk.removable)
            std::ofstream(folder + "/removable") << disk.removable << "\n";
    }
    char path[64];
    return findFirstFixedDisk(tree.path().c_str(), path, sizeof path) ? path : "(none)";
}

TEST(FirstFixedDisk, TakesTheFirstFixedWholeDiskInNameOrder)
{
    EXPECT_EQ(firstFixedDiskIn({{"sdb", "0"}, {"vda", "0"}, {"sda", "0"}}), "/dev/sda");
    EXPECT_EQ(firstFixedDiskIn({{"sdb", "0"}, {"nvme0n1", "0"}}), "/dev/nvme0n1");
}

TEST(FirstFixedDisk, PassesOverRemovableDisks)
{
    EXPECT_EQ(firstFixedDiskIn({{"sda", "1"}, {"sdb", "0"}}), "/dev/sdb");
    EXPECT_EQ(firstFixedDiskIn({{"sda", nullptr}, {"sdc", "0"}}), "/dev/sdc");
    EXPECT_EQ(firstFixedDiskIn({{"sda", "1"}}), "(none)");
}

TEST(FirstFixedDisk, PassesOverDevicesThatAreNeverFixedDisks)
{
    EXPECT_EQ(firstFixedDiskIn({{"loop0", "0"}, {"ram0", "0"}, {"zram0", "0"}, {"dm-0", "0"},
                                {"md0", "0"}, {"sr0", "0"}, {"fd0", "0"}, {"nbd0", "0"},
                                {"xvda", "0"}}),
              "/dev/xvda");
    EXPECT_EQ(firstFixedDiskIn({{"loop0", "0"}, {"md127", "0"}}), "(none)");
    EXPECT_EQ(firstFixedDiskIn({}), "(none)");
}

TEST(FirstFixedDisk, NoFolderNoDisk)
{
    char path[64];
    EXPECT_FALSE(findFirstFixedDisk("/nonexistent/sys/block", path, sizeof path));
}

TEST(FirstFixedDisk, APathThatDoesNotFitIsNoDisk)
{
    TempDir tree;
    mkdir(tree.path("sda").c_str(), 0755);
    std::ofstream(tree.path("sda/removable")) << "0\n";
    char path[8];  // "/dev/sda" needs 9
    EXPECT_FALSE(findFirstFixedDisk(tree.path().c_str(), path, sizeof path));
}

}  // namespace
