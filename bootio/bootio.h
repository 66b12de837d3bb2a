// The boot record of the first fixed disk: its record types, the rule that reads
// and writes a partition entry in either layout, and BOOTIO, which moves the sector.
#ifndef MBRTOOLS_BOOTIO_H
#define MBRTOOLS_BOOTIO_H

#include <stddef.h>
#include <stdint.h>

#include "le.h"

// Every field is a byte or an array of bytes, so the records have no padding and
// no alignment, and multi-byte values are read through the helpers below.
struct PartData {
    uint8_t partition;
    char text[15];
    uint8_t term;
};

struct PartitionEntry {
    uint8_t bootIndicator;
    uint8_t beginHead;
    uint8_t beginSector;
    uint8_t beginCyl;
    uint8_t systemId;
    uint8_t endHead;
    uint8_t endSector;
    uint8_t endCyl;
    uint8_t relSectorLow[2];
    uint8_t relSectorHigh[2];
    uint8_t numSectorsLow[2];
    uint8_t numSectorsHigh[2];
};

struct BootData {
    PartData partDesc[3];
    uint8_t numlockMask;
    PartitionEntry partEntry[4];
};

enum { sectorSize = 512, bootDataOffset = 394 };

struct BootRecord {
    uint8_t bootCode[bootDataOffset];
    BootData bootInfo;
    uint8_t signature[2];
};

static_assert(sizeof(PartData) == 17, "PartData is 17 bytes");
static_assert(sizeof(PartitionEntry) == 16, "PartitionEntry is 16 bytes");
static_assert(offsetof(PartitionEntry, systemId) == 4, "system id at entry byte 4");
static_assert(offsetof(PartitionEntry, relSectorLow) == 8, "relative sector at entry byte 8");
static_assert(offsetof(PartitionEntry, numSectorsLow) == 12, "sector count at entry byte 12");
static_assert(sizeof(BootData) == 116, "BootData is 116 bytes");
static_assert(offsetof(BootData, numlockMask) == 51, "numlockMask at BootData byte 51");
static_assert(offsetof(BootData, partEntry) == 52, "partition table at BootData byte 52");
static_assert(sizeof(BootRecord) == sectorSize, "the boot record is one sector");
static_assert(offsetof(BootRecord, bootInfo) == bootDataOffset, "BootData at sector byte 394");
static_assert(offsetof(BootRecord, bootInfo) + offsetof(BootData, partEntry) == 446,
              "partition table at sector byte 446");
static_assert(offsetof(BootRecord, signature) == 510, "signature word at sector byte 510");

// The 32-bit disk id that Linux and Windows keep in the boot code's last bytes.
enum { diskIdOffset = 440, partitionTableOffset = 446 };
static_assert(diskIdOffset + 4 <= partitionTableOffset, "the disk id lies before the table");
static_assert(offsetof(BootRecord, bootInfo) + offsetof(BootData, partEntry) == partitionTableOffset,
              "the table where the layout puts it");

// The relative sector and the number of sectors are each one little-endian
// 32-bit value, its low half first: four bytes read by le32.
static_assert(offsetof(PartitionEntry, relSectorHigh) == offsetof(PartitionEntry, relSectorLow) + 2,
              "the relative sector's halves side by side");
static_assert(offsetof(PartitionEntry, numSectorsHigh) == offsetof(PartitionEntry, numSectorsLow) + 2,
              "the number of sectors' halves side by side");

inline uint32_t relSectors(const PartitionEntry& entry)
{
    return le32(reinterpret_cast<const uint8_t*>(&entry) + offsetof(PartitionEntry, relSectorLow));
}

inline uint32_t numSectors(const PartitionEntry& entry)
{
    return le32(reinterpret_cast<const uint8_t*>(&entry) + offsetof(PartitionEntry, numSectorsLow));
}

inline uint32_t diskIdOf(const uint8_t sector[sectorSize]) { return le32(sector + diskIdOffset); }

// Entry index (0 to 3) of a sector held as bytes, copied out, for code that
// reads the table of a sector it does not hold as a BootRecord.
inline PartitionEntry partitionEntryOf(const uint8_t sector[sectorSize], int index)
{
    PartitionEntry entry;
    const uint8_t* from = sector + partitionTableOffset + sizeof entry * (unsigned)index;
    uint8_t* to = reinterpret_cast<uint8_t*>(&entry);
    for (unsigned k = 0; k < sizeof entry; ++k)
        to[k] = from[k];
    return entry;
}

// Stores entry index (0 to 3) into a sector held as bytes.
inline void setPartitionEntry(uint8_t sector[sectorSize], int index, const PartitionEntry& entry)
{
    const uint8_t* from = reinterpret_cast<const uint8_t*>(&entry);
    uint8_t* to = sector + partitionTableOffset + sizeof entry * (unsigned)index;
    for (unsigned k = 0; k < sizeof entry; ++k)
        to[k] = from[k];
}

// The system id of the entry that protects a GUID partition table, and that
// of an EFI system partition.
enum : uint8_t { guidProtectiveId = 0xEE, efiSystemPartitionId = 0xEF };

// The disk id from its four bytes as they lie on disk.
inline uint32_t diskIdFrom(const uint8_t bytes[4]) { return le32(bytes); }

inline uint32_t diskIdOf(const BootRecord& bootRecord)
{
    return diskIdOf(reinterpret_cast<const uint8_t*>(&bootRecord));
}

enum { bootable = 0x80, notBootable = 0x00 };

// An entry is in the normal layout when byte 0 holds a real boot indicator;
// any other byte 0 means the boot indicator and system id have traded places.
enum class EntryLayout { normal, invalidated };

struct EntryValues {
    uint8_t boot;  // effective boot indicator
    uint8_t type;  // effective system id
};

inline EntryLayout entryLayout(const PartitionEntry& entry)
{
    return entry.bootIndicator == notBootable || entry.bootIndicator == bootable
               ? EntryLayout::normal
               : EntryLayout::invalidated;
}

inline EntryValues decodeEntry(const PartitionEntry& entry)
{
    if (entryLayout(entry) == EntryLayout::normal)
        return EntryValues{entry.bootIndicator, entry.systemId};
    return EntryValues{entry.systemId, entry.bootIndicator};
}

// Stores only bytes 0 and 4 of the entry.
inline void encodeEntry(PartitionEntry& entry, EntryValues values, EntryLayout layout)
{
    if (layout == EntryLayout::normal) {
        entry.bootIndicator = values.boot;
        entry.systemId = values.type;
    } else {
        entry.bootIndicator = values.type;
        entry.systemId = values.boot;
    }
}

// A partition table is written back only under the boot signature 55h AAh:
// any other sector 0 may be a file system, a header or garbage.
inline bool hasBootSignature(const uint8_t sector[sizeof(BootRecord)])
{
    return sector[offsetof(BootRecord, signature)] == 0x55 && sector[offsetof(BootRecord, signature) + 1] == 0xAA;
}

inline bool hasBootSignature(const BootRecord& bootRecord)
{
    return hasBootSignature(reinterpret_cast<const uint8_t*>(&bootRecord));
}

enum { readSector = 2, writeSector = 3 };

// The disk that stands for drive 80h, opened once for the whole run. Each
// platform layer defines it: on DOS it is the BIOS drive itself, on Linux an
// open file or block device.
struct BootDisk;

// Reads (function 2) or writes (function 3) the first sector of the disk into
// or from sectorBuffer. Returns 0 on success and -1 on any failure; prints
// nothing and never retries.
int BOOTIO(BootDisk& disk, int diskFunction, BootRecord* sectorBuffer);

#endif
