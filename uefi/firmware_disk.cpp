// The firmware's partition discovery: the GUID partition table, then the
// boot record, then the whole disk.
#include "firmware_disk.h"

#include "bootio.h"
#include "guid_partition_table.h"

namespace {

bool isUsed(const PartitionEntry& entry) { return entry.systemId != 0 && numSectors(entry) != 0; }

// The firmware computes an entry's end in 32 bits: a size past the end of
// what 32 bits hold wraps around.
uint32_t lastSectorOf(const PartitionEntry& entry) { return relSectors(entry) + numSectors(entry) - 1; }

bool holdsGuidHeader(DiskReader& disk)
{
    uint8_t sector[DiskReader::bytesPerSector];
    return disk.read(guidTableHeaderLba, sector) && hasGuidTableSignature(sector);
}

void addBootRecordPartitions(const uint8_t sector0[512], FirmwareDisk& made)
{
    for (int index = 0; index < 4; ++index) {
        const PartitionEntry entry = partitionEntryOf(sector0, index);
        // A protective entry's sectors hold the GUID partition table, not a file system.
        if (!isUsed(entry) || entry.systemId == guidProtectiveId)
            continue;
        made.devices.push_back({PartitionScheme::mbr, index + 1, relSectors(entry), numSectors(entry),
                                entry.systemId == efiSystemPartitionId, entry.systemId, entry.bootIndicator});
    }
}

}  // namespace

int protectiveEntryOf(const uint8_t sector0[512])
{
    for (int index = 0; index < 4; ++index) {
        const PartitionEntry entry = partitionEntryOf(sector0, index);
        if (entry.systemId == guidProtectiveId && relSectors(entry) == guidTableHeaderLba)
            return index + 1;
    }
    return 0;
}

bool firmwareTakesBootRecord(const uint8_t sector0[512], uint64_t sectorCount)
{
    if (!hasBootSignature(sector0))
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

FirmwareDisk firmwareDisk(DiskReader& disk, const uint8_t sector0[512])
{
    FirmwareDisk made;
    const bool headerThere = holdsGuidHeader(disk);
    if (headerThere || protectiveEntryOf(sector0) != 0) {
        const GuidTable table = readGuidTable(disk);
        made.guidPartitions = table.partitions;
        if (protectiveEntryOf(sector0) == 0) {
            made.guid = headerThere ? GuidSight::refused : GuidSight::none;
            for (int index = 0; index < 4 && headerThere; ++index)
                if (partitionEntryOf(sector0, index).bootIndicator == guidProtectiveId)
                    made.swappedProtectiveEntry = index + 1;
        } else if (table.state == GuidTableState::valid) {
            made.guid = GuidSight::seen;
            for (const GuidPartition& partition : table.partitions) {
                const uint64_t sectors = partition.lastLba - partition.firstLba + 1;
                made.devices.push_back({PartitionScheme::gpt, partition.number, partition.firstLba, sectors,
                                        partition.systemPartition, 0, 0});
            }
            return made;
        } else if (table.state == GuidTableState::tooLarge) {
            made.guid = GuidSight::tooLarge;
            return made;
        } else if (table.state == GuidTableState::unread) {
            made.guid = GuidSight::unread;
            return made;
        } else {
            made.guid = GuidSight::damaged;
        }
    }
    if (firmwareTakesBootRecord(sector0, disk.sectorCount()))
        addBootRecordPartitions(sector0, made);
    // With no partition, a file system may fill the whole disk, as on a
    // USB stick formatted without a table.
    if (made.devices.empty())
        made.devices.push_back({PartitionScheme::wholeDisk, 0, 0, disk.sectorCount(), false, 0, 0});
    return made;
}
