// The loaders in a FAT file system that a UEFI PC may start: the
// removable-media path \EFI\BOOT\BOOTX64.EFI (BOOTIA32.EFI on a PC with
// 32-bit UEFI), which the firmware starts with no boot entry, and the other
// .efi files under \EFI, which boot entries name.
#ifndef MBRTOOLS_EFI_LOADERS_H
#define MBRTOOLS_EFI_LOADERS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "fat_file_system.h"

enum class LoaderState {
    absent,          // no such file, or a directory, or one the firmware cannot read through: it looks further
    notApplication,  // a file the boot manager passes over, as not a UEFI application
    application,     // a UEFI application, for the processor `machine` names
    undecided,       // a bound was spent, its headers lie far in, or a directory's chain loops
};

// Why a loader's state could not be told.
enum class LoaderDoubt {
    none,
    bounds,      // a bound was spent
    loops,       // a directory's cluster chain on the way runs in a circle
    headerFar,   // its PE headers lie past the bytes read of it
};

struct LoaderFile {
    std::string path;  // from the file system's root, "\EFI\BOOT\BOOTX64.EFI", for messages
    LoaderState state = LoaderState::absent;
    uint16_t machine = 0;
    LoaderDoubt doubt = LoaderDoubt::none;  // when undecided
};

struct EfiLoaders {
    LoaderFile removableX64;   // \EFI\BOOT\BOOTX64.EFI
    LoaderFile removableIa32;  // \EFI\BOOT\BOOTIA32.EFI
    // The other .efi files under \EFI, up to three folders deep, those that
    // are UEFI applications or could not be told; at most maxListed.
    std::vector<LoaderFile> others;
    bool othersCut = false;      // more were found than are listed
    bool othersUndecided = false;  // a bound was spent before the folders were all read
};

enum { maxListedLoaders = 16, deepestLoaderFolder = 3 };

EfiLoaders findEfiLoaders(FatFileSystem& fs);

#endif
