// The firmware's partition discovery, device by device: the GUID partition
// table, then El Torito and UDF, then the boot record's table.
#include "firmware_disk.h"

#include "boot_record_partitions.h"
#include "bootio.h"
#include "el_torito.h"
#include "guid_partition_table.h"

namespace {

// What the device's last node in the firmware's device path is, which
// decides how it reads a boot record there: a disk's or a CD image's table
// of four entries, or in a partition the chain of extended boot records.
enum class NodeKind { disk, hardDrive, other };

NodeKind kindOf(PartitionScheme scheme)
{
    switch (scheme) {
    case PartitionScheme::gpt:
    case PartitionScheme::mbr:
    case PartitionScheme::logical:
        return NodeKind::hardDrive;
    case PartitionScheme::elTorito:
    case PartitionScheme::udf:
        return NodeKind::other;
    case PartitionScheme::wholeDisk:
        return NodeKind::disk;
    }
    return NodeKind::other;
}

// A place inside a device, on the disk; a sum past 64 bits lies past any disk.
uint64_t placed(uint64_t deviceFirst, uint64_t offset)
{
    return deviceFirst + offset < deviceFirst ? UINT64_MAX : deviceFirst + offset;
}

FirmwareDevice deviceOf(PartitionScheme scheme, int number, uint64_t first, uint64_t sectors)
{
    // A device of no sectors has no last one: the firmware's last block wraps round.
    return {scheme, number, first, sectors == 0 ? UINT64_MAX : sectors, false, 0, 0, -1, false, 0};
}

// What the routines found on one device.
struct Found {
    bool taken = false;  // a routine succeeded: the device is the partition driver's, not the FAT driver's
    PartitionScheme takenBy = PartitionScheme::wholeDisk;  // gpt, elTorito or mbr
    std::vector<FirmwareDevice> devices;  // placed on the disk
    bool cut = false;
    bool loops = false;  // a chain of extended boot records runs in a circle
};

bool unread(DiskReader& disk) { return disk.spent() || disk.failed(); }

void addGuidPartitions(const GuidTable& table, const PartitionReader& device, Found& found)
{
    for (const GuidPartition& partition : table.partitions) {
        FirmwareDevice made = deviceOf(PartitionScheme::gpt, partition.number,
                                       placed(device.firstSector(), partition.firstLba),
                                       partition.lastLba - partition.firstLba + 1);
        made.systemPartition = partition.systemPartition;
        found.devices.push_back(made);
    }
}

// The disk's own GUID partition table, and what the words say of it.
void diskGuidTable(PartitionReader& device, const uint8_t sector0[512], FirmwareDisk& made, Found& found)
{
    uint8_t header[DiskReader::bytesPerSector];
    const bool headerThere = device.readSector(guidTableHeaderLba, header) && hasGuidTableSignature(header);
    const bool protectedTable = protectiveEntryOf(sector0) != 0;
    if (!headerThere && !protectedTable) {
        found.cut = unread(device.disk());
        return;
    }
    const GuidTable table = readGuidTable(device);
    made.guidPartitions = table.partitions;
    if (!protectedTable) {
        made.guid = headerThere ? GuidSight::refused : GuidSight::none;
        for (int index = 0; index < 4 && headerThere; ++index)
            if (partitionEntryOf(sector0, index).bootIndicator == guidProtectiveId)
                made.swappedProtectiveEntry = index + 1;
        return;
    }
    switch (table.state) {
    case GuidTableState::valid:
        made.guid = GuidSight::seen;
        found.taken = true;
        addGuidPartitions(table, device, found);
        return;
    case GuidTableState::tooLarge:
        made.guid = GuidSight::tooLarge;
        found.cut = true;
        return;
    case GuidTableState::unread:
        made.guid = GuidSight::unread;
        found.cut = true;
        return;
    case GuidTableState::absent:
        made.guid = GuidSight::damaged;
        return;
    }
}

// A GUID partition table in a partition, as the firmware looks for one in
// every device it makes.
void innerGuidTable(PartitionReader& device, Found& found)
{
    uint8_t first[DiskReader::bytesPerSector];
    if (!device.readSector(0, first) || protectiveEntryOf(first) == 0) {
        found.cut = unread(device.disk());
        return;
    }
    const GuidTable table = readGuidTable(device);
    if (table.state == GuidTableState::tooLarge || table.state == GuidTableState::unread) {
        found.cut = true;
        return;
    }
    if (table.state == GuidTableState::valid) {
        found.taken = true;
        addGuidPartitions(table, device, found);
    }
}

void isoImage(PartitionReader& device, Found& found)
{
    const IsoImage iso = readIsoImage(device);
    if (iso.state == IsoState::unread) {
        found.cut = true;
        return;
    }
    for (const ElToritoImage& image : iso.images) {
        FirmwareDevice made = deviceOf(PartitionScheme::elTorito, image.bootEntry,
                                       placed(device.firstSector(), image.firstLba), image.sectorCount);
        made.platform = image.platform;
        found.devices.push_back(made);
    }
    if (iso.udf)
        found.devices.push_back(deviceOf(PartitionScheme::udf, 0, device.firstSector(), device.sectorCount()));
    found.taken = iso.state == IsoState::found;
}

FirmwareDevice tableDevice(PartitionScheme scheme, const TablePartition& partition, const PartitionReader& device)
{
    FirmwareDevice made = deviceOf(scheme, partition.number, placed(device.firstSector(), partition.firstLba),
                                   partition.sectorCount);
    made.systemPartition = partition.systemId == efiSystemPartitionId;
    made.systemId = partition.systemId;
    made.byte0 = partition.byte0;
    return made;
}

void bootRecord(PartitionReader& device, NodeKind kind, Found& found)
{
    if (kind == NodeKind::hardDrive) {
        const LogicalPartitions walk = logicalPartitions(device);
        for (const TablePartition& partition : walk.partitions)
            found.devices.push_back(tableDevice(PartitionScheme::logical, partition, device));
        found.taken = !walk.partitions.empty() && walk.end == LogicalChainEnd::ends;
        found.cut = walk.end == LogicalChainEnd::unread;
        found.loops = walk.end == LogicalChainEnd::loops;
        return;
    }
    uint8_t first[DiskReader::bytesPerSector];
    if (!device.readSector(0, first)) {
        found.cut = unread(device.disk());
        return;
    }
    if (!firmwareTakesBootRecord(first, device.sectorCount()))
        return;
    for (const TablePartition& partition : bootRecordPartitions(first))
        found.devices.push_back(tableDevice(PartitionScheme::mbr, partition, device));
    found.taken = !found.devices.empty();
}

// The partition driver's three routines on the device, the first that
// succeeds kept. The disk's own GUID partition table is read with more said
// of it.
Found runRoutines(PartitionReader& device, NodeKind kind, const uint8_t* sector0, FirmwareDisk& made)
{
    Found found;
    if (sector0)
        diskGuidTable(device, sector0, made, found);
    else
        innerGuidTable(device, found);
    if (found.taken || found.cut) {
        found.takenBy = PartitionScheme::gpt;
        return found;
    }
    isoImage(device, found);
    if (found.taken || found.cut) {
        found.takenBy = PartitionScheme::elTorito;
        return found;
    }
    // Boot images whose catalog was followed by a descriptor the firmware
    // could not read stay devices, and the boot record is read all the same.
    bootRecord(device, kind, found);
    found.takenBy = PartitionScheme::mbr;
    return found;
}

// A device that lies where one it is in lies, of the same kind, is searched
// as that one was, and holds itself again: the firmware never ends.
bool repeatsAnAncestor(const FirmwareDisk& made, int parent, const FirmwareDevice& device)
{
    for (int at = parent; at >= 0; at = made.devices[(size_t)at].parent) {
        const FirmwareDevice& outer = made.devices[(size_t)at];
        if (outer.firstLba == device.firstLba && outer.sectorCount == device.sectorCount &&
            kindOf(outer.scheme) == kindOf(device.scheme))
            return true;
    }
    return false;
}

void stopSearch(FirmwareDisk& made, DeviceSearch search, EndlessKind endless = EndlessKind::none, int device = -1)
{
    made.search = search;
    made.endless = endless;
    made.endlessDevice = device;
}

// Searches the device (self, or -1 for the disk with its sector0) and, depth
// first, every device found in it.
void searchIn(DiskReader& disk, FirmwareDisk& made, int self, const uint8_t* sector0, int depth)
{
    const FirmwareDevice* device = self >= 0 ? &made.devices[(size_t)self] : nullptr;
    PartitionReader reader(disk, device ? device->firstLba : 0, device ? device->sectorCount : disk.sectorCount());
    const Found found = runRoutines(reader, device ? kindOf(device->scheme) : NodeKind::disk, sector0, made);
    if (found.cut)
        return stopSearch(made, DeviceSearch::cut);
    if (found.loops)
        return stopSearch(made, DeviceSearch::endless, EndlessKind::chainLoops, self);
    if (self >= 0)
        made.devices[(size_t)self].partitioned = found.taken;
    else if (found.taken)
        made.diskScheme = found.takenBy;
    if (self < 0 && found.takenBy == PartitionScheme::elTorito && found.taken)
        made.passedOverBootRecord =
            firmwareTakesBootRecord(sector0, disk.sectorCount()) && !bootRecordPartitions(sector0).empty();
    // With no partition, a file system may fill the whole disk, as on a USB
    // stick formatted without a table; the FAT driver mounts it before the
    // firmware connects any device found on it.
    if (self < 0 && !found.taken)
        made.devices.push_back(deviceOf(PartitionScheme::wholeDisk, 0, 0, disk.sectorCount()));
    if (!found.devices.empty() && depth == deepestDevice)
        return stopSearch(made, DeviceSearch::cut);
    for (FirmwareDevice inner : found.devices) {
        if (made.devices.size() >= mostDevices)
            return stopSearch(made, DeviceSearch::cut);
        inner.parent = self;
        const bool repeats = repeatsAnAncestor(made, self, inner);
        made.devices.push_back(inner);
        const int index = (int)made.devices.size() - 1;
        if (repeats)
            return stopSearch(made, DeviceSearch::endless, EndlessKind::repeats, index);
        // The firmware does not look inside a UDF volume's device here: its
        // files are not read.
        if (inner.scheme == PartitionScheme::udf)
            continue;
        searchIn(disk, made, index, nullptr, depth + 1);
        if (made.search != DeviceSearch::whole)
            return;
    }
}

}  // namespace

// Returns the first matching entry's number from 1 to 4, which leaves 0 free to mean none.
int protectiveEntryOf(const uint8_t sector0[512])
{
    for (int index = 0; index < 4; ++index) {
        const PartitionEntry entry = partitionEntryOf(sector0, index);
        if (entry.systemId == guidProtectiveId && relSectors(entry) == guidTableHeaderLba)
            return index + 1;
    }
    return 0;
}

FirmwareDisk firmwareDisk(DiskReader& disk, const uint8_t sector0[512])
{
    FirmwareDisk made;
    searchIn(disk, made, -1, sector0, 0);
    return made;
}
