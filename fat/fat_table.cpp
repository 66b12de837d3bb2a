// One FAT entry at a time, 12, 16 or 32 bits wide.
#include "fat_table.h"

#include "le.h"

FatLink fatLink(FatFileSystem& fs, uint64_t cluster)
{
    const FatVolume& volume = fs.volume;
    // Clusters are numbered from 2, so the last one's entry is clusterCount + 1.
    if (cluster > volume.clusterCount + 1)
        return {FatLink::end, 0};
    uint8_t bytes[4] = {};
    uint64_t value = 0, bad = 0;
    switch (volume.type) {
    case FatType::fat12:
        if (!fs.reader.read(volume.fatOffset + cluster * 3 / 2, bytes, 2))
            return {FatLink::end, 0};
        value = le16(bytes);
        // Two entries share three bytes. Cluster 5 is read from byte 7 and, being odd, takes the
        // upper 12 bits of the two bytes; cluster 4, from byte 6, takes the lower 12.
        value = (cluster & 1) ? value >> 4 : value & 0xFFF;
        bad = 0xFF7;
        break;
    case FatType::fat16:
        if (!fs.reader.read(volume.fatOffset + cluster * 2, bytes, 2))
            return {FatLink::end, 0};
        value = le16(bytes);
        bad = 0xFFF7;
        break;
    case FatType::fat32:
        if (!fs.reader.read(volume.fatOffset + cluster * 4, bytes, 4))
            return {FatLink::end, 0};
        // The top four bits of a FAT32 entry are reserved and no part of the cluster number.
        value = le32(bytes) & 0x0FFFFFFF;
        bad = 0x0FFFFFF7;
        break;
    }
    if (value == 0)
        return {FatLink::unused, 0};
    if (value == bad)
        return {FatLink::bad, 0};
    // Every value above the bad-cluster mark is an end mark.
    if (value > bad)
        return {FatLink::end, 0};
    return {FatLink::next, value};
}
