// Mounting a partition's FAT file system.
#include "fat_file_system.h"

bool mountFatFileSystem(PartitionReader& reader, FatVolume* volume)
{
    uint8_t sector[512];
    if (!reader.read(0, sector, sizeof sector) || !mountFatVolume(sector, volume))
        return false;
    if (volume->type == FatType::fat12)
        return true;
    uint8_t flag[4];
    const unsigned width = volume->type == FatType::fat16 ? 2 : 4;
    // The FAT's second entry starts one entry width in: byte 2 of the FAT on FAT16, byte 4 on
    // FAT32. Only the read's success counts.
    return reader.read(volume->fatOffset + width, flag, width);
}
