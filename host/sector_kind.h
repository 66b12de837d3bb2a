// What sector 0 is when it is not a plain partition table, in the words the
// Linux programs use for it: the writers' reasons, the lister's notes, and
// the names in the JSON objects.
#ifndef MBRTOOLS_SECTOR_KIND_H
#define MBRTOOLS_SECTOR_KIND_H

#include "file_system.h"

// "no boot signature 55AAh in bytes 510 and 511: not a partition table"
extern const char missingSignatureText[];

// "a FAT file system boot sector", "an NTFS boot sector", ...
const char* fileSystemSectorText(FileSystemKind kind);

// The file system as a JSON value: "fat", "ntfs", "exfat" (quoted), or null.
const char* fileSystemJsonValue(FileSystemKind kind);

// Takes the entry's number: said of a protective entry in the invalidated
// layout, by the writer that made it so and by the lister.
extern const char hiddenGuidTableFormat[];

// Takes the entry's number: said of a protective entry in the normal layout.
extern const char guidTableFormat[];

#endif
