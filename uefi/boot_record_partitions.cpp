// The boot record's table and the chain of extended boot records, as the
// firmware's partition driver reads them.
#include "boot_record_partitions.h"

#include <set>

#include "bootio.h"

namespace {

enum : uint8_t { extendedId = 0x05, extendedLbaId = 0x0F };

bool isUsed(const PartitionEntry& entry) { return entry.systemId != 0 && numSectors(entry) != 0; }

bool isExtended(const PartitionEntry& entry)
{
    return entry.systemId == extendedId || entry.systemId == extendedLbaId;
}

// The firmware computes an entry's end in 32 bits: a size past the end of
// what 32 bits hold wraps around.
uint32_t lastSectorOf(const PartitionEntry& entry) { return relSectors(entry) + numSectors(entry) - 1; }

}  // namespace

bool firmwareTakesBootRecord(const uint8_t sector0[512], uint64_t sectorCount)
{
    if (!hasBootSignature(sector0) || sectorCount == 0)
        return false;
    bool someUsed = false;
    for (int one = 0; one < 4; ++one) {
        const PartitionEntry entry = partitionEntryOf(sector0, one);
        if (!isUsed(entry))
            continue;
        someUsed = true;
        if (lastSectorOf(entry) > sectorCount - 1)
            return false;
        for (int other = one + 1; other < 4; ++other) {
            const PartitionEntry second = partitionEntryOf(sector0, other);
            if (isUsed(second) && lastSectorOf(second) >= relSectors(entry) &&
                relSectors(second) <= lastSectorOf(entry))
                return false;
        }
    }
    return someUsed;
}

std::vector<TablePartition> bootRecordPartitions(const uint8_t sector0[512])
{
    std::vector<TablePartition> found;
    for (int index = 0; index < 4; ++index) {
        const PartitionEntry entry = partitionEntryOf(sector0, index);
        // A protective entry's sectors hold the GUID partition table, not a file system.
        if (!isUsed(entry) || entry.systemId == guidProtectiveId)
            continue;
        found.push_back({index + 1, relSectors(entry), numSectors(entry), entry.systemId, entry.bootIndicator});
    }
    return found;
}

LogicalPartitions logicalPartitions(PartitionReader& device)
{
    LogicalPartitions walk;
    uint8_t record[DiskReader::bytesPerSector];
    auto unread = [&]() { return device.disk().spent() || device.disk().failed(); };
    if (!device.readSector(0, record)) {
        if (unread())
            walk.end = LogicalChainEnd::unread;
        return walk;
    }
    if (!firmwareTakesBootRecord(record, device.sectorCount()))
        return walk;
    // The walk's one state is the record it reads: a record met again is a circle.
    std::set<uint32_t> read;
    uint32_t at = 0;  // the record's sector, from the partition's start
    int index = 0;
    do {
        if (!read.insert(at).second) {
            walk.end = LogicalChainEnd::loops;
            return walk;
        }
        if (read.size() > maxExtendedBootRecords || !device.readSector(at, record)) {
            // Within the partition, a sector not read is past the disk's end, or a bound.
            walk.end = LogicalChainEnd::unread;
            return walk;
        }
        const PartitionEntry logical = partitionEntryOf(record, 0);
        if (numSectors(logical) == 0)
            break;
        if (isExtended(logical)) {
            at = relSectors(logical);
            if (at == 0)
                break;
            continue;
        }
        ++index;
        // Placed from the record, in 32 bits as the firmware adds them.
        const uint32_t first = relSectors(logical) + at;
        const uint64_t last = (uint64_t)first + numSectors(logical) - 1;
        if (last >= device.sectorCount() || first == 0)
            break;
        walk.partitions.push_back({4 + index, first, numSectors(logical), logical.systemId, logical.bootIndicator});
        const PartitionEntry next = partitionEntryOf(record, 1);
        if (!isExtended(next))
            break;
        at = relSectors(next);
        if (at == 0)
            break;
    } while (at < device.sectorCount());
    return walk;
}
