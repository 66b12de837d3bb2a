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
    FatType type = FatType::fat12;
    EfiLoaders loaders;
};

struct UefiView {
    UefiEnd end = UefiEnd::noSystemPartition;
    FirmwareDisk disk;
    // Every device that is an EFI system partition or holds a FAT file
    // system, in the order the firmware tries them.
    std::vector<UefiFileSystem> fileSystems;
    int started = -1;  // the file system whose loader the end names (index into fileSystems), or -1
    uint32_t sectorsRead = 0;
};

// The bounds of one view: sectors read (besides sector 0), directory entries
// and chain links, enough for thousands of files and loaders of any size.
enum : uint32_t { uefiSectorBound = 8192, uefiEntryBound = 65536, uefiChainStepBound = 262144 };

struct UefiBounds {
    uint32_t sectors = uefiSectorBound;
    uint32_t entries = uefiEntryBound;
    uint32_t chainSteps = uefiChainStepBound;
};

// Reads the disk through fd with sector 0 as given (a writer's sector as it
// is to be written), diskBytes its size. Reads nothing past the bounds and
// writes nothing.
UefiView viewUnderUefi(int fd, const uint8_t sector0[512], uint64_t diskBytes, UefiBounds bounds = {});

#endif
