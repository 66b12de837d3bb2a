// What a PC that boots by UEFI does with a disk, as OVMF does it: the
// devices its partition driver makes of the disk, the FAT file systems its
// driver mounts on them, and the loaders in those that its boot manager
// starts: the removable-media path with no boot entry at all, the others only
// by a boot entry. The boot indicators play no part.
#ifndef MBRTOOLS_UEFI_VIEW_H
#define MBRTOOLS_UEFI_VIEW_H

#include <stdint.h>

#include <vector>

#include "efi_loaders.h"
#include "fat_volume.h"
#include "firmware_disk.h"
#include "uefi_end.h"

struct UefiFileSystem {
    FirmwareDevice device;
    bool mounted = false;  // a FAT file system the firmware mounts
    // Whether it is one could not be told: a bound was spent, or a sector
    // could not be read, before or while its first sectors were read.
    bool cut = false;
    bool readFailed = false;  // a sector of it could not be read
    FatType type = FatType::fat12;
    EfiLoaders loaders;
};

struct UefiView {
    UefiEnd end = UefiEnd::noSystemPartition;
    FirmwareDisk disk;
    // In the order the firmware tries them: every device that is an EFI
    // system partition, holds a FAT file system or a UDF volume, or could
    // not be told for a bound.
    std::vector<UefiFileSystem> fileSystems;
    int started = -1;  // the file system whose loader the end names (index into fileSystems), or -1
    uint32_t sectorsRead = 0;
    uint32_t jumps = 0;  // of those, reads that were no short way past the one before
};

// The bounds of one view: sectors read (besides sector 0), the places they
// lie in (reads that are no short way past the one before, each a seek on a
// disk with heads), directory entries and chain links. Enough for an EFI
// system partition as installers leave it, with loaders of any size; a few
// hundred sectors, so that a hostile disk costs no more time than such a one.
enum : uint32_t {
    uefiSectorBound = 512,
    uefiJumpBound = 128,
    uefiEntryBound = 65536,
    uefiChainStepBound = 262144,
};

struct UefiBounds {
    uint32_t sectors = uefiSectorBound;
    uint32_t entries = uefiEntryBound;
    uint32_t chainSteps = uefiChainStepBound;
    uint32_t jumps = uefiJumpBound;
};

// Reads the disk through fd with sector 0 as given (a writer's sector as it
// is to be written), diskBytes its size. Reads nothing past the bounds and
// writes nothing. A loader found on the removable-media path stays found
// whatever bound the file systems after it spend: the firmware starts it
// without reading them.
UefiView viewUnderUefi(int fd, const uint8_t sector0[512], uint64_t diskBytes, UefiBounds bounds = {});

#endif
