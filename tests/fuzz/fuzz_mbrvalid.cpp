// Fuzz target: mbrvalid over any sector changes only bytes 0 and 4 of
// entries, keeps every entry's values, writes exactly when an entry was in the
// invalidated layout and carries the signature and no file system, and leaves
// no bootable entry invalidated.
#include "file_system.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BootRecord before = sectorFrom(data, size);
    DiskRun result = runOnSector(validateBootRecord, before);
    requireOnlyBootAndTypeBytesDiffer(before, result.after);
    requireSameEntryValues(before, result.after);

    if (allEntriesNormal(before)) {
        require(result.run.status == 0, "nothing to do ends with status 0");
        require(result.writes == 0, "a table in the normal layout is not written");
        require(result.run.output == "All bootable partitions have been validated\n",
                "the validated message");
        return 0;
    }
    if (!hasBootSignature(before)) {
        require(result.writes == 0 && result.run.status == 1, "no signature, no write");
        require(result.run.output == "Boot record lacks signature 55AAh - nothing written\n",
                "the signature message");
        return 0;
    }
    if (fileSystemOf(before) != FileSystemKind::none) {
        require(result.writes == 0 && result.run.status == 1, "a file system's sector, no write");
        require(result.run.output == "Boot record is not a partition table - nothing written\n",
                "the file system message");
        return 0;
    }
    require(result.run.status == 0, "validating ends with status 0");
    require(result.writes == 1, "a table with an invalidated entry is written");
    require(result.run.output == "All bootable partitions have been re-validated\n",
            "the re-validated message");
    for (const PartitionEntry& entry : result.after.bootInfo.partEntry)
        require(!(entryLayout(entry) == EntryLayout::invalidated &&
                  decodeEntry(entry).boot == bootable),
                "a bootable entry is still invalidated");
    return 0;
}
