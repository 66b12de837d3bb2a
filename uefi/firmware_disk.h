// The block devices that UEFI firmware makes of a disk, as EDK2's partition
// driver (OVMF's, and that of most PCs' firmware) makes them: the partitions
// of a GUID partition table that the boot record protects, else those of the
// boot record's table, else the whole disk.
#ifndef MBRTOOLS_FIRMWARE_DISK_H
#define MBRTOOLS_FIRMWARE_DISK_H

#include <stdint.h>

#include <vector>

#include "disk_reader.h"
#include "guid_table.h"

enum class PartitionScheme { gpt, mbr, wholeDisk };

struct FirmwareDevice {
    PartitionScheme scheme;
    int number;  // the entry's number in its table (1 to 4 in the boot record); 0 for the whole disk
    uint64_t firstLba, sectorCount;
    bool systemPartition;  // of the EFI system partition's type (EFh in byte 4, or its GUID)
    uint8_t systemId;      // byte 4 of a boot record entry, as the firmware reads it
    uint8_t byte0;         // and its byte 0, which the firmware does not read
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

struct FirmwareDisk {
    GuidSight guid = GuidSight::none;
    // When refused: the entry (1 to 4) that holds EEh in byte 0, as mbrinval
    // leaves a protective entry that was marked bootable; else 0.
    int swappedProtectiveEntry = 0;
    std::vector<FirmwareDevice> devices;
    // The table's partitions whether the firmware reads it or not, for
    // telling which disk this is.
    std::vector<GuidPartition> guidPartitions;
};

// A boot record entry protects a GUID partition table when its byte 4 is EEh
// and it starts at sector 1, whatever its size and boot indicator (EDK2
// before mid-2021 also wanted a boot indicator of 00h).
int protectiveEntryOf(const uint8_t sector0[512]);

// The boot record's table as the firmware takes it: the boot signature, some
// entry with a system id (byte 4) and a size, every such entry ending on the
// disk and none overlapping another.
bool firmwareTakesBootRecord(const uint8_t sector0[512], uint64_t sectorCount);

FirmwareDisk firmwareDisk(DiskReader& disk, const uint8_t sector0[512]);

#endif
