// The partition starts of the boot record's table and of a GUID partition
// table behind a protective entry.
#include "partition_starts.h"

#include <string.h>

#include "bootio.h"

namespace {

// Offsets in the GUID partition table's header (sector 1) and in each entry.
enum : unsigned {
    headerEntriesLba = 72,
    headerEntryCount = 80,
    headerEntrySize = 84,
    entryFirstLba = 32,
    entryLastLba = 40,
    smallestEntry = 128,
};

// 21686148-6449-6E6F-744E-656564454649 as it lies on disk: "Hah!IdontNeedEFI".
const uint8_t biosBootType[16] = {'H', 'a', 'h', '!', 'I', 'd', 'o', 'n', 't', 'N', 'e', 'e', 'd', 'E', 'F', 'I'};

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
    if (!disk.peek(1, header) || memcmp(header, "EFI PART", 8) != 0)
        return;
    const uint64_t firstLba = le64(header + headerEntriesLba);
    const uint64_t entrySize = le32(header + headerEntrySize);
    uint64_t count = le32(header + headerEntryCount);
    if (entrySize < smallestEntry || entrySize > largestTableBytes || firstLba == 0)
        return;
    if (count > largestTableBytes / entrySize)
        count = largestTableBytes / entrySize;
    std::vector<uint8_t> table;
    const uint64_t sectors = (count * entrySize + TraceDisk::bytesPerSector - 1) / TraceDisk::bytesPerSector;
    uint8_t sector[TraceDisk::bytesPerSector];
    for (uint64_t k = 0; k < sectors && disk.peek(firstLba + k, sector); ++k)
        table.insert(table.end(), sector, sector + sizeof sector);
    for (uint64_t index = 0; index < count && (index + 1) * entrySize <= table.size(); ++index) {
        const uint8_t* entry = &table[index * entrySize];
        static const uint8_t unusedType[16] = {};
        const uint64_t first = le64(entry + entryFirstLba), last = le64(entry + entryLastLba);
        if (memcmp(entry, unusedType, sizeof unusedType) != 0 && first != 0 && first < disk.sectorCount()) {
            const uint64_t sectors = last >= first ? last - first + 1 : 1;
            const bool bootLoader = memcmp(entry, biosBootType, sizeof biosBootType) == 0;
            starts.push_back(PartitionStart{(int)index + 1, true, 0, first, sectors, bootLoader});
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
        if (type != 0 && numSectors(entry) != 0 && start != 0 && start < disk.sectorCount())
            starts.push_back(PartitionStart{k + 1, false, type, start, numSectors(entry), false});
    }
    if (protectsGuidTable(record))
        addGuidPartitions(disk, starts);
    return starts;
}
