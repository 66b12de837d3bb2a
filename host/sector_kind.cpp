// The words for what sector 0 is, known once for every Linux program.
#include "sector_kind.h"

const char missingSignatureText[] =
    "no boot signature 55AAh in bytes 510 and 511: not a partition table";

const char* fileSystemSectorText(FileSystemKind kind)
{
    switch (kind) {
    case FileSystemKind::fat:
        return "a FAT file system boot sector";
    case FileSystemKind::ntfs:
        return "an NTFS boot sector";
    case FileSystemKind::exfat:
        return "an exFAT boot sector";
    case FileSystemKind::none:
        break;
    }
    return "a file system boot sector";
}

const char* fileSystemJsonValue(FileSystemKind kind)
{
    switch (kind) {
    case FileSystemKind::fat:
        return "\"fat\"";
    case FileSystemKind::ntfs:
        return "\"ntfs\"";
    case FileSystemKind::exfat:
        return "\"exfat\"";
    case FileSystemKind::none:
        break;
    }
    return "null";
}

// Linux and the partitioning tools find a GUID partition table only behind a
// protective entry of system id EEh in byte 4; the swap moves it to byte 0.
const char hiddenGuidTableFormat[] =
    "partition %d is the protective entry of a GUID partition table; until mbrvalid runs, Linux "
    "and partitioning tools see no GUID partition table on this disk";

const char guidTableFormat[] =
    "partition %d is the protective entry of a GUID partition table, which holds the disk's "
    "partitions: sfdisk -l lists them";
