// Walking the extended partition's chain for the logical partitions' boot flags.
#include "logical_partitions.h"

#include "whole_io.h"

namespace {

// Linux stops after as many logical partitions; a longer chain is hostile.
enum { maxExtendedRecords = 256 };

bool isExtended(uint8_t systemId) { return systemId == 0x05 || systemId == 0x0F || systemId == 0x85; }

bool isUsed(const PartitionEntry& entry) { return entry.systemId != 0 && numSectors(entry) != 0; }

void noteBootFlag(LogicalBootFlags& found, int number)
{
    if (found.listed < (int)(sizeof found.numbers / sizeof found.numbers[0]))
        found.numbers[found.listed++] = number;
    ++found.count;
}

}  // namespace

LogicalBootFlags findLogicalBootFlags(int fd, const BootRecord& sector)
{
    LogicalBootFlags found;
    const PartitionEntry* extended = nullptr;
    for (const PartitionEntry& entry : sector.bootInfo.partEntry)
        if (!extended && isExtended(decodeEntry(entry).type) && numSectors(entry) != 0 && relSectors(entry) != 0)
            extended = &entry;
    if (!extended || !hasBootSignature(sector))
        return found;
    const uint64_t first = relSectors(*extended);
    const uint64_t end = first + numSectors(*extended);
    uint64_t at = first;
    int number = 5;
    for (int walked = 0; walked < maxExtendedRecords; ++walked) {
        BootRecord record;
        if (preadWhole(fd, &record, sizeof record, at * sectorSize) != (ssize_t)sizeof record ||
            !hasBootSignature(record))
            break;
        // Each used entry that is not a link is a logical partition, numbered in turn.
        const PartitionEntry* link = nullptr;
        for (const PartitionEntry& entry : record.bootInfo.partEntry) {
            if (!isUsed(entry))
                continue;
            if (isExtended(entry.systemId)) {
                if (!link)
                    link = &entry;
                continue;
            }
            if (entry.bootIndicator == bootable)
                noteBootFlag(found, number);
            ++number;
        }
        if (!link)
            break;
        const uint64_t next = first + relSectors(*link);
        if (next <= at || next >= end)
            break;
        at = next;
    }
    return found;
}
