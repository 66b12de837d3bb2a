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

bool isUnused(const uint8_t* entry)
{
    for (int k = 0; k < 16; ++k)
        if (entry[k] != 0)
            return false;
    return true;
}

// The firmware's checks of each entry: within the usable sectors, no overlap
// with another used entry (as it compares them: an entry out of range is
// compared only with those before it), and not marked for no device.
std::vector<GuidPartition> usablePartitions(const CheckedCopy& copy)
{
    const uint8_t* header = copy.header;
    const uint32_t size = le32(header + offsetof(GuidTableHeader, entrySize));
    const uint64_t count = copy.entries.size() / size;
    const uint64_t firstUsable = le64(header + offsetof(GuidTableHeader, firstUsableLba));
    const uint64_t lastUsable = le64(header + offsetof(GuidTableHeader, lastUsableLba));
    auto entryAt = [&](uint64_t index) { return &copy.entries[index * size]; };
    auto first = [&](uint64_t index) { return le64(entryAt(index) + offsetof(GuidTableEntry, firstLba)); };
    auto last = [&](uint64_t index) { return le64(entryAt(index) + offsetof(GuidTableEntry, lastLba)); };
    std::vector<bool> outOfRange(count), overlaps(count);
    for (uint64_t one = 0; one < count; ++one) {
        if (isUnused(entryAt(one)))
            continue;
        const uint64_t start = first(one), end = last(one);
        if (start > end || start < firstUsable || start > lastUsable || end < firstUsable || end > lastUsable) {
            outOfRange[one] = true;
            continue;
        }
        for (uint64_t other = one + 1; other < count; ++other)
            if (!isUnused(entryAt(other)) && last(other) >= start && first(other) <= end)
                overlaps[one] = overlaps[other] = true;
    }
    std::vector<GuidPartition> partitions;
    for (uint64_t index = 0; index < count; ++index) {
        const uint8_t* entry = entryAt(index);
        if (isUnused(entry) || outOfRange[index] || overlaps[index] ||
            (le64(entry + offsetof(GuidTableEntry, attributes)) & guidEntryNoBlockIoProtocol) != 0)
            continue;
        GuidPartition partition;
        partition.number = (int)index + 1;
        partition.firstLba = first(index);
        partition.lastLba = last(index);
        memcpy(partition.uniqueGuid, entry + offsetof(GuidTableEntry, uniqueGuid), 16);
        partition.systemPartition = memcmp(entry, efiSystemPartitionType, 16) == 0;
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
