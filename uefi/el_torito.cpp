// ISO 9660's volume descriptors, El Torito's boot catalog and UDF's volume
// recognition sequence, as the firmware's partition driver reads them.
#include "el_torito.h"

#include <string.h>

#include "le.h"

namespace {

constexpr uint64_t firstDescriptorByte = (uint64_t)isoFirstDescriptor * isoSectorBytes;
// The bytes of a descriptor that the UDF check reads: the union of the
// descriptors' first fields.
constexpr size_t udfCheckedBytes = 88;

bool hasId(const uint8_t* descriptor, const char* id) { return memcmp(descriptor + 1, id, 5) == 0; }

// The byte past the device's last, as the firmware counts it (its last
// sector times 512, plus one sector), held below 2^63 so that a device said
// to be as large as 64 bits count stays one.
uint64_t endByte(const PartitionReader& device)
{
    const uint64_t sectors = device.sectorCount();
    return sectors >= (1ull << 54) ? (1ull << 63) : sectors * DiskReader::bytesPerSector;
}

// The firmware's last sector times 512, the end of its walks through the
// descriptors, held below 2^63 for a device said to be as large as 64 bits
// count.
uint64_t lastSectorByte(const PartitionReader& device)
{
    const uint64_t lastSector = device.sectorCount() - 1;
    return lastSector >= (1ull << 54) ? (1ull << 63) : lastSector * DiskReader::bytesPerSector;
}

enum class Read { done, outside, unread };

// The first `count` bytes of the 2048-byte block at offset, which must lie
// wholly within the device, as the firmware reads `need` bytes there.
Read readBlock(PartitionReader& device, uint64_t offset, size_t need, uint8_t* bytes, size_t count)
{
    if (offset + need > endByte(device) || offset + need > device.readableBytes())
        return Read::outside;
    if (device.read(offset, bytes, count))
        return Read::done;
    return device.disk().spent() || device.disk().failed() ? Read::unread : Read::outside;
}

bool checksumHolds(const uint8_t catalog[DiskReader::bytesPerSector])
{
    uint16_t sum = 0;
    for (size_t k = 0; k < sizeof(ElToritoValidationEntry); k += 2)
        sum = (uint16_t)(sum + le16(catalog + k));
    return sum == 0;
}

// The size of a boot image's device, in 512-byte sectors, as the firmware
// computes it in 32 bits: diskette emulations by their media's size, others
// by their sector count read as 2048-byte sectors (four times what El Torito
// means), and a count below 2 as the rest of the volume, or of the device.
// 0 stands for a size that wraps to none, whose device has no last sector.
uint32_t imageSectors(const ElToritoBootEntry& entry, uint32_t volumeSectors, uint64_t deviceSectors)
{
    uint32_t count = le16(entry.sectorCount);
    switch (entry.mediaType & 0x0F) {
    case 0:  // no emulation
    case 4:  // hard disk
        break;
    case 1:
        count = 80 * 2 * 15;  // 1.2 MB
        break;
    case 2:
        count = 80 * 2 * 18;  // 1.44 MB
        break;
    case 3:
        count = 80 * 2 * 36;  // 2.88 MB
        break;
    default:
        count = 0;
        break;
    }
    const uint32_t image = le32(entry.imageSector);
    const uint32_t start = image * isoDiskSectors;
    if (count >= 2)
        return count * isoDiskSectors;
    const uint64_t lastSector = deviceSectors - 1;
    if ((uint32_t)(volumeSectors * isoDiskSectors) > lastSector + 1)
        return (uint32_t)(lastSector - start + 1);
    return (uint32_t)(volumeSectors - image) * isoDiskSectors;
}

void addImages(const uint8_t catalog[DiskReader::bytesPerSector], uint32_t volumeSectors, uint64_t deviceSectors,
               IsoImage& found)
{
    ElToritoValidationEntry validation;
    memcpy(&validation, catalog, sizeof validation);
    if (validation.headerId != elToritoHeaderId || validation.key[0] != 0x55 || validation.key[1] != 0xAA ||
        !checksumHolds(catalog))
        return;
    uint8_t platform = validation.platform;
    int bootEntry = 1;
    for (unsigned index = 1; index < elToritoEntriesRead; ++index) {
        const uint8_t* at = catalog + index * sizeof(ElToritoBootEntry);
        ElToritoBootEntry entry;
        memcpy(&entry, at, sizeof entry);
        // The firmware skips a section header as any entry that is not
        // bootable; its platform only names the entries after it here.
        if (entry.indicator == elToritoSectionHeaderId || entry.indicator == elToritoLastSectionHeaderId)
            platform = at[offsetof(ElToritoSectionHeader, platform)];
        if (entry.indicator != elToritoBootable || le32(entry.imageSector) == 0)
            continue;
        if (index == 1)
            bootEntry = 0;
        const uint32_t sectors = imageSectors(entry, volumeSectors, deviceSectors);
        ElToritoImage image = {bootEntry++, (uint32_t)(le32(entry.imageSector) * isoDiskSectors),
                               sectors == 0 ? UINT64_MAX : sectors, platform};
        // The same device twice is made once: its second handle would have
        // the first's device path.
        bool again = false;
        for (const ElToritoImage& made : found.images)
            again = again || (made.bootEntry == image.bootEntry && made.firstLba == image.firstLba &&
                              made.sectorCount == image.sectorCount);
        if (!again)
            found.images.push_back(image);
    }
}

// The boot records' catalogs. False when a bound was spent.
bool readElTorito(PartitionReader& device, IsoImage& found)
{
    uint32_t volumeSectors = 0;
    const uint64_t lastByte = lastSectorByte(device);
    unsigned descriptors = 0;
    for (uint64_t offset = firstDescriptorByte; offset <= lastByte; offset += isoSectorBytes) {
        if (++descriptors > maxVolumeDescriptors)
            return false;
        uint8_t descriptor[DiskReader::bytesPerSector];
        const Read read = readBlock(device, offset, isoSectorBytes, descriptor, sizeof descriptor);
        if (read == Read::unread)
            return false;
        if (read == Read::outside) {
            found.failedAfterImages = !found.images.empty();
            return true;
        }
        if (descriptor[0] == isoTerminatorType || !hasId(descriptor, "CD001"))
            return true;
        if (descriptor[0] == isoPrimaryVolumeType)
            volumeSectors = le32(descriptor + offsetof(IsoPrimaryVolume, volumeSectors));
        if (memcmp(descriptor + offsetof(IsoBootRecord, bootSystemId), elToritoSystemId,
                   sizeof elToritoSystemId - 1) != 0)
            continue;
        // A catalog past the device's end is passed over, as the firmware
        // passes over one whose read fails.
        const uint32_t catalogSector = le32(descriptor + offsetof(IsoBootRecord, catalogSector));
        uint8_t catalog[DiskReader::bytesPerSector];
        const Read readCatalog = readBlock(device, (uint64_t)catalogSector * isoSectorBytes, isoSectorBytes,
                                           catalog, sizeof catalog);
        if (readCatalog == Read::unread)
            return false;
        if (readCatalog == Read::done)
            addImages(catalog, volumeSectors, device.sectorCount(), found);
    }
    return true;
}

// Whether a UDF volume recognition sequence (BEA01, then NSR02 or NSR03, then
// TEA01) follows the ISO 9660 descriptors, as the firmware looks for one
// before it looks for the UDF volume itself. False when a bound was spent.
bool readUdfSequence(PartitionReader& device, bool* udf)
{
    *udf = false;
    const uint64_t end = lastSectorByte(device);
    uint8_t descriptor[udfCheckedBytes];
    static const uint8_t zeros[udfCheckedBytes] = {};
    uint64_t offset = firstDescriptorByte;
    for (unsigned descriptors = 0;; offset += isoSectorBytes) {
        if (offset >= end)
            return true;
        if (++descriptors > maxVolumeDescriptors)
            return false;
        const Read read = readBlock(device, offset, sizeof descriptor, descriptor, sizeof descriptor);
        if (read != Read::done)
            return read != Read::unread;
        if (hasId(descriptor, "BEA01"))
            break;
        if (!hasId(descriptor, "CD001") || memcmp(descriptor, zeros, sizeof zeros) == 0)
            return true;
    }
    static const char* const extendedArea[][2] = {{"NSR02", "NSR03"}, {"TEA01", "TEA01"}};
    for (const auto& ids : extendedArea) {
        offset += isoSectorBytes;
        if (offset >= end)
            return true;
        const Read read = readBlock(device, offset, sizeof descriptor, descriptor, sizeof descriptor);
        if (read != Read::done)
            return read != Read::unread;
        if (!hasId(descriptor, ids[0]) && !hasId(descriptor, ids[1]))
            return true;
    }
    *udf = true;
    return true;
}

}  // namespace

IsoImage readIsoImage(PartitionReader& device)
{
    IsoImage found;
    if (device.sectorCount() == 0)
        return found;
    if (!readElTorito(device, found) || !readUdfSequence(device, &found.udf)) {
        found.state = IsoState::unread;
        return found;
    }
    if ((!found.images.empty() && !found.failedAfterImages) || found.udf)
        found.state = IsoState::found;
    return found;
}
