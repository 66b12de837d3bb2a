// mbrinval: moves every bootable partition entry of the first fixed disk's boot
// record into the invalidated layout, so that nothing boots from the disk.
#include "mbrinval.h"

// A bootable entry of system id 00h or 80h cannot be told from a normal entry
// once its two bytes trade places: 00h would lose its boot flag for good, 80h
// would still boot.
static bool cannotBeInvalidated(EntryValues values)
{
    return values.boot == bootable && (values.type == 0x00 || values.type == 0x80);
}

// A refusal leaves the sector half changed: the flow then writes nothing.
ChangeDecision invalidateEntries(BootRecord& bootRecord)
{
    ChangeDecision decision = {Decision::nothingToDo, -1, 0};
    PartitionEntry* part = bootRecord.bootInfo.partEntry;
    for (int i = 0; i < 4; ++i, ++part) {
        EntryValues values = decodeEntry(*part);
        if (cannotBeInvalidated(values))
            return ChangeDecision{Decision::refused, i, values.type};
        if (values.boot == bootable) {
            decision.decision = Decision::change;
            encodeEntry(*part, values, EntryLayout::invalidated);
        }
    }
    return decision;
}

const Changer invalidator = {
    invalidateEntries,
    "All bootable partitions have been invalidated\n",
    "No bootable partitions are defined\n",
    "Partition %d cannot be invalidated - system id %02Xh\n",
};
