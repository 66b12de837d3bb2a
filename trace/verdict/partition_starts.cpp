// The partition starts of the boot record's table and of a GUID partition
// table behind a protective entry.
#include "verdict/partition_starts.h"

#include <string.h>

#include "bootio.h"
#include "guid_partition_table.h"

namespace {

// Boot code reads a table this size at most (syslinux's assumes 32 KiB); a
// header that claims more must not make the trace read without end.
constexpr uint64_t largestTableBytes = 128 * 1024;

// The id may sit in either byte: mbrinval moves it to byte 0 of an entry it
// invalidates, and the table behind it is read by GPT-aware code all the same.
bool protectsGuidTable(const BootRecord& record)
{
    for (const PartitionEntry& entry : record.bootInfo.partEntry)
        if (entry.systemId == guidProtectiveId || entry.bootIndicator == guidProtectiveId)
            return true;
    return false;
}

void addGuidPartitions(const TraceDisk& disk, std::vector<PartitionStart>& starts)
{
    uint8_t header[TraceDisk::bytesPerSector];
    if (!disk.peek(guidTableHeaderLba, header) || !hasGuidTableSignature(header))
        return;
    const uint64_t firstLba = le64(header + offsetof(GuidTableHeader, entriesLba));
    const uint64_t entrySize = le32(header + offsetof(GuidTableHeader, entrySize));
    uint64_t count = le32(header + offsetof(GuidTableHeader, entryCount));
    if (entrySize < sizeof(GuidTableEntry) || entrySize > largestTableBytes || firstLba == 0)
        return;
    if (count > largestTableBytes / entrySize)
        count = largestTableBytes / entrySize;
    std::vector<uint8_t> table;
    const uint64_t tableSectors = (count * entrySize + TraceDisk::bytesPerSector - 1) / TraceDisk::bytesPerSector;
    uint8_t sector[TraceDisk::bytesPerSector];
    for (uint64_t k = 0; k < tableSectors && disk.peek(firstLba + k, sector); ++k)
        table.insert(table.end(), sector, sector + sizeof sector);
    for (const GuidEntry& entry : usedGuidEntries(table.data(), table.size(), entrySize, count)) {
        const uint64_t first = entry.firstLba, last = entry.lastLba;
        if (first != 0 && first < disk.sectorCount()) {
            const uint64_t sectors = last >= first ? last - first + 1 : 1;
            const bool bootLoader = memcmp(entry.bytes, biosBootPartitionType, sizeof biosBootPartitionType) == 0;
            starts.push_back(PartitionStart{entry.number, true, 0, first, sectors, bootLoader});
        }
    }
}

}  // namespace

std::vector<PartitionStart> findPartitionStarts(const TraceDisk& disk, const uint8_t sector0[512])
{
    std::vector<PartitionStart> starts;
    BootRecord record;
    memcpy(&record, sector0, sizeof record);
    for (int k = 0; k < 4; ++k) {
        const PartitionEntry& entry = record.bootInfo.partEntry[k];
        const uint64_t start = relSectors(entry);
        const uint8_t type = decodeEntry(entry).type;
        if (type != 0 && numSectors(entry) != 0 && start < disk.sectorCount())
            starts.push_back(PartitionStart{k + 1, false, type, start, numSectors(entry), false});
    }
    if (protectsGuidTable(record))
        addGuidPartitions(disk, starts);
    return starts;
}
