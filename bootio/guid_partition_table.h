// The GUID partition table's layout: its header (sector 1, and its copy in the
// disk's last sector), its entries, and the type of an EFI system partition.
#ifndef MBRTOOLS_GUID_PARTITION_TABLE_H
#define MBRTOOLS_GUID_PARTITION_TABLE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "le.h"

// Every field is bytes; multi-byte values are read through le.h.
struct GuidTableHeader {
    uint8_t signature[8];  // "EFI PART"
    uint8_t revision[4];
    uint8_t headerSize[4];  // the bytes its checksum covers
    uint8_t headerCrc32[4];
    uint8_t reserved[4];
    uint8_t myLba[8];
    uint8_t alternateLba[8];
    uint8_t firstUsableLba[8];
    uint8_t lastUsableLba[8];
    uint8_t diskGuid[16];
    uint8_t entriesLba[8];
    uint8_t entryCount[4];
    uint8_t entrySize[4];
    uint8_t entriesCrc32[4];
};

struct GuidTableEntry {
    uint8_t typeGuid[16];  // all zeros: the entry is unused
    uint8_t uniqueGuid[16];
    uint8_t firstLba[8];
    uint8_t lastLba[8];  // inclusive
    uint8_t attributes[8];
    uint8_t name[72];  // UTF-16
};

static_assert(offsetof(GuidTableHeader, headerSize) == 12, "header size at byte 12");
static_assert(offsetof(GuidTableHeader, headerCrc32) == 16, "header checksum at byte 16");
static_assert(offsetof(GuidTableHeader, myLba) == 24, "own sector at byte 24");
static_assert(offsetof(GuidTableHeader, alternateLba) == 32, "other copy's sector at byte 32");
static_assert(offsetof(GuidTableHeader, firstUsableLba) == 40, "first usable sector at byte 40");
static_assert(offsetof(GuidTableHeader, lastUsableLba) == 48, "last usable sector at byte 48");
static_assert(offsetof(GuidTableHeader, diskGuid) == 56, "disk GUID at byte 56");
static_assert(offsetof(GuidTableHeader, entriesLba) == 72, "entries' sector at byte 72");
static_assert(offsetof(GuidTableHeader, entryCount) == 80, "entry count at byte 80");
static_assert(offsetof(GuidTableHeader, entrySize) == 84, "entry size at byte 84");
static_assert(offsetof(GuidTableHeader, entriesCrc32) == 88, "entries' checksum at byte 88");
static_assert(sizeof(GuidTableHeader) == 92, "the header's fields end at byte 92");
static_assert(offsetof(GuidTableEntry, uniqueGuid) == 16, "unique GUID at entry byte 16");
static_assert(offsetof(GuidTableEntry, firstLba) == 32, "first sector at entry byte 32");
static_assert(offsetof(GuidTableEntry, lastLba) == 40, "last sector at entry byte 40");
static_assert(offsetof(GuidTableEntry, attributes) == 48, "attributes at entry byte 48");
static_assert(sizeof(GuidTableEntry) == 128, "the smallest entry is 128 bytes");

enum : unsigned { guidTableHeaderLba = 1 };

inline bool hasGuidTableSignature(const uint8_t* header)
{
    static const char signature[8] = {'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T'};
    for (int k = 0; k < 8; ++k)
        if (header[k] != (uint8_t)signature[k])
            return false;
    return true;
}

// C12A7328-F81F-11D2-BA4B-00A0C93EC93B as it lies on disk (the first three
// groups little-endian).
constexpr uint8_t efiSystemPartitionType[16] = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11,
                                                0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};

// 21686148-6449-6E6F-744E-656564454649, "Hah!IdontNeedEFI": a BIOS boot
// partition, where GRUB keeps its core image on a GPT disk.
constexpr uint8_t biosBootPartitionType[16] = {'H', 'a', 'h', '!', 'I', 'd', 'o', 'n',
                                               't', 'N', 'e', 'e', 'd', 'E', 'F', 'I'};

// Attribute bit 1: firmware makes no block device of the partition.
constexpr uint64_t guidEntryNoBlockIoProtocol = 1ull << 1;

// One used entry of a table: its type is not all zeros.
struct GuidEntry {
    int number;           // its place in the table, from 1
    const uint8_t* bytes; // the whole entry, in the caller's array
    uint64_t firstLba, lastLba;
    uint64_t attributes;
};

// The one walk of a table's entries, in their order: the used ones among the
// first count entries of entrySize bytes that the array holds whole. What
// makes a partition of an entry is the reader's own rule.
inline std::vector<GuidEntry> usedGuidEntries(const uint8_t* entries, size_t bytes, size_t entrySize, uint64_t count)
{
    static const uint8_t unusedType[16] = {};
    std::vector<GuidEntry> used;
    if (entrySize < sizeof(GuidTableEntry))
        return used;
    for (uint64_t index = 0; index < count && (index + 1) * entrySize <= bytes; ++index) {
        const uint8_t* entry = entries + index * entrySize;
        if (memcmp(entry, unusedType, sizeof unusedType) == 0)
            continue;
        used.push_back(GuidEntry{(int)index + 1, entry, le64(entry + offsetof(GuidTableEntry, firstLba)),
                                 le64(entry + offsetof(GuidTableEntry, lastLba)),
                                 le64(entry + offsetof(GuidTableEntry, attributes))});
    }
    return used;
}

#endif
