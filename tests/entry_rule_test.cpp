// The record layout and the rule that reads and writes an entry in either layout.
#include <gtest/gtest.h>

#include "bootio.h"
#include "sector.h"

namespace {

// Byte 0 alone picks the expected layout: 00h or 80h there means normal, with boot in byte 0 and
// type in byte 4, and any other value means the two have changed places. So 01h, 7Fh and 81h, the
// neighbours of the boot values, appear as byte 0 below.
struct DecodeCase {
    uint8_t byte0, byte4;
    EntryLayout layout;
    uint8_t boot, type;
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, ReadsBootAndTypeFromWhereTheLayoutPutsThem)
{
    const DecodeCase& c = GetParam();
    PartitionEntry entry{};
    entry.bootIndicator = c.byte0;
    entry.systemId = c.byte4;
    EXPECT_EQ(entryLayout(entry), c.layout);
    EntryValues values = decodeEntry(entry);
    EXPECT_EQ(values.boot, c.boot);
    EXPECT_EQ(values.type, c.type);
}

INSTANTIATE_TEST_SUITE_P(
    BothLayouts, DecodeTest,
    testing::Values(DecodeCase{0x00, 0x00, EntryLayout::normal, 0x00, 0x00},
                    DecodeCase{0x80, 0x06, EntryLayout::normal, 0x80, 0x06},
                    DecodeCase{0x00, 0x80, EntryLayout::normal, 0x00, 0x80},
                    DecodeCase{0x80, 0x80, EntryLayout::normal, 0x80, 0x80},
                    DecodeCase{0x01, 0x80, EntryLayout::invalidated, 0x80, 0x01},
                    DecodeCase{0x7F, 0x00, EntryLayout::invalidated, 0x00, 0x7F},
                    DecodeCase{0x81, 0x80, EntryLayout::invalidated, 0x80, 0x81},
                    DecodeCase{0xFF, 0x06, EntryLayout::invalidated, 0x06, 0xFF},
                    DecodeCase{0x06, 0x80, EntryLayout::invalidated, 0x80, 0x06}),
    [](const testing::TestParamInfo<DecodeCase>& param) {
        // The name takes 17 characters and its NUL, so 32 bytes are enough. It is built from the
        // two bytes alone, and gtest needs unique names, so each pair may stand in the list only
        // once.
        char name[32];
        snprintf(name, sizeof name, "byte0_%02X_byte4_%02X", param.param.byte0, param.param.byte4);
        return std::string(name);
    });

TEST(EncodeEntry, StoresOnlyBytesZeroAndFour)
{
    BootRecord sector = sectorWith({{0x80, 1, 2, 3, 0x06, 5, 6, 7, 0x01020304, 0xA0B0C0D0}});
    BootRecord before = sector;
    // A reference into sector, so that the stores show up when the whole sector is compared with
    // its earlier copy.
    PartitionEntry& entry = sector.bootInfo.partEntry[0];

    // The values are decoded before the call begins to store, so the swap does not read a byte it
    // has already overwritten. Entry 0 starts at 446, hence 446 and 450 as the changed offsets.
    encodeEntry(entry, decodeEntry(entry), EntryLayout::invalidated);
    EXPECT_EQ(entry.bootIndicator, 0x06);
    EXPECT_EQ(entry.systemId, 0x80);
    EXPECT_EQ(differingOffsets(before, sector), (std::vector<int>{446, 450}));

    // Decoding now starts from 06h in byte 0 and 80h in byte 4, and must still give boot 80h and
    // type 06h for the sector to return to its first state.
    encodeEntry(entry, decodeEntry(entry), EntryLayout::normal);
    EXPECT_TRUE(differingOffsets(before, sector).empty());
}

TEST(EncodeEntry, IntoTheLayoutItIsInStoresTheSameBytes)
{
    for (uint8_t byte0 : {0x80, 0x06}) {
        PartitionEntry entry{};
        entry.bootIndicator = byte0;
        entry.systemId = byte0 == 0x80 ? 0x06 : 0x80;
        PartitionEntry before = entry;
        encodeEntry(entry, decodeEntry(entry), entryLayout(entry));
        EXPECT_EQ(entry.bootIndicator, before.bootIndicator);
        EXPECT_EQ(entry.systemId, before.systemId);
    }
}

// System ids 00h and 80h cannot survive the swap: the bytes then read as a
// normal-layout entry.
TEST(EncodeEntry, SystemIdsThatLookLikeBootIndicatorsDecodeAsNormal)
{
    PartitionEntry entry{};
    // Swapped, the type 00h lands in byte 0 and the boot value 80h in byte 4, which is just what a
    // normal entry of type 80h looks like.
    encodeEntry(entry, EntryValues{0x80, 0x00}, EntryLayout::invalidated);
    EXPECT_EQ(entryLayout(entry), EntryLayout::normal);
    EXPECT_EQ(decodeEntry(entry).boot, 0x00);
    EXPECT_EQ(decodeEntry(entry).type, 0x80);

    // With 80h in both places the swap changes no byte, so the values come back right although the
    // layout reads as normal.
    encodeEntry(entry, EntryValues{0x80, 0x80}, EntryLayout::invalidated);
    EXPECT_EQ(entryLayout(entry), EntryLayout::normal);
    EXPECT_EQ(decodeEntry(entry).boot, 0x80);
    EXPECT_EQ(decodeEntry(entry).type, 0x80);
}

TEST(SectorFields, ThirtyTwoBitValuesAreLittleEndian)
{
    BootRecord sector = sectorWith({{0, 0, 0, 0, 0, 0, 0, 0, 0x12345678, 0xFEDCBA98}});
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&sector);
    EXPECT_EQ(bytes[446 + 8], 0x78);
    EXPECT_EQ(bytes[446 + 11], 0x12);
    EXPECT_EQ(relSectors(sector.bootInfo.partEntry[0]), 0x12345678u);
    // The top bit of this value is set, so a reader that sign-extended a byte while joining the
    // four would fail here.
    EXPECT_EQ(numSectors(sector.bootInfo.partEntry[0]), 0xFEDCBA98u);
}

TEST(SectorFields, EntriesLieAtTheirOffsets)
{
    BootRecord sector = patternedSector();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&sector);
    // Entries are 16 bytes apart: for k = 3 the three fields are expected at 494, 498 and 501.
    // Padding inside the structure would move them.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(sector.bootInfo.partEntry[k].bootIndicator, bytes[446 + 16 * k]);
        EXPECT_EQ(sector.bootInfo.partEntry[k].systemId, bytes[450 + 16 * k]);
        EXPECT_EQ(sector.bootInfo.partEntry[k].endCyl, bytes[453 + 16 * k]);
    }
    EXPECT_EQ(sector.bootInfo.numlockMask, bytes[445]);
    EXPECT_EQ(sector.bootInfo.partDesc[1].partition, bytes[394 + 17]);
}

}  // namespace
