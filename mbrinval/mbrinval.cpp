// mbrinval: moves every bootable partition entry of the first fixed disk's boot
// record into the invalidated layout, so that nothing boots from the disk, and
// writes the boot record back.
#include "mbrinval.h"

#include <stdio.h>

// A bootable entry of system id 00h or 80h cannot be told from a normal entry
// once its two bytes trade places: 00h would lose its boot flag for good, 80h
// would still boot. Returns the index of the first such entry, or -1.
static int firstEntryThatCannotBeInvalidated(const BootData& bootInfo)
{
    for (int i = 0; i < 4; ++i) {
        EntryValues values = decodeEntry(bootInfo.partEntry[i]);
        if (values.boot == bootable && (values.type == 0x00 || values.type == 0x80))
            return i;
    }
    return -1;
}

int invalidateBootRecord(BootDisk& disk)
{
    BootRecord bootRecord;
    int rc = BOOTIO(disk, readSector, &bootRecord);
    if (rc != 0) {
        printf("Error reading boot record - rc = %d\n", rc);
        return 1;
    }

    int refused = firstEntryThatCannotBeInvalidated(bootRecord.bootInfo);
    if (refused >= 0) {
        printf("Partition %d cannot be invalidated - system id %02Xh\n", refused + 1,
               (unsigned)decodeEntry(bootRecord.bootInfo.partEntry[refused]).type);
        return 1;
    }

    int bootableFound = 0;
    PartitionEntry* part = bootRecord.bootInfo.partEntry;
    for (int i = 0; i < 4; ++i, ++part) {
        EntryValues values = decodeEntry(*part);
        if (values.boot == bootable) {
            bootableFound = 1;
            encodeEntry(*part, values, EntryLayout::invalidated);
        }
    }

    if (!bootableFound) {
        printf("No bootable partitions are defined\n");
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
    printf("All bootable partitions have been invalidated\n");
    return 0;
}
