// Whether this machine was started by UEFI from the disk in hand, from what
// the kernel shows of the firmware under sysfs.
#ifndef MBRTOOLS_MACHINE_START_H
#define MBRTOOLS_MACHINE_START_H

#include <stdint.h>

#include "firmware_disk.h"

struct MachineStart {
    bool byUefi = false;        // sysRoot/firmware/efi exists
    bool fromThisDisk = false;  // and the partition it started from is on this disk
    char partition[40] = "";    // that partition: "GUID partition 1", "partition 2"
};

// The rule: the machine was started by UEFI when sysRoot/firmware/efi exists;
// from this disk when the EFI variable LoaderDevicePartUUID (which systemd-boot
// and GRUB's bli module set to the partition they were started from) names
// one of the disk's GUID partitions, or else when the boot entry that
// BootCurrent names holds a hard-disk node for one of them (by its unique
// GUID) or for this disk's boot record (by its disk signature, when not
// zero, and an entry's number). The variables are read from efivarfs
// (sysRoot/firmware/efi/efivars), which any user may read.
MachineStart machineStart(const char* sysRoot, const FirmwareDisk& disk, const uint8_t sector0[512]);

#endif
