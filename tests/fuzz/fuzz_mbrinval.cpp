// Fuzz target: mbrinval over any sector changes only bytes 0 and 4 of
// entries, leaves no bootable entry bootable in the normal layout, writes
// nothing when it refuses or the signature is missing, and mbrvalid undoes
// what it did.
#include <string.h>

#include <string>

#include "file_system.h"
#include "fuzz_support.h"

// Takes one sector through invalidateBootRecord and sorts the run by the text it printed: a
// refusal, nothing to do, no signature, a file system's sector, or success. The byte comparison
// comes before the sorting, so it holds for each of these ends. Each early branch checks the
// number of writes and the status and returns, and what falls through must be the success message.
// The success path checks the written sector, then may hand it to validateBootRecord to see
// whether the original comes back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BootRecord before = sectorFrom(data, size);
    DiskRun result = runOnSector(invalidateBootRecord, before);
    requireOnlyBootAndTypeBytesDiffer(before, result.after);

    const std::string& output = result.run.output;
    if (output.rfind("Partition ", 0) == 0) {
        // Only the length is compared, so the sample text serves for each entry number and id: one
        // digit for the entry and two hex digits for the id keep the length fixed.
        require(output.size() == strlen("Partition 1 cannot be invalidated - system id 00h\n"),
                "the refusal names one entry and one id");
        require(result.writes == 0 && result.run.status == 1, "a refusal writes nothing");
        return 0;
    }
    if (output == "No bootable partitions are defined\n") {
        require(result.writes == 0 && result.run.status == 0, "nothing to do writes nothing");
        for (const PartitionEntry& entry : before.bootInfo.partEntry)
            require(decodeEntry(entry).boot != bootable, "a bootable entry was missed");
        return 0;
    }
    if (output == "Boot record lacks signature 55AAh - nothing written\n") {
        require(result.writes == 0 && result.run.status == 1, "no signature writes nothing");
        require(!hasBootSignature(before), "the signature was there");
        return 0;
    }
    if (output == "Boot record is not a partition table - nothing written\n") {
        require(result.writes == 0 && result.run.status == 1, "a file system's sector, no write");
        require(fileSystemOf(before) != FileSystemKind::none, "it was a file system's");
        return 0;
    }
    require(output == "All bootable partitions have been invalidated\n", "a known message");
    require(fileSystemOf(before) == FileSystemKind::none, "a file system's sector is written");
    require(hasBootSignature(before), "only a sector with the signature is written");
    require(result.writes == 1 && result.run.status == 0, "the sector was written");
    requireSameEntryValues(before, result.after);
    for (const PartitionEntry& entry : result.after.bootInfo.partEntry)
        require(!(entryLayout(entry) == EntryLayout::normal && entry.bootIndicator == bootable),
                "a bootable entry still boots");

    // An entry that began in the invalidated layout would come back from validating in the normal
    // one, so the sector would rightly differ from the original. The round trip is therefore asked
    // only of tables that began wholly normal.
    if (allEntriesNormal(before)) {
        DiskRun restored = runOnSector(validateBootRecord, result.after);
        require(memcmp(&restored.after, &before, sizeof before) == 0,
                "validating gives back the sector");
    }
    return 0;
}
