// The disk's geometry as QEMU guesses it and SeaBIOS translates it, each an
// if/else ladder in the order of the firmware's own.
#include "pc/disk_geometry.h"

#include "bootio.h"

ChsAddress chsFromRegisters(uint16_t cx, uint8_t dh)
{
    return {(unsigned)(cx >> 8) | (unsigned)(cx & 0xC0) << 2, dh, cx & 0x3Fu};
}

bool chsToLba(const DiskGeometry& geometry, const ChsAddress& address, uint64_t* lba)
{
    if (address.sector == 0 || address.sector > geometry.sectorsPerTrack || address.head >= geometry.heads)
        return false;
    *lba = ((uint64_t)address.cylinder * geometry.heads + address.head) * geometry.sectorsPerTrack +
           address.sector - 1;
    return true;
}

namespace {

constexpr unsigned maxIdeCylinders = 16383;

// The disk's own geometry by size: 16 heads of 63 sectors.
DiskGeometry geometryBySize(uint64_t sectorCount)
{
    uint64_t cylinders = sectorCount / (16 * 63);
    if (cylinders > maxIdeCylinders)
        cylinders = maxIdeCylinders;
    else if (cylinders < 2)
        cylinders = 2;
    return {(unsigned)cylinders, 16, 63};
}

// The heads and sectors of the first entry that ends on a cylinder's last
// sector by its head, if they give 1 to 16383 cylinders.
bool geometryFromTable(uint64_t sectorCount, const uint8_t sector0[512], DiskGeometry* geometry)
{
    if (!hasBootSignature(sector0))
        return false;
    for (int index = 0; index < 4; ++index) {
        const PartitionEntry entry = partitionEntryOf(sector0, index);
        const unsigned heads = entry.endHead + 1u, sectors = entry.endSector & 0x3Fu;
        if (numSectors(entry) == 0 || entry.endHead == 0 || sectors == 0)
            continue;
        const uint64_t cylinders = sectorCount / (heads * sectors);
        if (cylinders < 1 || cylinders > maxIdeCylinders)
            continue;
        *geometry = {(unsigned)cylinders, heads, sectors};
        return true;
    }
    return false;
}

// SeaBIOS's LBA-assisted geometry: 63 sectors, and heads by the disk's size.
DiskGeometry lbaAssisted(uint64_t sectorCount)
{
    if (sectorCount > 63ull * 255 * 1024)
        return {1024, 255, 63};
    const uint32_t tracks = (uint32_t)sectorCount / 63;
    const unsigned wanted = tracks / 1024;
    unsigned heads;
    if (wanted > 128)
        heads = 255;
    else if (wanted > 64)
        heads = 128;
    else if (wanted > 32)
        heads = 64;
    else if (wanted > 16)
        heads = 32;
    else
        heads = 16;
    return {tracks / heads, heads, 63};
}

}  // namespace

DiskGeometry guessDiskGeometry(uint64_t sectorCount, const uint8_t sector0[512], Translation* translation)
{
    DiskGeometry guessed;
    if (!geometryFromTable(sectorCount, sector0, &guessed)) {
        const DiskGeometry bySize = geometryBySize(sectorCount);
        *translation = bySize.cylinders <= 1024 ? Translation::none : Translation::lba;
        return bySize;
    }
    if (guessed.heads > 16) {
        // A table written under a translating BIOS: the disk is a standard one.
        const DiskGeometry bySize = geometryBySize(sectorCount);
        *translation = bySize.cylinders * 16 <= 131072 ? Translation::large : Translation::lba;
        return bySize;
    }
    *translation = Translation::none;
    return guessed;
}

DiskGeometry translateGeometry(const DiskGeometry& physical, Translation translation, uint64_t sectorCount)
{
    DiskGeometry logical = physical;
    if (translation == Translation::lba) {
        logical = lbaAssisted(sectorCount);
    } else if (translation == Translation::large) {
        while (logical.cylinders > 1024) {
            logical.cylinders >>= 1;
            logical.heads <<= 1;
            if (logical.heads > 127)
                break;
        }
    }
    if (logical.cylinders > 1024)
        logical.cylinders = 1024;
    return logical;
}

namespace {

struct ChsField {
    ChsAddress address;
    uint64_t lba;
    bool end;  // the entry's last sector
};

// The CHS fields of the used entries that can name their sector: not the
// 1023/254/63 (or 1023/255/63) written for a sector past their reach.
int reachableChsFields(const uint8_t sector0[512], ChsField fields[8])
{
    int count = 0;
    for (int index = 0; index < 4; ++index) {
        const PartitionEntry entry = partitionEntryOf(sector0, index);
        const uint32_t start = relSectors(entry), size = numSectors(entry);
        if (entry.systemId == 0 || size == 0)
            continue;
        const ChsField both[2] = {
            {chsFromRegisters((uint16_t)(entry.beginCyl << 8 | entry.beginSector), entry.beginHead), start,
             false},
            {chsFromRegisters((uint16_t)(entry.endCyl << 8 | entry.endSector), entry.endHead),
             (uint64_t)start + size - 1, true}};
        for (const ChsField& field : both) {
            const bool pastReach = field.address.cylinder == 1023 && field.address.head >= 254 &&
                                   field.address.sector == 63;
            if (!pastReach)
                fields[count++] = field;
        }
    }
    return count;
}

bool fitsAll(const DiskGeometry& geometry, const ChsField* fields, int count)
{
    for (int k = 0; k < count; ++k) {
        uint64_t lba = 0;
        if (!chsToLba(geometry, fields[k].address, &lba) || lba != fields[k].lba)
            return false;
    }
    return true;
}

}  // namespace

BiosGeometry biosGeometry(uint64_t sectorCount, const uint8_t sector0[512])
{
    BiosGeometry geometry;
    Translation translation = Translation::none;
    geometry.physical = guessDiskGeometry(sectorCount, sector0, &translation);
    geometry.logical = translateGeometry(geometry.physical, translation, sectorCount);
    return geometry;
}

bool tableGeometry(const uint8_t sector0[512], DiskGeometry* geometry)
{
    ChsField fields[8];
    const int count = reachableChsFields(sector0, fields);
    if (count == 0)
        return false;
    DiskGeometry endsOnCylinder = {0, 0, 0};
    for (int k = 0; k < count && endsOnCylinder.heads == 0; ++k) {
        if (fields[k].end && fields[k].address.head > 0 && fields[k].address.sector > 0)
            endsOnCylinder = {0, fields[k].address.head + 1, fields[k].address.sector};
    }
    const DiskGeometry common[] = {
        endsOnCylinder, {0, 255, 63}, {0, 240, 63}, {0, 128, 63}, {0, 64, 63},
        {0, 32, 63},    {0, 16, 63},  {0, 64, 32},  {0, 128, 32},
    };
    for (const DiskGeometry& candidate : common) {
        if (candidate.heads != 0 && fitsAll(candidate, fields, count)) {
            *geometry = candidate;
            return true;
        }
    }
    *geometry = endsOnCylinder;
    return endsOnCylinder.heads != 0;
}

