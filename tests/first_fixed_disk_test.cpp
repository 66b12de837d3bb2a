// Which block device stands for drive 80h, on made-up sysfs and /dev trees.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "first_fixed_disk.h"
#include "process.h"
#include "sector.h"

namespace {

// The defaults describe an acceptable fixed disk, so a test names only what differs. The
// attributes are text, since sysfs files hold text.
struct Disk {
    const char* name;
    const char* removable = "0";  // nullptr: no attribute at all
    const char* size = "2048";
    const char* hidden = nullptr;
    uint32_t signature = 0;  // bytes 440 to 443 of the device
};

// A sysfs tree under root/sys, the devices under root/dev, and, unless
// firmwareSignature is null, the disk signature the firmware gave drive 80h.
std::string choose(const std::vector<Disk>& disks, const char* firmwareSignature = nullptr)
{
    // The trees live in a temporary folder, so the result is cut down to what follows dev. A
    // success therefore begins with a slash, as in /sda, and a failure is the reason itself, which
    // lets each test compare one string.
    TempDir root;
    for (const Disk& disk : disks) {
        std::filesystem::path folder = root.path("sys/block/") + disk.name;
        std::filesystem::create_directories(folder);
        if (disk.removable)
            std::ofstream(folder / "removable") << disk.removable << "\n";
        std::ofstream(folder / "size") << disk.size << "\n";
        if (disk.hidden)
            std::ofstream(folder / "hidden") << disk.hidden << "\n";
        std::string device = root.path("dev/") + disk.name;
        // Sysfs writes a slash in a device name as an exclamation mark: the folder cciss!c0d0
        // stands for the device cciss/c0d0. Only the device path is changed, and its parent folder
        // must then be made before the image is written.
        for (char& c : device)
            c = c == '!' ? '/' : c;
        std::filesystem::create_directories(std::filesystem::path(device).parent_path());
        BootRecord sector = patternedSector();
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&sector);
        // Stored low byte first: CAFEF00Dh becomes 0Dh F0h FEh CAh at offsets 440 to 443.
        for (int i = 0; i < 4; ++i)
            bytes[440 + i] = (uint8_t)(disk.signature >> (8 * i));
        writeImage(device, sector, 512);
    }
    if (firmwareSignature) {
        std::filesystem::create_directories(root.path("sys/firmware/edd/int13_dev80"));
        std::ofstream(root.path("sys/firmware/edd/int13_dev80/mbr_signature"))
            << firmwareSignature << "\n";
    }
    DiskChoice choice = chooseFirstFixedDisk(root.path("sys").c_str(), root.path("dev").c_str());
    if (!choice.found)
        return choice.reason;
    std::string path = choice.path;
    return path.substr(root.path("dev").size());
}

TEST(FirstFixedDisk, TheOnlyCandidate)
{
    EXPECT_EQ(choose({{"sda"}}), "/sda");
    EXPECT_EQ(choose({{"cciss!c0d0"}}), "/cciss/c0d0");
}

TEST(FirstFixedDisk, PassesOverWhatIsNotAFixedDisk)
{
    EXPECT_EQ(choose({{"sda", "1"}, {"sdb"}}), "/sdb");
    // A device without the removable attribute is passed over, not taken to be fixed.
    EXPECT_EQ(choose({{"sda", nullptr}, {"sdc"}}), "/sdc");
    EXPECT_EQ(choose({{"sda", "0", "0"}, {"sdb"}}), "/sdb") << "an empty disk";
    EXPECT_EQ(choose({{"nvme0c0n1", "0", "2048", "1"}, {"nvme0n1"}}), "/nvme0n1")
        << "a hidden multipath node";
    std::vector<Disk> disks;
    // These all get the default attributes of a good disk, so only their names can rule them out.
    // The boot and rpmb areas share a prefix with mmcblk0, which must still be accepted.
    for (const char* name :
         {"loop0", "ram0", "zram0", "dm-0", "md0", "sr0", "fd0", "nbd0", "bcache0", "pmem0",
          "drbd0", "nullb0", "rbd0", "mtdblock0", "mmcblk0boot0", "mmcblk0boot1", "mmcblk0rpmb"})
        disks.push_back({name});
    EXPECT_EQ(choose(disks), "no fixed disk found: name one");
    disks.push_back({"mmcblk0"});
    EXPECT_EQ(choose(disks), "/mmcblk0");
}

TEST(FirstFixedDisk, MoreThanOneIsNamedForTheUserToChoose)
{
    // The list is sorted with numbers compared as numbers: nvme2n1 comes before nvme10n1, where
    // plain text order would put it after, and the order of the input does not matter.
    EXPECT_EQ(choose({{"sda"}, {"nvme10n1"}, {"nvme2n1"}}),
              "more than one fixed disk (nvme2n1, nvme10n1, sda): name one");
    EXPECT_EQ(choose({}), "no fixed disk found: name one");
}

TEST(FirstFixedDisk, TheFirmwareSignatureOfDriveEightyPicksOne)
{
    // The matching disk is in the middle, so picking simply the first or last candidate would
    // fail.
    std::vector<Disk> disks = {{"nvme0n1", "0", "2048", nullptr, 0x11111111},
                               {"sda", "0", "2048", nullptr, 0xCAFEF00D},
                               {"sdb", "0", "2048", nullptr, 0x22222222}};
    EXPECT_EQ(choose(disks, "0xcafef00d"), "/sda");
    EXPECT_EQ(choose(disks, "0x33333333"),
              "more than one fixed disk (nvme0n1, sda, sdb): name one")
        << "no disk matches";
    // Now sda and sdb carry the same signature, so a match no longer tells them apart and the
    // choice goes back to the user.
    disks[2].signature = 0xCAFEF00D;
    EXPECT_EQ(choose(disks, "0xcafef00d"),
              "more than one fixed disk (nvme0n1, sda, sdb): name one")
        << "two disks match";
    // The disk's signature, 1234h, differs from the firmware's 0, which shows that a single
    // candidate needs no match.
    EXPECT_EQ(choose({{"sda", "0", "2048", nullptr, 0x1234}}, "0x00000000"), "/sda")
        << "the only candidate, whatever the firmware says";
}

TEST(FirstFixedDisk, NoSysfsNoDisk)
{
    // The device folder here is the real one, so having devices in /dev is not enough without a
    // sysfs tree to list them.
    DiskChoice choice = chooseFirstFixedDisk("/nonexistent/sys", "/dev");
    EXPECT_FALSE(choice.found);
}

}  // namespace
