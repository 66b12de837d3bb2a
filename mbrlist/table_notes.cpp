// The notes under the table: the table stays the DOS program's, byte for
// byte, and what it cannot show is said beside it.
#include "table_notes.h"

#include <stdio.h>

#include "file_system.h"
#include "quoted_name.h"
#include "sector_kind.h"
#include "standard_streams.h"

void printTableNotes(const char* program, const BootRecord& bootRecord, const BootDisk& disk)
{
    const QuotedName name(disk.path);
    // A sector that is no partition table has no entries to speak of.
    if (!hasBootSignature(bootRecord)) {
        printError("%s: %s: %s\n", program, name.text, missingSignatureText);
        return;
    }
    const FileSystemKind fileSystem = fileSystemOf(bootRecord);
    if (fileSystem != FileSystemKind::none) {
        printError("%s: %s: %s, not a partition table\n", program, name.text,
                   fileSystemSectorText(fileSystem));
        return;
    }
    // The table shows a protective entry as one row of system id ??????.
    for (int i = 0; i < 4; ++i) {
        const PartitionEntry& part = bootRecord.bootInfo.partEntry[i];
        if (decodeEntry(part).type != guidProtectiveId)
            continue;
        char note[256];
        snprintf(note, sizeof note,
                 entryLayout(part) == EntryLayout::normal ? guidTableFormat : hiddenGuidTableFormat,
                 i + 1);
        printError("%s: %s: %s\n", program, name.text, note);
    }
}
