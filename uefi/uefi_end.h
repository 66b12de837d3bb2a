// How the UEFI view of a disk ends, and what each end means for the
// reference PC: x86-64 with OVMF's firmware and no boot entry for the disk.
#ifndef MBRTOOLS_UEFI_END_H
#define MBRTOOLS_UEFI_END_H

enum class UefiOutcome {
    starts,          // the removable-media path starts a loader
    needsBootEntry,  // it starts a loader only when a boot entry names one
    startsNothing,
    undecided,
};

enum class UefiEnd {
    removableMediaPath,  // a file system's \EFI\BOOT\BOOTX64.EFI starts
    bootEntryLoader,     // no removable-media path, but x64 programs under \EFI that boot entries name
    ia32Loader,          // only \EFI\BOOT\BOOTIA32.EFI: a PC with 32-bit UEFI starts it
    otherProcessor,      // the first \EFI\BOOT\BOOTX64.EFI is a program for another processor: starting it fails
    noLoader,            // FAT file systems, but no loader in any
    noFileSystem,        // an EFI system partition that holds no FAT file system the firmware mounts
    noSystemPartition,   // no EFI system partition and no FAT file system with a loader
    partitionsWithoutEnd,  // the firmware looks for partitions in partitions without end, and starts nothing
    boundsSpent,         // a bound was spent before the view was whole
    directoryLoops,      // a directory's cluster chain runs in a circle, which the firmware follows without end
    udfFileSystem,       // the firmware reaches a UDF file system, which is not read, before any loader
    unreadable,          // the disk could not be read
};

// The one table of what each end means: its word for scripts and its outcome.
struct UefiEndMeaning {
    UefiEnd end;
    const char* name;
    UefiOutcome outcome;
};

UefiOutcome uefiOutcomeOf(UefiEnd end);
const char* uefiEndName(UefiEnd end);
// "starts", "needs_boot_entry", "starts_nothing" or "undecided".
const char* uefiOutcomeName(UefiOutcome outcome);

#endif
