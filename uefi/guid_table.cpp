// The GUID partition table's checks as the firmware makes them.
#include "guid_table.h"

#include <string.h>

#include "crc32.h"
#include "guid_partition_table.h"
#include "le.h"

namespace {

// Entries take 16 KiB on every disk partitioned by the usual tools; a header
// that claims more than this is not checked.
constexpr uint64_t largestEntriesBytes = 128 * 1024;

// One copy of the table as checkCopy leaves it. entries is complete only when state is valid;
// after an early return it may be empty or hold just the sectors read so far.
struct CheckedCopy {
    GuidTableState state;
    uint8_t header[DiskReader::bytesPerSector];
    std::vector<uint8_t> entries;
};

GuidTableState unreadOr(PartitionReader& device, GuidTableState otherwise)
{
    return device.disk().spent() || device.disk().failed() ? GuidTableState::unread : otherwise;
}

CheckedCopy checkCopy(PartitionReader& device, uint64_t lba)
{
    CheckedCopy copy;
    copy.state = GuidTableState::absent;
    uint8_t* header = copy.header;
    if (!device.readSector(lba, header)) {
        copy.state = unreadOr(device, GuidTableState::absent);
        return copy;
    }
    const uint32_t headerSize = le32(header + offsetof(GuidTableHeader, headerSize));
    if (!hasGuidTableSignature(header) || headerSize == 0 || headerSize > DiskReader::bytesPerSector)
        return copy;
    uint8_t zeroed[DiskReader::bytesPerSector];
    memcpy(zeroed, header, sizeof zeroed);
    memset(zeroed + offsetof(GuidTableHeader, headerCrc32), 0, 4);
    if (crc32Of(zeroed, headerSize) != le32(header + offsetof(GuidTableHeader, headerCrc32)) ||
        le64(header + offsetof(GuidTableHeader, myLba)) != lba ||
        le32(header + offsetof(GuidTableHeader, entrySize)) < sizeof(GuidTableEntry))
        return copy;
    const uint64_t bytes = (uint64_t)le32(header + offsetof(GuidTableHeader, entryCount)) *
                           le32(header + offsetof(GuidTableHeader, entrySize));
    if (bytes > largestEntriesBytes) {
        copy.state = GuidTableState::tooLarge;
        return copy;
    }
    const uint64_t first = le64(header + offsetof(GuidTableHeader, entriesLba));
    uint8_t sector[DiskReader::bytesPerSector];
    for (uint64_t done = 0; done < bytes; done += sizeof sector) {
        if (first + done / sizeof sector < first || !device.readSector(first + done / sizeof sector, sector)) {
            copy.state = unreadOr(device, GuidTableState::absent);
            return copy;
        }
        const uint64_t take = bytes - done < sizeof sector ? bytes - done : sizeof sector;
        copy.entries.insert(copy.entries.end(), sector, sector + take);
    }
    if (crc32Of(copy.entries.data(), copy.entries.size()) != le32(header + offsetof(GuidTableHeader, entriesCrc32)))
        return copy;
    copy.state = GuidTableState::valid;
    return copy;
}

// The firmware's checks of each entry: within the usable sectors, no overlap
// with another used entry (as it compares them: an entry out of range is
// compared only with those before it), and not marked for no device.
std::vector<GuidPartition> usablePartitions(const CheckedCopy& copy)
{
    const uint8_t* header = copy.header;
    const uint32_t size = le32(header + offsetof(GuidTableHeader, entrySize));
    const uint64_t firstUsable = le64(header + offsetof(GuidTableHeader, firstUsableLba));
    const uint64_t lastUsable = le64(header + offsetof(GuidTableHeader, lastUsableLba));
    const std::vector<GuidEntry> used =
        usedGuidEntries(copy.entries.data(), copy.entries.size(), size, copy.entries.size() / size);
    std::vector<bool> outOfRange(used.size()), overlaps(used.size());
    for (size_t one = 0; one < used.size(); ++one) {
        const uint64_t start = used[one].firstLba, end = used[one].lastLba;
        if (start > end || start < firstUsable || start > lastUsable || end < firstUsable || end > lastUsable) {
            outOfRange[one] = true;
            continue;
        }
        for (size_t other = one + 1; other < used.size(); ++other)
            if (used[other].lastLba >= start && used[other].firstLba <= end)
                overlaps[one] = overlaps[other] = true;
    }
    std::vector<GuidPartition> partitions;
    for (size_t index = 0; index < used.size(); ++index) {
        const GuidEntry& entry = used[index];
        if (outOfRange[index] || overlaps[index] || (entry.attributes & guidEntryNoBlockIoProtocol) != 0)
            continue;
        GuidPartition partition;
        partition.number = entry.number;
        partition.firstLba = entry.firstLba;
        partition.lastLba = entry.lastLba;
        memcpy(partition.uniqueGuid, entry.bytes + offsetof(GuidTableEntry, uniqueGuid), 16);
        partition.systemPartition = memcmp(entry.bytes, efiSystemPartitionType, 16) == 0;
        partitions.push_back(partition);
    }
    return partitions;
}

}  // namespace

GuidTable readGuidTable(PartitionReader& device)
{
    GuidTable table;
    CheckedCopy used = checkCopy(device, guidTableHeaderLba);
    if (used.state == GuidTableState::absent && device.sectorCount() > 0) {
        used = checkCopy(device, device.sectorCount() - 1);
        table.fromBackup = used.state == GuidTableState::valid;
    }
    table.state = used.state;
    if (used.state == GuidTableState::valid)
        table.partitions = usablePartitions(used);
    return table;
}
