// The programs' messages, as the tests expect them.
#ifndef MBRTOOLS_TESTS_MESSAGES_H
#define MBRTOOLS_TESTS_MESSAGES_H

inline const char* const readError = "Error reading boot record - rc = -1\n";
inline const char* const updateError = "Error updating boot record - rc = -1\n";
inline const char* const invalidatedMessage = "All bootable partitions have been invalidated\n";
inline const char* const noneBootableMessage = "No bootable partitions are defined\n";
inline const char* const revalidatedMessage = "All bootable partitions have been re-validated\n";
inline const char* const validatedMessage = "All bootable partitions have been validated\n";
inline const char* const noSignature = "Boot record lacks signature 55AAh - nothing written\n";
inline const char* const notPartitionTableMessage =
    "Boot record is not a partition table - nothing written\n";
// mbrtrace's line under UEFI, and a dry run's, for a disk with no EFI
// system partition and no FAT file system.
inline const char* const noSystemPartitionUnderUefi =
    "under UEFI: no EFI system partition: a PC that boots by UEFI does not start this disk\n";
inline const char* const noSystemPartitionAfterChange =
    "Under UEFI after the change: no EFI system partition: a PC that boots by UEFI does not start this disk\n";
// After a write to a loop device set up without partition scanning, whose
// BLKRRPART the kernel refuses with EINVAL; after "WRITER: DEVICE: ".
inline const char* const noPartitionScanning =
    "the kernel could not re-read the partition table: Invalid argument (it does not scan this device for "
    "partitions, as a loop device set up without partition scanning; partx -u tells it the new table)\n";

#endif
