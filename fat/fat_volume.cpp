// A FAT boot sector's parameters, judged and laid out as the firmware does.
#include "fat_volume.h"

#include "fat_layout.h"
#include "le.h"

namespace {

// Below these cluster counts a file system is FAT12, then FAT16.
constexpr uint64_t fat12Clusters = 0xFF5, fat16Clusters = 0xFFF5;

// The power of two that value is, or -1.
int powerOfTwo(uint32_t value)
{
    // Subtracting 1 from a power of two clears its only bit and sets those below, so the AND is 0.
    // Zero passes that test too and is refused by itself, since no shift below would bring it to
    // 1.
    if (value == 0 || (value & (value - 1)) != 0)
        return -1;
    int shift = 0;
    while ((value >> shift) != 1)
        ++shift;
    return shift;
}

bool mediaAccepted(uint8_t media) { return media >= 0xF8 || media == 0xF0 || media == 0x00 || media == 0x01; }

}  // namespace

bool mountFatVolume(const uint8_t bootSector[512], FatVolume* volume)
{
    FatBootSector bpb;
    static_assert(sizeof bpb <= 512, "the parameter block fits the sector");
    for (unsigned k = 0; k < sizeof bpb; ++k)
        reinterpret_cast<uint8_t*>(&bpb)[k] = bootSector[k];

    uint64_t sectors = le16(bpb.totalSectors16);
    if (sectors == 0)
        sectors = le32(bpb.totalSectors32);
    uint64_t sectorsPerFat = le16(bpb.sectorsPerFat16);
    const bool fat32 = sectorsPerFat == 0;
    if (fat32)
        sectorsPerFat = le32(bpb.sectorsPerFat32);
    const uint32_t reserved = le16(bpb.reservedSectors);
    if (reserved == 0 || bpb.numberOfFats == 0 || sectors == 0)
        return false;
    const int sectorShift = powerOfTwo(le16(bpb.bytesPerSector));
    const int clusterShift = powerOfTwo(bpb.sectorsPerCluster);
    // The -1 for a value that is no power of two falls below both lower limits, so the range tests
    // refuse it as well. Shifts 9 to 12 are 512 to 4096 bytes, and 0 to 7 are 1 to 128 sectors.
    if (sectorShift < 9 || sectorShift > 12 || clusterShift < 0 || clusterShift > 7 ||
        !mediaAccepted(bpb.media))
        return false;
    // The layout is built here and copied out at the end, so a refused sector leaves the caller's
    // volume untouched.
    FatVolume made = {};
    if (!fat32) {
        made.rootEntries = le16(bpb.rootEntries);
        if (made.rootEntries == 0)
            return false;
    } else {
        if (sectorsPerFat == 0 || le16(bpb.fsVersion) != 0 || (le16(bpb.extendedFlags) & 0x80) != 0)
            return false;
        made.rootCluster = le32(bpb.rootCluster);
    }
    made.bytesPerSector = 1u << sectorShift;
    // Rounded up to whole sectors: 224 entries of 32 bytes take 14 sectors of 512. On FAT32
    // rootEntries is still 0, which gives 0 sectors.
    const uint64_t rootSectors = ((uint64_t)made.rootEntries * 32 + made.bytesPerSector - 1) >> sectorShift;
    // With 1 reserved sector and 2 FATs of 9 the root starts at sector 19. Adding its 14 sectors
    // puts cluster 2 at sector 33, and 2880 sectors in all, one per cluster, leave 2847 clusters:
    // FAT12.
    const uint64_t rootLba = bpb.numberOfFats * sectorsPerFat + reserved;
    const uint64_t firstClusterLba = rootLba + rootSectors;
    made.fatOffset = (uint64_t)reserved << sectorShift;
    made.rootOffset = rootLba << sectorShift;
    made.firstClusterOffset = firstClusterLba << sectorShift;
    made.clusterBytes = 1u << (sectorShift + clusterShift);
    // Unsigned as the firmware counts: a file system too small for its own
    // FATs wraps to a huge count, which only FAT32 accepts.
    made.clusterCount = (sectors - firstClusterLba) >> clusterShift;
    if (!fat32) {
        // The 16-bit FAT size has already settled that this is not FAT32, so too many clusters
        // refuse the volume instead of changing its type.
        if (made.clusterCount >= fat16Clusters)
            return false;
        made.type = made.clusterCount < fat12Clusters ? FatType::fat12 : FatType::fat16;
    } else {
        if (made.clusterCount < fat16Clusters)
            return false;
        made.type = FatType::fat32;
    }
    *volume = made;
    return true;
}

const char* fatTypeName(FatType type)
{
    switch (type) {
    case FatType::fat12:
        return "FAT12";
    case FatType::fat16:
        return "FAT16";
    case FatType::fat32:
        return "FAT32";
    }
    return "FAT";
}
