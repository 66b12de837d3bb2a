// mbrvalid: moves every bootable partition entry of the first fixed disk's boot
// record that is in the invalidated layout back into the normal layout.
#include "mbrvalid.h"

ChangeDecision validateEntries(BootRecord& bootRecord)
{
    ChangeDecision decision = {Decision::nothingToDo, -1, 0};
    PartitionEntry* part = bootRecord.bootInfo.partEntry;
    for (int i = 0; i < 4; ++i, ++part) {
        if (entryLayout(*part) == EntryLayout::invalidated)
            decision.decision = Decision::change;
        EntryValues values = decodeEntry(*part);
        if (values.boot == bootable)
            encodeEntry(*part, values, EntryLayout::normal);
    }
    return decision;
}

// The validator never refuses.
const Changer validator = {
    validateEntries,
    "All bootable partitions have been re-validated\n",
    "All bootable partitions have been validated\n",
    "",
};
