// The block devices that UEFI firmware makes of a disk, as EDK2's partition
// driver (OVMF's, and that of most PCs' firmware) makes them: on each device,
// beginning with the disk, it tries a GUID partition table that the boot
// record protects, then an ISO 9660 image's El Torito boot catalog (and a UDF
// volume), then the boot record's table (in a partition: the chain of
// extended boot records), keeps the first that finds partitions, and looks
// again in each partition it makes. A device in which it finds none is left
// to the FAT driver; a disk with none at all is one file system itself.
#ifndef MBRTOOLS_FIRMWARE_DISK_H
#define MBRTOOLS_FIRMWARE_DISK_H

#include <stdint.h>

#include <vector>

#include "disk_reader.h"
#include "guid_table.h"

enum class PartitionScheme {
    gpt,        // a GUID partition table's entry
    mbr,        // a boot record's entry
    logical,    // a logical partition of a chain of extended boot records
    elTorito,   // an El Torito boot image
    udf,        // a UDF volume, whose files this view does not read
    wholeDisk,  // the disk itself, when the firmware finds no partition on it
};

struct FirmwareDevice {
    PartitionScheme scheme;
    // GPT: its entry's number, from 1; boot record: 1 to 4; logical: 5 on, as
    // Linux numbers them; El Torito: the firmware's boot entry number (0 for
    // the catalog's default entry); 0 for the whole disk and UDF.
    int number;
    uint64_t firstLba, sectorCount;  // on the disk; a device may reach past its end
    bool systemPartition;  // of the EFI system partition's type (EFh in byte 4, or its GUID)
    uint8_t systemId;      // byte 4 of a boot record entry, as the firmware reads it
    uint8_t byte0;         // and its byte 0, which the firmware does not read
    int parent;            // the device it lies in (an index into devices), -1 for the disk
    // The firmware found partitions in it: its FAT driver does not mount it.
    bool partitioned;
    uint8_t platform;  // El Torito: the platform its catalog names for it (EFh: UEFI)
};

// Whether the firmware reads the disk's GUID partition table.
enum class GuidSight {
    none,       // sector 1 holds no GUID partition table header
    seen,
    refused,    // a header is there, but no entry of the boot record protects it
    damaged,    // protected, but neither copy is whole: the boot record's entries count instead
    tooLarge,   // its entries are more than are read to check them
    unread,     // the disk could not be read, or a bound was spent
};

// How the search for devices ended.
enum class DeviceSearch {
    whole,    // every device is known
    cut,      // a bound was spent, or a sector could not be read, before every device was known
    endless,  // the firmware would look for partitions without end, and never get to start anything
};

// Why the firmware would look without end.
enum class EndlessKind {
    none,
    repeats,     // a partition lies where the device it is in lies (such as at sector 0), and holds its table again
    chainLoops,  // the chain of extended boot records in a partition comes back to a record
};

struct FirmwareDisk {
    GuidSight guid = GuidSight::none;
    // When refused: the entry (1 to 4) that holds EEh in byte 0, as mbrinval
    // leaves a protective entry that was marked bootable; else 0.
    int swappedProtectiveEntry = 0;
    // The way the firmware took the disk: gpt, elTorito (El Torito or UDF),
    // mbr, or wholeDisk when it found no partition.
    PartitionScheme diskScheme = PartitionScheme::wholeDisk;
    // Taken by El Torito, the disk's boot record holds partitions all the
    // same, which the firmware never looks at.
    bool passedOverBootRecord = false;
    // Every device, in the order the firmware makes and mounts them: each
    // device's partitions in their table's order, each followed at once by
    // those found in it.
    std::vector<FirmwareDevice> devices;
    DeviceSearch search = DeviceSearch::whole;
    EndlessKind endless = EndlessKind::none;
    int endlessDevice = -1;  // the device whose partitions repeat or whose chain loops
    // The table's partitions whether the firmware reads it or not, for
    // telling which disk this is.
    std::vector<GuidPartition> guidPartitions;
};

// A boot record entry protects a GUID partition table when its byte 4 is EEh
// and it starts at sector 1, whatever its size and boot indicator (EDK2
// before mid-2021 also wanted a boot indicator of 00h).
int protectiveEntryOf(const uint8_t sector0[512]);

// Bounds of the search: how deep devices lie in devices, and how many.
enum { deepestDevice = 4, mostDevices = 256 };

FirmwareDisk firmwareDisk(DiskReader& disk, const uint8_t sector0[512]);

#endif
