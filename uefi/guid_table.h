// A disk's GUID partition table as UEFI firmware reads it (EDK2's partition
// driver, as OVMF and most PCs' firmware have it): which of its partitions
// become devices.
#ifndef MBRTOOLS_GUID_TABLE_H
#define MBRTOOLS_GUID_TABLE_H

#include <stdint.h>

#include <vector>

#include "partition_reader.h"

struct GuidPartition {
    int number;  // its entry's place in the table, from 1
    uint64_t firstLba, lastLba;
    uint8_t uniqueGuid[16];
    bool systemPartition;  // of type C12A7328-F81F-11D2-BA4B-00A0C93EC93B
};

enum class GuidTableState {
    absent,  // neither copy's header and entries are whole
    valid,
    tooLarge,  // entries past what is read to check them
    unread,    // the disk could not be read, or its reader's bound was spent
};

struct GuidTable {
    GuidTableState state = GuidTableState::absent;
    bool fromBackup = false;  // the primary copy is damaged: the firmware rewrites it from the backup
    // The partitions the firmware makes devices of: used entries within the
    // usable sectors that overlap no other and are not marked for no device.
    std::vector<GuidPartition> partitions;
};

// Reads the header at the device's sector 1, else its copy in the device's
// last sector, as the firmware checks them: signature, header checksum over
// its stated size (1 to 512 bytes), its own sector, entries of at least 128
// bytes, and the entries' checksum. The device is the disk, or a partition
// in which the firmware looks for a table again. Whether the boot record
// protects the table is the caller's question.
GuidTable readGuidTable(PartitionReader& device);

#endif
