// The UEFI view in words, one line, for mbrtrace and the writers.
#ifndef MBRTOOLS_UEFI_WORDS_H
#define MBRTOOLS_UEFI_WORDS_H

#include <stddef.h>

#include "uefi_view.h"

// What a PC that boots by UEFI does with the disk, such as "starts partition
// 2's \EFI\BOOT\BOOTX64.EFI whatever the boot indicators" or "no EFI system
// partition: a PC that boots by UEFI does not start this disk".
void describeUefiView(const UefiView& view, char* text, size_t size);

// Where a device is: "partition 2", "GUID partition 1", "logical partition
// 5", "El Torito boot entry 1", "the UDF volume", or "the FAT file system
// that fills the disk"; one that lies in a device other than the disk (and
// other than an extended partition) adds where: "partition 1 in El Torito
// boot entry 0".
void nameUefiDevice(const FirmwareDisk& disk, const FirmwareDevice& device, char* text, size_t size);

// The loader the view's end names, with its place: "partition 2's
// \EFI\BOOT\BOOTX64.EFI"; empty when the end names none.
void nameUefiLoader(const UefiView& view, char* text, size_t size);

// The loader the end names: the removable-media path, the first boot-entry
// loader, or none.
const LoaderFile* endLoader(const UefiView& view);

#endif
