// The logical partitions' boot flags, found by walking the extended
// partition's chain: on tables that sfdisk makes, and on chains that loop,
// leave the extended partition, break off or never end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "logical_partitions.h"
#include "process.h"
#include "sector.h"

namespace {

enum { extendedStart = 2048, extendedSize = 60000 };

// An extended boot record: the logical partition (relative to the record)
// and the link to the next record (relative to the extended partition).
std::string extendedRecord(uint8_t bootIndicator, uint32_t linkStart, uint8_t linkType = 0x05)
{
    BootRecord record{};
    setEntry(record, 0, {bootIndicator, 0, 0, 0, 0x83, 0, 0, 0, 63, 100});
    if (linkStart != 0)
        setEntry(record, 1, {0x00, 0, 0, 0, linkType, 0, 0, 0, linkStart, 200});
    record.signature[0] = 0x55;
    record.signature[1] = 0xAA;
    return bytesOf(record);
}

class Disk {
public:
    explicit Disk(const BootRecord& sector) : image_((extendedStart + extendedSize + 64) * 512ull, '\0')
    {
        memcpy(&image_[0], &sector, 512);
    }
    void put(uint64_t lba, const std::string& bytes) { image_.replace(lba * 512, bytes.size(), bytes); }
    LogicalBootFlags flags(const TempDir& dir) const
    {
        const std::string path = dir.path("disk.img");
        writeFile(path, image_);
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        BootRecord sector;
        memcpy(&sector, image_.data(), 512);
        LogicalBootFlags found = findLogicalBootFlags(fd, sector);
        close(fd);
        return found;
    }

private:
    std::string image_;
};

std::vector<int> numbersOf(const LogicalBootFlags& found)
{
    return std::vector<int>(found.numbers, found.numbers + found.listed);
}

const BootRecord withExtended = sectorWith({{0x80, 0, 0, 0, 0x06, 0, 0, 0, 63, 1900},
                                            {0x00, 0, 0, 0, 0x05, 0, 0, 0, extendedStart, extendedSize}});

// As fdisk numbers them: 5, 6, 7 in the order of the chain.
TEST(LogicalBootFlags, OfATableThatSfdiskMade)
{
    TempDir dir;
    const std::string path = dir.path("disk.img");
    writeFile(path, std::string(16 << 20, '\0'));
    writeFile(dir.path("table"), "start=2048, size=20000, type=5\nstart=4096, size=2000, type=83, bootable\n"
                                 "start=8192, size=2000, type=83\nstart=12288, size=2000, type=83, bootable\n");
    ASSERT_EQ(system(("/sbin/sfdisk -q " + path + " < " + dir.path("table")).c_str()), 0);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    BootRecord sector;
    ASSERT_EQ(pread(fd, &sector, 512, 0), 512);
    const LogicalBootFlags found = findLogicalBootFlags(fd, sector);
    close(fd);
    EXPECT_EQ(numbersOf(found), (std::vector<int>{5, 7}));
    EXPECT_EQ(found.count, 2);
}

TEST(LogicalBootFlags, TheChainsEnds)
{
    TempDir dir;
    {
        Disk disk(withExtended);
        disk.put(extendedStart, extendedRecord(0x80, 1000));
        disk.put(extendedStart + 1000, extendedRecord(0x00, 1000));  // a link to itself
        EXPECT_EQ(numbersOf(disk.flags(dir)), std::vector<int>{5}) << "a loop";
    }
    {
        Disk disk(withExtended);
        disk.put(extendedStart, extendedRecord(0x00, 2000));
        disk.put(extendedStart + 2000, extendedRecord(0x80, 1000));  // back to an earlier record
        EXPECT_EQ(numbersOf(disk.flags(dir)), std::vector<int>{6}) << "a link back";
    }
    {
        Disk disk(withExtended);
        disk.put(extendedStart, extendedRecord(0x80, extendedSize + 10));  // out of the extended partition
        EXPECT_EQ(numbersOf(disk.flags(dir)), std::vector<int>{5});
    }
    {
        Disk disk(withExtended);
        std::string unsigned_ = extendedRecord(0x80, 0);
        unsigned_[510] = 0;
        disk.put(extendedStart, extendedRecord(0x00, 1000));
        disk.put(extendedStart + 1000, unsigned_);
        EXPECT_EQ(disk.flags(dir).count, 0) << "a record without the boot signature";
    }
    {
        // A chain as long as the extended partition allows, every logical flagged.
        Disk disk(withExtended);
        for (uint32_t k = 0; k < 400; ++k)
            disk.put(extendedStart + 100 * k, extendedRecord(0x80, 100 * (k + 1)));
        const LogicalBootFlags found = disk.flags(dir);
        EXPECT_EQ(found.count, 256) << "the walk is bounded";
        EXPECT_EQ(numbersOf(found), (std::vector<int>{5, 6, 7, 8}));
    }
}

TEST(LogicalBootFlags, AnInvalidatedExtendedEntryIsWalkedToo)
{
    TempDir dir;
    const BootRecord swapped = sectorWith({{0x05, 0, 0, 0, 0x80, 0, 0, 0, extendedStart, extendedSize}});
    Disk disk(swapped);
    disk.put(extendedStart, extendedRecord(0x80, 0));
    EXPECT_EQ(numbersOf(disk.flags(dir)), std::vector<int>{5});

    const BootRecord none = sectorWith({{0x80, 0, 0, 0, 0x06, 0, 0, 0, 63, 1900}});
    Disk plain(none);
    plain.put(extendedStart, extendedRecord(0x80, 0));
    EXPECT_EQ(plain.flags(dir).count, 0) << "no extended partition, no chain";
}

}  // namespace
