// mbrvalid: moves every bootable partition entry of the first fixed disk's boot
// record that is in the invalidated layout back into the normal layout, and
// writes the boot record back.
#include "mbrvalid.h"

#include <stdio.h>

int validateBootRecord(BootDisk& disk)
{
    BootRecord bootRecord;
    int rc = BOOTIO(disk, readSector, &bootRecord);
    if (rc != 0) {
        printf("Error reading boot record - rc = %d\n", rc);
        return 1;
    }

    // Any entry in the invalidated layout, bootable or not, means the sector is
    // written back.
    int tableType = 0;
    PartitionEntry* part = bootRecord.bootInfo.partEntry;
    for (int i = 0; i < 4; ++i, ++part) {
        if (entryLayout(*part) == EntryLayout::invalidated)
            tableType = 1;
        EntryValues values = decodeEntry(*part);
        if (values.boot == bootable)
            encodeEntry(*part, values, EntryLayout::normal);
    }

    if (!tableType) {
        printf("All bootable partitions have been validated\n");
        return 0;
    }
    if (!hasBootSignature(bootRecord)) {
        printf("Boot record lacks signature 55AAh - nothing written\n");
        return 1;
    }
    rc = BOOTIO(disk, writeSector, &bootRecord);
    if (rc != 0) {
        printf("Error updating boot record - rc = %d\n", rc);
        return 1;
    }
    printf("All bootable partitions have been re-validated\n");
    return 0;
}
