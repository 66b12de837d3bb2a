// A file's bytes, read as UEFI firmware reads a loader before it starts it.
#ifndef MBRTOOLS_FAT_FILE_H
#define MBRTOOLS_FAT_FILE_H

#include <stddef.h>

#include "fat_directory.h"

// The file's first count bytes (fewer when the file is smaller: *got), after
// checking that the firmware can read all of it: as many data clusters
// chained as its size needs, each within the partition.
FatError readFileStart(FatFileSystem& fs, const FatEntry& file, uint8_t* bytes, size_t count, size_t* got);

#endif
